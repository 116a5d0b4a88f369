#pragma once
// The error overlay: a red message panel in the middle of the screen, over the station's
// window in front, that stays until its cross is tapped. Only the panel and its shadow
// take taps; everywhere else the screen below stays usable.

#include "notices/NoticeParts.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/WindowLayer.h"

#include <QString>

class QFrame;
class QLabel;
class TNoticePicture;

class TFehlermeldung : public TWindowLayer {
    Q_OBJECT
public:
    TFehlermeldung();
    ~TFehlermeldung() override;

    // Puts the texts in, shows the overlay in front of everything and returns at once.
    // Called again while up, it replaces the texts and comes to the front again.
    void Start(const QString &Text1, const QString &Text2, const QString &Errorcode);

    // The design's alpha blending, 0..255.
    int Opacity() const;

    QFrame *JvSecretPanel1;  // the red message panel
    QFrame *JvSecretPanel2;  // its shadow
    TNoticePicture *Image1;  // the cross that closes the overlay
    QLabel *lbl0;            // "Es ist ein Fehler aufgetreten!"
    QLabel *lblText1;
    QLabel *lblText2;
    QLabel *Label1;  // "Fehlercode:" before the error's code
    QLabel *lblErrorcode;

public slots:
    void Image1Click();
    void Image1DblClick();

signals:
    // The cross was tapped: whatever lay behind is uncovered.
    void closed();

protected:
    void LayOut() override;

private:
    // The heading and "Fehlercode:" in the language spoken now.
    void setFixedTexts();

    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
    Notices::PanelLabels m_labels;
};

extern TFehlermeldung *Fehlermeldung;
