#pragma once
// The full-screen error overlay.

#include <QString>
#include <QWidget>

class TFehlermeldung : public QWidget {
    Q_OBJECT
public:
    explicit TFehlermeldung(QWidget *parent = nullptr);
    ~TFehlermeldung() override;
    void Start(const QString &Text1, const QString &Text2, const QString &Errorcode);
};

extern TFehlermeldung *Fehlermeldung;
