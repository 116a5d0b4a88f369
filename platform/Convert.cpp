/*
 * Parses integers, dates and date-times from text and formats dates back, always day before month,
 * with German error messages. The Str-to functions raise EConvertError on bad text. The Try
 * variants instead return false and assign their output only on success. Integers are read
 * character by character, so a sign may stand before a hexadecimal prefix and the range is checked
 * as digits arrive.
 */
#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <limits>

namespace {

QString invalidInteger(const QString &text)
{
    return QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text);
}

// Returns the digit's value, or -1 when the character is no digit of that base. The start value
// base fails the final test, so 'a' in base 10 gives -1 and 'F' in base 16 gives 15.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = base;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (base == 16 && u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (base == 16 && u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

// As the platform's conversion reads integers ("$1F", "0x1F" and "-x10" are hexadecimal).
bool TryStrToInt(const QString &text, int &value)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        base = 16;
        ++i;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is no number. Trailing blanks
    // fail as well, because the digit loop rejects them.
    if (i >= n)
        return false;
    // Beyond the integer's range is no integer, in either notation.
    const qint64 limit = qint64(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    qint64 result = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            return false;
        result = result * base + digit;
        // Checked after every digit, so result never exceeds INT_MAX + 1 and the next
        // multiplication cannot overflow the 64-bit value. "-2147483648" passes against a limit of
        // 2147483648, while "2147483648" fails.
        if (result > limit)
            return false;
    }
    value = int(negative ? -result : result);
    return true;
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError(invalidInteger(text));
    return value;
}

QDate StrToDate(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(text));
    return date;
}

bool TryStrToDateTime(const QString &text, QDateTime &value)
{
    const QString t = text.trimmed();
    for (const char *pattern : {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm", "d.M.yyyy"}) {
        const QDateTime parsed = QDateTime::fromString(t, QLatin1String(pattern));
        if (parsed.isValid()) {
            value = parsed;
            return true;
        }
    }
    return false;
}

QDateTime StrToDateTime(const QString &text)
{
    QDateTime value;
    if (!TryStrToDateTime(text, value))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    return value;
}

QString DateToStr(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString DateTimeToStr(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QString UpperCaseAscii(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}
