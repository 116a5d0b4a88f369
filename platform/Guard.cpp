/*
 * Shows a station exception's Message, else any std::exception's what() read as UTF-8.
 */
#include "platform/Guard.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

void ShowTopLevelError(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        Dialogs::ShowError(own->Message());
    else
        Dialogs::ShowError(QString::fromUtf8(e.what()));
}
