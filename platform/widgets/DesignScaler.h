#pragma once
// Windows are designed in fixed pixels (the main window 1920 x 1093). The scaler keeps
// every registered control's design rectangle and font size and maps them uniformly onto
// the real window size, centred, so the layout looks the same on any screen.

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class TDesignScaler {
public:
    explicit TDesignScaler(QSize designSize) : m_designSize(designSize) {}

    // rect is relative to the control's parent, in design pixels; fontPixels 0 keeps the font.
    void Place(QWidget *control, const QRect &rect, int fontPixels = 0);
    // Changes a registered control's design rectangle (e.g. the app bar placed by code).
    void Move(QWidget *control, const QRect &rect);
    QRect DesignRect(QWidget *control) const;

    // Lays out everything for a window whose client area has the given size. Controls
    // whose parent is the window itself are offset so the design area is centred.
    void Apply(QWidget *window);
    double Scale() const { return m_scale; }
    QSize DesignSize() const { return m_designSize; }
    int Scaled(int designPixels) const { return qRound(designPixels * m_scale); }

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect rect;
        int fontPixels;
    };
    QSize m_designSize;
    double m_scale = 1.0;
    std::vector<Entry> m_entries;
};
