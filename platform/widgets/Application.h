#pragma once
// The application object: catches what no guard caught, so that no failure ever ends
// the station (the report itself is platform/Guard's).

#include "platform/Guard.h"

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
