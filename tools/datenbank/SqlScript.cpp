/*
 * Splits SQL text into statements and derives the forms of a statement used for checksums and
 * rights checks. Scanner carries its state across lines: inside quotes or inside a block comment,
 * the current delimiter, the statement so far and its first line. That lets a backup be fed line
 * by line; Split feeds a whole script through the same scanner. Normalized and LeadingWords work
 * on one finished statement with stateless helpers that recognise quotes and comments the same
 * way. Literal and Identifier quote text for building SQL.
 */
#include "tools/datenbank/SqlScript.h"

#include <QStringList>

namespace SqlScript {
namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// "--" begins a comment only when a blank or the end of the line follows (as in MariaDB).
bool dashComment(const QString &s, qsizetype i)
{
    // "--x" stays text, while "-- x" or a bare "--" at the end of the line is a comment.
    return s.at(i) == QLatin1Char('-') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('-')
           && (i + 2 >= s.size() || isBlank(s.at(i + 2)));
}

// Where the quoted text that begins at i ends (the index after the closing quote).
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    // A backslash escapes the next character in '...' and "..." but not in a backtick name. A
    // doubled quote is part of the text. Text without a closing quote runs to the end of the
    // string.
    const QChar quote = s.at(i);
    for (++i; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\\') && quote != QLatin1Char('`')) {
            ++i;
        } else if (c == quote) {
            if (i + 1 < s.size() && s.at(i + 1) == quote)
                ++i;  // doubled quote
            else
                return i + 1;
        }
    }
    return s.size();
}

qsizetype skipLineComment(const QString &s, qsizetype i)
{
    // Returns the position of the line break rather than the one after it, so callers see the
    // break as a blank that separates the words around the comment.
    const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
    return end < 0 ? s.size() : end;
}

qsizetype skipBlockComment(const QString &s, qsizetype i)
{
    const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
    return end < 0 ? s.size() : end + 2;
}

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`');
}

// An executable comment (/*! ... */) is text the server runs, not a comment.
bool isComment(const QString &s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c == QLatin1Char('#') || dashComment(s, i))
        return true;
    return c == QLatin1Char('/') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('*')
           && !(i + 2 < s.size() && s.at(i + 2) == QLatin1Char('!'));
}

qsizetype skipComment(const QString &s, qsizetype i)
{
    // Callers call this only where isComment holds, so a '/' here always opens a block comment and
    // anything else opens a line comment.
    return s.at(i) == QLatin1Char('/') ? skipBlockComment(s, i) : skipLineComment(s, i);
}

}  // namespace

void Scanner::complete()
{
    // A statement of only blanks, as between ";;", is dropped rather than sent.
    const QString text = m_text.trimmed();
    if (!text.isEmpty())
        m_done.append(Statement{text, m_startLine});
    m_text.clear();
}

