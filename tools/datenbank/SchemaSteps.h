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
    QList<SqlScript::Statement> Statements;
    // SHA-256 (hex) of the statements, normalized: comments and blanks do not count.
    QString Checksum;
};

namespace SchemaSteps {

// The steps this program brings.
const QList<SchemaStep> &Shipped();

// Steps read from a list text and a reader of the files it names (for tests and for
// Shipped()). Lines that are empty or begin with "#" are no steps. Throws Exception when
// a file cannot be read.
QList<SchemaStep> FromList(const QString &listText, const std::function<QString(const QString &file)> &readFile);

// One step from its file name and text.
SchemaStep Make(int number, const QString &file, const QString &text);

QString Checksum(const QList<SqlScript::Statement> &statements);

}  // namespace SchemaSteps
