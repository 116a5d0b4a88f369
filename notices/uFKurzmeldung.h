#pragma once
// The short message: a small yellow confirmation that closes itself after a second.

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;
class TNoticePicture;

class TFKurzmeldung : public QWidget {
    Q_OBJECT
public:
    explicit TFKurzmeldung(QWidget *parent = nullptr);
    ~TFKurzmeldung() override;

    // Shows the title and text and returns at once; the window closes itself 1000 ms after
    // the last Start.
    void Start(const QString &Titel, const QString &Text1);

    QFrame *JvSecretPanel1;  // the yellow message panel
    QFrame *JvSecretPanel2;  // its shadow
    TNoticePicture *Image1;  // the check mark
    QLabel *lbl0;            // title
    QLabel *lbl1;            // text
    QTimer *Timer1;          // display timer, 1000 ms, running from creation

public slots:
    void Timer1Timer();
};

extern TFKurzmeldung *FKurzmeldung;
