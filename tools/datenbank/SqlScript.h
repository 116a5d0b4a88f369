#pragma once
// A schema step or a backup as the server gets it: the script split into statements the
// way the mariadb client splits it. ";" ends a statement outside quotes and comments; a
// line "DELIMITER x" makes x the end of a statement (for bodies with ";" inside).

#include <QList>
#include <QString>

namespace SqlScript {

struct Statement {
    QString Text;  // as written, without the delimiter and the comments before it
    int Line = 0;  // line of the script where the statement begins (from 1)
};

QList<Statement> Split(const QString &script);

// The same, line by line, for scripts too large to hold at once (a backup with photos):
// only the statement being read is kept.
class Scanner {
public:
    // One line of the script, with or without its line break.
    void AddLine(const QString &line);
    // The end of the script: a last statement without a delimiter is complete.
    void Finish();
    // Statements completed so far, in order; taken out by the call.
    QList<Statement> Take();

private:
    enum class State { Normal, Quoted, BlockComment };
    void complete();

    QString m_delimiter = QStringLiteral(";");
    QString m_text;
    int m_line = 0;
    int m_startLine = 0;
    State m_state = State::Normal;
    QChar m_quote;
    QList<Statement> m_done;
};

// The statement without comments, every run of blanks outside quotes one blank: what a
// step's checksum covers, so that a changed comment does not count as a changed step.
QString Normalized(const QString &statement);

// The first words of a statement in capitals, comments and blanks skipped ("CREATE OR
// REPLACE TRIGGER" -> {"CREATE", "OR", "REPLACE", "TRIGGER"}), at most count words.
QStringList LeadingWords(const QString &statement, int count);

// SQL texts: a string literal ('...') and an identifier (`...`), with their quotes doubled.
QString Literal(const QString &text);
QString Identifier(const QString &name);

}  // namespace SqlScript
