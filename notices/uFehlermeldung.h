#pragma once
// The error overlay: a red message panel in the middle of a full-screen, otherwise
// transparent window that stays on top until its cross is tapped.

#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class TNoticePicture;

class TFehlermeldung : public QWidget {
    Q_OBJECT
public:
    explicit TFehlermeldung(QWidget *parent = nullptr);
    ~TFehlermeldung() override;

    // Puts the texts in, shows the overlay in front of everything and returns at once.
    // Called again while up, it replaces the texts and comes to the front again.
    void Start(const QString &Text1, const QString &Text2, const QString &Errorcode);

    QFrame *JvSecretPanel1;  // the red message panel
    QFrame *JvSecretPanel2;  // its shadow
    TNoticePicture *Image1;  // the cross that closes the overlay
    QLabel *lbl0;
    QLabel *lblText1;
    QLabel *lblText2;
    QLabel *Label1;
    QLabel *lblErrorcode;

public slots:
    void Image1Click();
    void Image1DblClick();

signals:
    // The cross was tapped: whatever lay behind is uncovered.
    void closed();

private:
    // The heading and "Fehlercode:" in the language spoken now.
    void setFixedTexts();
};

extern TFehlermeldung *Fehlermeldung;
