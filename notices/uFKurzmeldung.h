#pragma once
// The short message: a small yellow confirmation in the middle of the screen that closes
// itself after a second.

#include "notices/NoticeParts.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/WindowLayer.h"

#include <QString>

class QFrame;
class QLabel;
class QTimer;
class TNoticePicture;

class TFKurzmeldung : public TWindowLayer {
    Q_OBJECT
public:
    TFKurzmeldung();
    ~TFKurzmeldung() override;

    // The design's size of the message, centred in the layer's design frame.
    static constexpr int MessageWidth = 309;
    static constexpr int MessageHeight = 119;

    // Shows the title and text and returns at once; the message closes itself 1000 ms
    // after the last Start.
    void Start(const QString &Titel, const QString &Text1);

    // The design's alpha blending, 0..255.
    int Opacity() const;

    QFrame *JvSecretPanel1;  // the yellow message panel
    QFrame *JvSecretPanel2;  // its shadow
    TNoticePicture *Image1;  // the check mark
    QLabel *lbl0;            // title
    QLabel *lbl1;            // text
    QTimer *Timer1;          // display timer, 1000 ms, running from creation

public slots:
    void Timer1Timer();

protected:
    void LayOut() override;

private:
    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
    Notices::PanelLabels m_labels;
};

extern TFKurzmeldung *FKurzmeldung;
