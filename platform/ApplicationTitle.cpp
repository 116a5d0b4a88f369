/*
 * Keeps the application title in one file-local string, replaced whole.
 */
#include "platform/ApplicationTitle.h"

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
