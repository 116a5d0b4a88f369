#pragma once
// Conversions between text and numbers or dates in the station's regional settings
// (German: dd.MM.yyyy, hh:mm:ss). Failures raise EConvertError like the platform did.

#include <QDate>
#include <QDateTime>
#include <QString>

// Leading blanks, an optional sign, then decimal digits, or hexadecimal ones after "$",
// "0x" or "x"; a value beyond the integer's range is no integer.
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);

QDate StrToDate(const QString &text);
QDateTime StrToDateTime(const QString &text);
bool TryStrToDateTime(const QString &text, QDateTime &value);

QString DateToStr(const QDate &date);
QString DateTimeToStr(const QDateTime &dateTime);

// Upper-cases the ASCII letters a to z only, leaving every other character alone.
QString UpperCaseAscii(const QString &text);
