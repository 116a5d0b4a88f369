#pragma once
// The on-screen keyboard of the station, big keys for a finger, in the layout of a
// language: German (QWERTZ with Ä, Ö, Ü and ß, the layout it starts with), English
// (QWERTY), Polish (QWERTY with a row of ą ć ę ł ń ó ś ź ż beside the space bar) and
// Turkish (Turkish Q: ç ğ ı ö ş ü, and i with İ as its capital). It never takes the focus
// itself; every key becomes a real key press and release for the control that has the
// focus, so that control's own key handlers see it exactly as from a hardware keyboard
// (Enter as Qt::Key_Return).

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

class TTouchKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TTouchKeyboard(QWidget *parent = nullptr);
    ~TTouchKeyboard() override;

    // The caption of the Enter key, with its three leading blanks.
    static const QString kEnterCaption;

    // The layout of this language ("de", "en", "pl", "tr"); any other is German. Shift
    // lets go.
    void SetLayout(const QString &language);
    QString Layout() const { return m_layout; }

    // Shift is a one-shot latch: it makes the next key a capital (or the upper sign of a
    // digit) and then lets go, as on a phone.
    bool ShiftActive() const { return m_shift; }
    void SetShiftActive(bool active);

    // The key whose lower-case sign is `sign` ("a", "ü", "1"), or one of "Shift",
    // "Backspace", "Enter", "Space"; nullptr if there is none. Keys are also found by their
    // object names "Key_<sign or name>".
    QPushButton *Key(const QString &signOrName) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Role { Sign, Shift, Backspace, Enter, Space };
    struct KeyCap {
        Role role;
        QString lower;  // what the key types without shift
        QString upper;  // with shift
        double column;  // place and width in key widths, the row in rows
        int row;
        double width;
        QPushButton *button = nullptr;
    };

    void BuildKeys();
    void AddRow(int row, double indent, const QString &lower, const QString &upper);
    void AddKey(Role role, const QString &lower, const QString &upper, double column, int row, double width);
    void Pressed(const KeyCap &key);
    void SendKey(int qtKey, const QString &text, Qt::KeyboardModifiers modifiers);
    void UpdateCaptions();
    void LayoutKeys();

    QList<KeyCap> m_keys;
    bool m_shift = false;
    QString m_layout;
};
