#pragma once
// The station's modal box, drawn as a layer over the window in front: a panel in the
// middle of the screen with the caption, the text, and big buttons for a finger (OK; Yes
// and No; or a list to pick from with Cancel and Connect). The rest of the window is
// dimmed and takes no taps while the box is up. Its sizes are design pixels of the
// layer's frame, so the box keeps its proportions on every screen. It is answered by
// taps only: the kiosk has no keyboard, and a badge reader's keys must never answer it.

#include "platform/widgets/WindowLayer.h"

#include <QList>
#include <QString>
#include <QStringList>

class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;

class TStationBox : public TWindowLayer {
    Q_OBJECT
public:
    // buttons: their captions, left to right. choices: a list to pick from (empty: none);
    // then the last button needs a picked entry.
    TStationBox(const QString &caption, const QString &text, const QStringList &buttons, const QStringList &choices = {});
    ~TStationBox() override;

    // Shows the box over the window in front and returns when a button was tapped: its
    // index (-1 when the box was closed otherwise).
    int Exec();
    // Closes the box as if the button with this index was tapped.
    void Done(int button);

    // The entry picked in the list; -1 while none is.
    int Chosen() const;

    QFrame *Panel;
    QLabel *Caption;
    QLabel *Text;
    QListWidget *List = nullptr;
    QList<QPushButton *> Buttons;

protected:
    void LayOut() override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QEventLoop *m_loop = nullptr;
    int m_result = -1;
};
