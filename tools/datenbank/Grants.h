#pragma once
// The rights of the programs that use the station's database (db/grants.txt, built into
// the program), printed as GRANT statements for one role, user and host.

#include <QList>
#include <QString>
#include <QStringList>

struct GrantLine {
    QString Role;        // "station", "auswertung", "verwaltung", "stammdaten"
    QString Privileges;  // as written, e.g. "SELECT (NACHNAME, VORNAME)"
    QString Table;       // "*" for every table of the database
};

namespace Grants {

// The lines of a grants text; a line that does not read "role privileges ON table"
// raises Exception naming it.
QList<GrantLine> Parse(const QString &text);
// The shipped rights.
const QList<GrantLine> &Shipped();

// The roles in the order they first appear.
QStringList Roles(const QList<GrantLine> &lines);
// Whom a role is for, in German; "verwaltung" and "stammdaten" are easily taken for each
// other.
QString Purpose(const QString &role);

// "GRANT ... ON `DB`.`TABLE` TO 'user'@'host';" for every line of the role. User and host
// are quoted as SQL texts, the database as a name.
QStringList Statements(const QList<GrantLine> &lines, const QString &role, const QString &database, const QString &user,
                       const QString &host);

}  // namespace Grants
