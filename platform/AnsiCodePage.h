#pragma once
// The station's ANSI code page is Windows-1252 (Western European): the tester's bytes
// above 0x7F and the texts fed to MD5 are converted through it.

#include <QByteArray>
#include <QString>

QString AnsiToString(const QByteArray &bytes);
QChar AnsiToChar(unsigned char byte);
// Characters that Windows-1252 cannot hold become '?', as the system conversion does.
QByteArray StringToAnsi(const QString &text);
