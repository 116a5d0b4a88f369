/*
 * Keeps a design rectangle and font size for each registered control. Apply scales all of them by
 * one factor that fits the design size into the window. Place and Move on a registered control
 * only record the new values; the widget changes again at the next Apply.
 */
#include "platform/widgets/DesignScaler.h"

#include <algorithm>

void TDesignScaler::Place(QWidget *control, const QRect &rect, int fontPixels)
{
    for (Entry &e : m_entries) {
        if (e.control == control) {
            e.rect = rect;
            e.fontPixels = fontPixels;
            return;
        }
    }
    m_entries.push_back(Entry{control, rect, fontPixels});
    control->setGeometry(rect);
    if (fontPixels > 0) {
        QFont font = control->font();
        font.setPixelSize(fontPixels);
        control->setFont(font);
    }
}

void TDesignScaler::Move(QWidget *control, const QRect &rect)
{
    for (Entry &e : m_entries) {
        if (e.control == control) {
            e.rect = rect;
            return;
        }
    }
    Place(control, rect);
}

QRect TDesignScaler::DesignRect(QWidget *control) const
{
    for (const Entry &e : m_entries) {
        if (e.control == control)
            return e.rect;
    }
    return QRect();
}

void TDesignScaler::Apply(QWidget *window)
{
    const QSize size = window->size();
    if (size.isEmpty())
        return;
    // The smaller ratio keeps the whole design visible. Example: a 1280 x 1024 window and a 1920 x
    // 1093 design give 0.667, a scaled height of 729 and offsetY 147.
    m_scale = std::min(double(size.width()) / m_designSize.width(), double(size.height()) / m_designSize.height());
    const int offsetX = (size.width() - qRound(m_designSize.width() * m_scale)) / 2;
    const int offsetY = (size.height() - qRound(m_designSize.height() * m_scale)) / 2;
    for (const Entry &e : m_entries) {
        // An entry whose control was deleted reads as null through QPointer and is skipped.
        if (!e.control)
            continue;
        QRect r(qRound(e.rect.x() * m_scale), qRound(e.rect.y() * m_scale), qRound(e.rect.width() * m_scale),
                qRound(e.rect.height() * m_scale));
        if (e.control->parentWidget() == window)
            r.translate(offsetX, offsetY);
        e.control->setGeometry(r);
        if (e.fontPixels > 0) {
            QFont font = e.control->font();
            // The font stays at least 6 pixels at any scale.
            font.setPixelSize(std::max(6, qRound(e.fontPixels * m_scale)));
            e.control->setFont(font);
        }
    }
}
