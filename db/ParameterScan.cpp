#include "db/ParameterScan.h"

namespace {

// Qt looks for named markers once more in the text it is given, taking ':' followed by
// an ASCII letter, digit or '_' as one, outside quotes that it tells apart without
// backslashes and without comments. Markers start the same way here, colons and quotes
// in comments become blanks, and an escaped quote becomes a doubled one (the same
// character for the server), so Qt finds nothing left to replace.
bool isIdentifierStart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// MySQL takes "--" as a comment only when a blank or control character follows.
bool startsDashComment(const QString &text, int i)
{
    if (text.at(i) != QLatin1Char('-') || i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('-'))
        return false;
    return i + 2 >= text.size() || text.at(i + 2).unicode() <= 0x20;
}

// A character of a comment as the server gets it: nothing Qt could take for a marker
// or a quote.
QChar defused(QChar c)
{
    if (c == QLatin1Char(':') || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`'))
        return QLatin1Char(' ');
    return c;
}

// Functions whose answer is the session's own.
bool isSessionFunction(const QString &word)
{
    static const QStringList names = {QStringLiteral("LAST_INSERT_ID"), QStringLiteral("FOUND_ROWS"),
                                      QStringLiteral("ROW_COUNT"),      QStringLiteral("CONNECTION_ID"),
                                      QStringLiteral("RELEASE_LOCK"),   QStringLiteral("RELEASE_ALL_LOCKS")};
    for (const QString &name : names)
        if (word.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// At text[i] outside quotes and comments: a user variable, or a call of a session function.
bool sessionWordAt(const QString &text, int i)
{
    const int n = int(text.size());
    const QChar c = text.at(i);
    const QChar before = i > 0 ? text.at(i - 1) : QChar();
    if (c == QLatin1Char('@'))  // @name, @'name', @`name`; not @@system_variable
        return before != QLatin1Char('@') && i + 1 < n && text.at(i + 1) != QLatin1Char('@')
               && (isIdentifierChar(text.at(i + 1)) || text.at(i + 1) == QLatin1Char('\'') || text.at(i + 1) == QLatin1Char('`'));
    if (!c.isLetter() || isIdentifierChar(before) || before == QLatin1Char('.') || before == QLatin1Char('@'))
        return false;
    int end = i;
    while (end < n && isIdentifierChar(text.at(end)))
        ++end;
    if (!isSessionFunction(text.mid(i, end - i)))
        return false;
    while (end < n && text.at(end).isSpace())
        ++end;
    return end < n && text.at(end) == QLatin1Char('(');
}

}  // namespace

bool DependsOnSession(const QString &statement)
{
    return ScanParameters(statement).dependsOnSession;
}

ScannedStatement ScanParameters(const QString &text)
{
    ScannedStatement result;
    result.text.reserve(text.size());
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A backslash escapes the next character in string literals, not in names;
            // a doubled quote simply closes and reopens.
            const bool backslash = c != QLatin1Char('`');
            result.text += c;
            ++i;
            while (i < n && text.at(i) != c) {
                if (backslash && text.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    result.text += text.at(i + 1) == c ? c : text.at(i);
                    result.text += text.at(i + 1);
                    i += 2;
                    continue;
                }
                result.text += text.at(i++);
            }
            if (i < n)
                result.text += text.at(i++);
            continue;
        }
        // Comments stay where they are (taking one out could join its neighbours into new
        // words, "--" and a blank for one), but lose the characters Qt would read in them.
        if (c == QLatin1Char('#') || startsDashComment(text, i)) {
            while (i < n && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
                result.text += defused(text.at(i++));
            continue;
        }
        // "/*!" and "/*+" hold text that the server reads; only a plain comment is defused.
        if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')
            && !(i + 2 < n && (text.at(i + 2) == QLatin1Char('!') || text.at(i + 2) == QLatin1Char('+')))) {
            const int close = int(text.indexOf(QLatin1String("*/"), i + 2));
            const int end = close < 0 ? n : close + 2;
            while (i < end)
                result.text += defused(text.at(i++));
            continue;
        }
        const bool marker =
            c == QLatin1Char(':') && i + 1 < n && isIdentifierStart(text.at(i + 1)) && (i == 0 || text.at(i - 1) != QLatin1Char(':'));
        if (!marker) {
            if (!result.dependsOnSession && sessionWordAt(text, i))
                result.dependsOnSession = true;
            result.text += c;
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < n && isIdentifierChar(text.at(end)))
            ++end;
        const QString name = text.mid(i + 1, end - i - 1);
        int index = -1;
        for (int p = 0; p < result.names.size(); ++p) {
            if (result.names.at(p).compare(name, Qt::CaseInsensitive) == 0) {
                index = p;
                break;
            }
        }
        if (index < 0) {
            result.names.append(name);
            index = int(result.names.size()) - 1;
        }
        result.order.push_back(index);
        result.text += QLatin1Char('?');
        i = end;
    }
    return result;
}
