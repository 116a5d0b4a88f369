#pragma once
// The application's title: the caption of every box and the name of the process.

#include <QString>

QString Application_Title();
void Set_Application_Title(const QString &title);
