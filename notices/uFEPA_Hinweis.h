#pragma once
// The full-screen notice of the protected area.

#include <QString>
#include <QWidget>

class TFEPA_Hinweis : public QWidget {
    Q_OBJECT
public:
    explicit TFEPA_Hinweis(QWidget *parent = nullptr);
    ~TFEPA_Hinweis() override;

};

extern TFEPA_Hinweis *FEPA_Hinweis;
