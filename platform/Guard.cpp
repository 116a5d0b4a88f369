#include "platform/Guard.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

namespace {
QString g_title;
}

QString Application_Title()
{
    return g_title;
}
void Set_Application_Title(const QString &title)
{
    g_title = title;
}

void ShowTopLevelError(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        Dialogs::ShowError(own->Message());
    else
        Dialogs::ShowError(QString::fromUtf8(e.what()));
}
