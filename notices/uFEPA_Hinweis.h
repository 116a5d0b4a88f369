#pragma once
// The full-screen notice of the protected area: one picture, closed by a tap.

#include <QString>
#include <QWidget>

class TNoticePicture;

class TFEPA_Hinweis : public QWidget {
    Q_OBJECT
public:
    explicit TFEPA_Hinweis(QWidget *parent = nullptr);
    ~TFEPA_Hinweis() override;

    TNoticePicture *Image1;  // the warning sign, filling the window

public slots:
    void Image1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void MaskToPicture();
};

extern TFEPA_Hinweis *FEPA_Hinweis;
