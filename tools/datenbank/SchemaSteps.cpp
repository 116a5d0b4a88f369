/*
 * Turns the built-in step list and the files it names into numbered SchemaStep values, each with a
 * SHA-256 checksum over its statements. Shipped reads the list from the Qt resource ":/schema/"
 * once and hands each ".sql" name to Make; any other name goes to MakeProgram. The checksums are
 * what a database's recorded steps are compared against, so any change to a step's statements
 * makes that database refuse the step as changed.
 */
#include "tools/datenbank/SchemaSteps.h"

#include "platform/Exceptions.h"
#include "tools/datenbank/ProgramSteps.h"

#include <QCryptographicHash>
#include <QFile>

namespace SchemaSteps {

// Only each statement's normalized Text is hashed, each followed by ";\n", so reordering, adding
// or editing a statement changes the sum while the Line field does not count. An empty list yields
// the hash of nothing.
QString Checksum(const QList<SqlScript::Statement> &statements)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const SqlScript::Statement &statement : statements) {
        hash.addData(SqlScript::Normalized(statement.Text).toUtf8());
        hash.addData(QByteArrayView(";\n"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

SchemaStep Make(int number, const QString &file, const QString &text)
{
    SchemaStep step;
    step.Number = number;
    step.File = file;
    step.Statements = SqlScript::Split(text);
    step.Checksum = Checksum(step.Statements);
    return step;
}

SchemaStep MakeProgram(int number, const QString &name)
{
    if (!ProgramSteps::Known(name))
        throw Exception(QStringLiteral("Der Schritt %1 ist weder eine SQL-Datei noch diesem Programm bekannt.").arg(name));
    SchemaStep step;
    step.Number = number;
    step.File = name;
    step.Program = name;
    // No statements to run; the checksum over what it does, so that a changed step is
    // refused like a changed file.
    QList<SqlScript::Statement> described{SqlScript::Statement{QStringLiteral("PROGRAMM ") + name, 0}};
    for (const QString &statement : ProgramSteps::Statements(name))
        described << SqlScript::Statement{statement, 0};
    step.Checksum = Checksum(described);
    return step;
}

QList<SchemaStep> FromList(const QString &listText, const std::function<QString(const QString &)> &readFile)
{
    QList<SchemaStep> steps;
    for (const QString &raw : listText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Numbers count only real step lines, from 1: with "# Kopf", "", "a.sql",
        // "vorschaubilder", a.sql is step 1 and vorschaubilder is step 2. A line inserted in the
        // middle therefore renumbers every later step.
        const int number = int(steps.size()) + 1;
        // The ".sql" test is case-sensitive, and on a match the file is read through readFile;
        // every other line must be a name ProgramSteps knows, or MakeProgram throws.
        steps.append(line.endsWith(QLatin1String(".sql")) ? Make(number, line, readFile(line)) : MakeProgram(number, line));
    }
    return steps;
}

const QList<SchemaStep> &Shipped()
{
    // A function-local static is built once, on the first call, and that initialization is
    // thread-safe; if reading throws, the static stays uninitialized and the next call tries
    // again.
    static const QList<SchemaStep> steps = [] {
        const auto read = [](const QString &name) {
            QFile file(QStringLiteral(":/schema/") + name);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("Der Schritt %1 fehlt im Programm.").arg(name));
            return QString::fromUtf8(file.readAll());
        };
        return FromList(read(QStringLiteral("steps.txt")), read);
    }();
    return steps;
}

}  // namespace SchemaSteps
