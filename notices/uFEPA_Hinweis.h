#pragma once
// The notice of the protected area: one picture over the whole screen, closed by a tap.

#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/WindowLayer.h"

#include <QString>

class TNoticePicture;

class TFEPA_Hinweis : public TWindowLayer {
    Q_OBJECT
public:
    TFEPA_Hinweis();
    ~TFEPA_Hinweis() override;

    TNoticePicture *Image1;  // the warning sign, filling the design frame

public slots:
    void Image1Click();

protected:
    void LayOut() override;

private:
    TDesignScaler m_scaler{QSize(DesignWidth, DesignHeight)};
};

extern TFEPA_Hinweis *FEPA_Hinweis;
