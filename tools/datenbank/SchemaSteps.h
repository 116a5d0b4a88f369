#pragma once
// The steps of the station's database (db/steps.txt and the files it names, built into
// the program): each with its number, file, statements and checksum.

#include "tools/datenbank/SqlScript.h"

#include <QList>
#include <QString>

#include <functional>

struct SchemaStep {
    int Number = 0;  // position in the list, from 1
    QString File;    // as named in the list, e.g. "upgrade/2026-12-foto-version.sql"
    // A step the program does itself (ProgramSteps), named in the list by a plain word
    // such as "vorschaubilder"; empty for a file's statements. Such a step has no
    // Statements; ProgramSteps::Statements says what it does.
    QString Program;
    QList<SqlScript::Statement> Statements;
    // SHA-256 (hex) of the statements, normalized: comments and blanks do not count.
    QString Checksum;
};

namespace SchemaSteps {

// The steps this program brings.
const QList<SchemaStep> &Shipped();

// Steps read from a list text and a reader of the files it names (for tests and for
// Shipped()). Lines that are empty or begin with "#" are no steps; a line that names no
// .sql file is a step of the program (ProgramSteps). Throws Exception when a file cannot
// be read or the program does not know the step.
QList<SchemaStep> FromList(const QString &listText, const std::function<QString(const QString &file)> &readFile);

// One step from its file name and text.
SchemaStep Make(int number, const QString &file, const QString &text);
// One step the program does itself.
SchemaStep MakeProgram(int number, const QString &name);

QString Checksum(const QList<SqlScript::Statement> &statements);

}  // namespace SchemaSteps