void Scanner::AddLine(const QString &rawLine)
{
    // Every line given is counted, blank or not, so Statement::Line stays the script's own line
    // number.
    ++m_line;
    QString line = rawLine;
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    // DELIMITER is recognised only when no statement is under way and no quote or comment is open;
    // anywhere else the word stays text.
    const bool atStart = m_state == State::Normal && m_text.trimmed().isEmpty();
    // A client command on a line of its own.
    if (atStart && line.trimmed().startsWith(QLatin1String("DELIMITER "), Qt::CaseInsensitive)) {
        // mid(10) skips "DELIMITER " itself: "DELIMITER //" makes "//" the end of a statement
        // until the next such line.
        m_delimiter = line.trimmed().mid(10).trimmed();
        m_text.clear();
        return;
    }
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        if (m_state == State::Quoted) {
            m_text += c;
            // The escaped character is taken together with its backslash, so an escaped quote does
            // not end the text. A backslash at the very end of a line is kept alone.
            if (c == QLatin1Char('\\') && m_quote != QLatin1Char('`') && i + 1 < line.size()) {
                m_text += line.at(i + 1);
                i += 2;
                continue;
            }
            if (c == m_quote) {
                if (i + 1 < line.size() && line.at(i + 1) == m_quote) {
                    m_text += line.at(i + 1);  // doubled quote
                    i += 2;
                    continue;
                }
                m_state = State::Normal;
            }
            ++i;
            continue;
        }
        if (m_state == State::BlockComment) {
            const qsizetype end = line.indexOf(QStringLiteral("*/"), i);
            const qsizetype stop = end < 0 ? line.size() : end + 2;
            // Comment text is kept only inside a statement; comments before a statement are
            // dropped.
            if (!m_text.trimmed().isEmpty())
                m_text += QStringView(line).mid(i, stop - i);
            if (end >= 0)
                m_state = State::Normal;
            i = stop;
            continue;
        }
        const bool empty = m_text.trimmed().isEmpty();
        if (empty && isBlank(c)) {
            ++i;
            continue;
        }
        if (empty)
            m_startLine = m_line;
        if (isQuote(c)) {
            m_state = State::Quoted;
            m_quote = c;
            m_text += c;
            ++i;
        } else if (c == QLatin1Char('#') || dashComment(line, i)) {
            if (!empty)
                m_text += QStringView(line).mid(i);
            i = line.size();
        } else if (isComment(line, i)) {
            m_state = State::BlockComment;
            if (!empty)
                m_text += QStringLiteral("/*");
            i += 2;
        } else if (QStringView(line).mid(i).startsWith(m_delimiter)) {
            complete();
            i += m_delimiter.size();
        } else {
            m_text += c;
            ++i;
        }
    }
    // Keeps the statement's line breaks; nothing is added while no statement is under way.
    if (!m_text.isEmpty())
        m_text += QLatin1Char('\n');
}

void Scanner::Finish()
{
    // An unterminated text goes to the server as it is, which names the fault.
    complete();
    // A quote or comment left open does not carry over if the scanner is fed again.
    m_state = State::Normal;
}

QList<Statement> Scanner::Take()
{
    QList<Statement> done;
    // Swapping hands over the list and leaves the scanner with none, so each statement is taken
    // once.
    done.swap(m_done);
    return done;
}

QList<Statement> Split(const QString &script)
{
    Scanner scanner;
    for (const QString &line : script.split(QLatin1Char('\n')))
        scanner.AddLine(line);
    scanner.Finish();
    return scanner.Take();
}

QString Normalized(const QString &statement)
{
    QString out;
    out.reserve(statement.size());
    // Blanks and comments only set pendingBlank, so one blank is written before the next text and
    // none at the start or end: "SELECT  1 -- x" becomes "SELECT 1".
    bool pendingBlank = false;
    qsizetype i = 0;
    while (i < statement.size()) {
        const QChar c = statement.at(i);
        if (isBlank(c)) {
            pendingBlank = true;
            ++i;
        } else if (isComment(statement, i)) {
            pendingBlank = true;
            i = skipComment(statement, i);
        } else {
            if (pendingBlank && !out.isEmpty())
                out += QLatin1Char(' ');
            pendingBlank = false;
            // Quoted text is copied whole, so blanks inside a literal still count toward the
            // checksum.
            const qsizetype next = isQuote(c) ? skipQuoted(statement, i) : i + 1;
            out += QStringView(statement).mid(i, next - i);
            i = next;
        }
    }
    return out;
}

QStringList LeadingWords(const QString &statement, int count)
{
    QStringList words;
    qsizetype i = 0;
    while (i < statement.size() && words.size() < count) {
        const QChar c = statement.at(i);
        if (isBlank(c)) {
            ++i;
        } else if (isComment(statement, i)) {
            i = skipComment(statement, i);
        } else if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
            const qsizetype start = i;
            while (i < statement.size() && (statement.at(i).isLetterOrNumber() || statement.at(i) == QLatin1Char('_')))
                ++i;
            words << statement.mid(start, i - start).toUpper();
        } else if (c == QLatin1Char('`')) {
            const qsizetype next = skipQuoted(statement, i);
            words << statement.mid(i + 1, next - i - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
            i = next;
        } else {
            words << QString(c);
            ++i;
        }
    }
    return words;
}

QString Literal(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled because skipQuoted, like the server by default, reads them as
    // escapes within '...'; "it's" becomes 'it''s'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString Identifier(const QString &name)
{
    QString escaped = name;
    // "a`b" becomes `a``b`.
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

}  // namespace SqlScript
