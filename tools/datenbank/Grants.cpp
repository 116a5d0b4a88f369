/*
 * Turns the grants text into GrantLine records, and those into GRANT statements. Parse checks each
 * line against one pattern, and Shipped parses the built-in copy once and keeps it for the
 * program's life. Roles lists the roles in first-seen order. Statements quotes the database and
 * table as names and the user and host as texts through SqlScript before building each statement.
 * Purpose gives a German description for the four known roles and an empty text for any other.
 */
#include "tools/datenbank/Grants.h"

#include "platform/Exceptions.h"
#include "tools/datenbank/SqlScript.h"

#include <QFile>
#include <QRegularExpression>

namespace Grants {

QList<GrantLine> Parse(const QString &text)
{
    // The middle group is greedy, so it runs to the last " ON ". For "station SELECT (A, B) ON T",
    // group 1 is "station", group 2 is "SELECT (A, B)" and group 3 is "T". The table must be "*"
    // or letters, digits and underscores.
    static const QRegularExpression shape(QStringLiteral("^(\\S+)\\s+(.+)\\s+ON\\s+(\\*|[A-Za-z0-9_]+)$"));
    QList<GrantLine> lines;
    // Counted for every line, blank and comment lines too, so an error names the line as it stands
    // in the file.
    int number = 0;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = shape.match(line);
        if (!match.hasMatch())
            throw Exception(QStringLiteral("grants.txt, Zeile %1: \"%2\" lautet nicht \"Rolle Rechte ON Tabelle\".").arg(number).arg(line));
        // simplified() collapses runs of spaces inside the privileges, so "SELECT   (A,  B)"
        // becomes "SELECT (A, B)".
        lines.append(GrantLine{match.captured(1), match.captured(2).simplified(), match.captured(3)});
    }
    return lines;
}

const QList<GrantLine> &Shipped()
{
    // Read and parsed on the first call only. If that throws, the static stays uninitialised and
    // the next call tries again.
    static const QList<GrantLine> lines = [] {
        QFile file(QStringLiteral(":/schema/grants.txt"));
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Die Rechteliste fehlt im Programm."));
        return Parse(QString::fromUtf8(file.readAll()));
    }();
    return lines;
}

QStringList Roles(const QList<GrantLine> &lines)
{
    QStringList roles;
    for (const GrantLine &line : lines) {
        if (!roles.contains(line.Role))
            roles << line.Role;
    }
    return roles;
}

QStringList Statements(const QList<GrantLine> &lines, const QString &role, const QString &database, const QString &user,
                       const QString &host)
{
    QStringList statements;
    const QString account = SqlScript::Literal(user) + QLatin1Char('@') + SqlScript::Literal(host);
    for (const GrantLine &line : lines) {
        if (line.Role != role)
            continue;
        const QString object = SqlScript::Identifier(database) + QLatin1Char('.')
                               + (line.Table == QLatin1String("*") ? line.Table : SqlScript::Identifier(line.Table));
        statements << QStringLiteral("GRANT %1 ON %2 TO %3;").arg(line.Privileges, object, account);
    }
    return statements;
}

QString Purpose(const QString &role)
{
    if (role == QLatin1String("station"))
        return QStringLiteral("die Stationen");
    if (role == QLatin1String("auswertung"))
        return QStringLiteral("den Lesebenutzer der Auswertung ([Datenbank] in Auswertung.ini)");
    if (role == QLatin1String("verwaltung"))
        return QStringLiteral("den Stammdatenbenutzer der Auswertung ([Stammdaten] in Auswertung.ini)");
    if (role == QLatin1String("stammdaten"))
        return QStringLiteral(
            "ein Programm, das Kontakte und die Schlüsselablage über das Kontaktmodell pflegt (nicht die "
            "Auswertung: deren [Stammdaten] braucht die Rolle verwaltung)");
    return QString();
}

}  // namespace Grants
