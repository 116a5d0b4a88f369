#pragma once
// The measurement screen: one opening is one measurement of one person.

#include <QWidget>

class TFMessung : public QWidget {
    Q_OBJECT
public:
    explicit TFMessung(QWidget *parent = nullptr);
    ~TFMessung() override;

    // Virtual so that tests of the main screen can watch the hand-over.
    virtual void Start(int Mitarbeiter_ID);
};

extern TFMessung *FMessung;
