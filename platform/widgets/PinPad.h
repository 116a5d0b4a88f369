#pragma once
// The PIN pad: a layer over the window in front with big keys for a finger, digits only,
// the entry shown masked. It only collects the digits and says what it is told; what a
// PIN means is decided by its owner (app/PinCheck). It takes taps only: the kiosk has no
// keyboard, and a badge reader's keys must never land in a PIN.
//
// The digits live in one buffer of their own, taken out by TakeDigits and wiped by Clear,
// so a PIN is not left behind in the station's memory.

#include "platform/widgets/WindowLayer.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

class TPinPad : public TWindowLayer {
    Q_OBJECT
public:
    static constexpr int MostDigits = 8;

    TPinPad();
    ~TPinPad() override;

    // Shows the pad over the window in front, empty, for this person with this request
    // ("PIN eingeben").
    void Ask(const QString &name, const QString &prompt);
    // A line under the entry (a wrong PIN, the wait); empty hides it.
    void SetMessage(const QString &text);
    // While a person waits the keys do nothing (Cancel still works).
    void SetKeysEnabled(bool enabled);
    // Hands the digits typed over and empties the entry; the caller wipes them.
    QByteArray TakeDigits();
    // Wipes the entry and hides the pad.
    void Close();

    QFrame *Panel;
    QLabel *lblName;
    QLabel *lblPrompt;
    QLabel *lblEntry;
    QLabel *lblMessage;
    QList<QPushButton *> btnDigit;  // 0 to 9
    QPushButton *btnDelete;
    QPushButton *btnOk;
    QPushButton *btnCancel;

signals:
    // OK was tapped with at least one digit in the entry.
    void confirmed();
    void cancelled();
    // Any key was tapped (the person is still there).
    void tapped();

protected:
    void LayOut() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void digit(char d);
    void removeLast();
    void wipe();
    void showEntry();
    void retranslate();

    QByteArray m_digits;
};
