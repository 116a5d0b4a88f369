/*
 * Holds the application title in a file-local string and reports exceptions that escape event
 * delivery instead of letting them end the program.
 */
#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {
QString g_title;
}

QString Application_Title() { return g_title; }
void Set_Application_Title(const QString &title) { g_title = title; }

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
    // Reached only after a caught exception: the event counts as not handled.
    return false;
}

void ShowTopLevelError(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        Dialogs::ShowError(own->Message());
    else
        Dialogs::ShowError(QString::fromUtf8(e.what()));
}
