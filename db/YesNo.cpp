/*
 * Turns a bool into "J" or "N" and tests a flag for exactly either text.
 */
#include "db/YesNo.h"

QString YesNo(bool value)
{
    return value ? QStringLiteral("J") : QStringLiteral("N");
}

bool IsYes(const QString &flag)
{
    return flag == QLatin1String("J");
}

bool IsNo(const QString &flag)
{
    return flag == QLatin1String("N");
}
