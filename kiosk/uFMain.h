#pragma once
// The station's main window: department bar, photo grid, welcome page.

#include <QString>
#include <QWidget>

class QTimer;

class TFMain : public QWidget {
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    // Shows the window borderless over the whole screen.
    void ShowMainWindow();

    void Lade_MA_Abteilung(const QString &AAbteilung);

    QTimer *Timer1;
    QTimer *Timer2;
    int iRefresh = 0;
};

extern TFMain *FMain;
