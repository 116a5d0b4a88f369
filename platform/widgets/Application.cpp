/*
 * Every event goes through Qt here, and any std::exception it throws is reported instead of
 * escaping.
 */
#include "platform/widgets/Application.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
    return false;
}
