#pragma once
// The short message that closes itself after a second.

#include <QString>
#include <QWidget>

class TFKurzmeldung : public QWidget {
    Q_OBJECT
public:
    explicit TFKurzmeldung(QWidget *parent = nullptr);
    ~TFKurzmeldung() override;
    void Start(const QString &Titel, const QString &Text1);
};

extern TFKurzmeldung *FKurzmeldung;
