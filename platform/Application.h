#pragma once
// The application object: carries the title that every box shows as its caption and
// catches what no guard caught, so that no failure ever ends the station.

#include <QApplication>
#include <QString>

QString Application_Title();
void Set_Application_Title(const QString &title);

class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn; a failure that escapes it is shown as the top-level error report.
// Timer and event handlers that Qt calls directly go through here.
template <typename Fn>
void RunGuarded(Fn &&fn);

void ShowTopLevelError(const std::exception &e);

#include <exception>

template <typename Fn>
void RunGuarded(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
}
