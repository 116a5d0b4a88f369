/*
 * Works out what the connected account may do on one database and whether a list of statements
 * needs more. Read collects privilege names from information_schema at three levels (all
 * databases, the database, its tables). It covers the account, its enabled roles and PUBLIC, and
 * adds the two binary log settings. NeedsOf reads a statement's first words to tell which
 * privilege it needs on which table. GapOf checks a list of statements against the rights read.
 * Refusal turns the gaps of one or more pieces of work into a German message with the GRANT to
 * run, or an empty string when nothing is lacking.
 */
#include "tools/datenbank/UserRights.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tools/datenbank/SqlScript.h"

#include <algorithm>

namespace {

QStringList sorted(const QSet<QString> &set)
{
    // Sorting keeps Describe's lines in a fixed order whatever the set's internal order.
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// The accounts whose rights count: the user itself, its enabled roles, PUBLIC.
QStringList grantees(TMyConnection &connection, QString *user)
{
    TMyQuery q(&connection);
    // CURRENT_USER() gives user@host, and the user is everything before the last '@' (what
    // SUBSTRING_INDEX with -1 cuts off). So "app@%" becomes "'app'@'%'", the quoted form in which
    // the GRANTEE columns hold accounts.
    q.SQL.SetText(QStringLiteral(
        "SELECT CONCAT(\"'\", SUBSTRING(CURRENT_USER(), 1, CHAR_LENGTH(CURRENT_USER()) - CHAR_LENGTH(SUBSTRING_INDEX(CURRENT_USER(), "
        "'@', -1)) - 1), \"'@'\", SUBSTRING_INDEX(CURRENT_USER(), '@', -1), \"'\")"));
    q.Open();
    *user = q.Fields(0).AsString();
    QStringList accounts{*user, QStringLiteral("PUBLIC")};
    q.SQL.SetText(QStringLiteral("SELECT ROLE_NAME FROM information_schema.ENABLED_ROLES WHERE ROLE_NAME IS NOT NULL"));
    q.Open();
    // Role names are quoted without a host, e.g. 'leser'.
    for (q.First(); !q.Eof(); q.Next())
        accounts << QStringLiteral("'%1'").arg(q.Fields(0).AsString());
    return accounts;
}

QString inList(const QStringList &values)
{
    QStringList markers;
    // One marker per value, :G0, :G1, ...; bindList must get the same list so that each marker is
    // bound.
    for (int i = 0; i < values.size(); ++i)
        markers << QStringLiteral(":G%1").arg(i);
    return markers.join(QStringLiteral(", "));
}

void bindList(TMyQuery &q, const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.ParamByName(QStringLiteral("G%1").arg(i)).SetAsString(values.at(i));
}

// The last part of a possibly qualified name.
QString tableName(const QString &word)
{
    // "station.MITARBEITER" gives "MITARBEITER"; a name without a dot is returned whole.
    return word.section(QLatin1Char('.'), -1);
}

// The word after "ON" among the statement's first words.
QString tableAfterOn(const QStringList &words)
{
    const qsizetype on = words.indexOf(QStringLiteral("ON"));
    // Without ON, or with ON as the last word, the table is empty, and then only a right on the
    // database or on all databases satisfies the need.
    return on >= 0 && on + 1 < words.size() ? words.at(on + 1) : QString();
}

// The name after the words that introduce it ("TABLE IF NOT EXISTS name").
QString nameAfter(const QStringList &words, qsizetype from)
{
    static const QStringList skip{QStringLiteral("IF"),      QStringLiteral("NOT"),           QStringLiteral("EXISTS"),
                                  QStringLiteral("IGNORE"),  QStringLiteral("INTO"),          QStringLiteral("LOW_PRIORITY"),
                                  QStringLiteral("DELAYED"), QStringLiteral("HIGH_PRIORITY"), QStringLiteral("FROM"),
                                  QStringLiteral("QUICK")};
    // {"INSERT", "IGNORE", "INTO", "T"} from 1 gives "T"; when only skipped words follow, the name
    // is empty.
    for (qsizetype i = from; i < words.size(); ++i) {
        if (!skip.contains(words.at(i)))
            return words.at(i);
    }
    return QString();
}

}  // namespace

bool UserRights::Has(const QString &privilege, const QString &table) const
{
    // A right on all databases or on this database covers every table; a table right counts only
    // when the need names that table.
    if (Global.contains(privilege) || Database.contains(privilege))
        return true;
    return !table.isEmpty() && Tables.value(table).contains(privilege);
}

bool UserRights::MayCreateTriggers() const
{
    // Matches what Refusal tells the administrator: under a binary log, creating triggers is
    // allowed only with SUPER or log_bin_trust_function_creators = 1.
    return !BinaryLog || TrustFunctionCreators || Global.contains(QStringLiteral("SUPER"));
}

QStringList UserRights::Describe(const QString &database) const
{
    QStringList lines;
    // "—" stands for no right at this level.
    lines << QStringLiteral("auf %1: %2")
                 .arg(database, Database.isEmpty() ? QStringLiteral("—") : sorted(Database).join(QStringLiteral(", ")));
    QSet<QString> global = Global;
    // USAGE grants nothing, so listing it would only suggest a right.
    global.remove(QStringLiteral("USAGE"));
    lines << QStringLiteral("auf allen Datenbanken: %1")
                 .arg(global.isEmpty() ? QStringLiteral("—") : sorted(global).join(QStringLiteral(", ")));
    QStringList tables = Tables.keys();
    std::sort(tables.begin(), tables.end());
    for (const QString &table : tables)
        lines << QStringLiteral("auf %1.%2: %3").arg(database, table, sorted(Tables.value(table)).join(QStringLiteral(", ")));
    lines << QStringLiteral("Binärprotokoll: %1")
                 .arg(!BinaryLog
                          ? QStringLiteral("aus")
                          : QStringLiteral("an (Trigger anlegen %1)")
                                .arg(MayCreateTriggers() ? QStringLiteral("erlaubt")
                                                         : QStringLiteral("nur mit SUPER oder log_bin_trust_function_creators = 1")));
    return lines;
}

UserRights UserRights::Read(TMyConnection &connection, const QString &database)
{
    UserRights rights;
    // Grantee keeps the quoted account, which Refusal puts into its GRANT lines.
    const QStringList accounts = grantees(connection, &rights.Grantee);
    TMyQuery q(&connection);
    q.SQL.SetText(
        QStringLiteral("SELECT PRIVILEGE_TYPE FROM information_schema.USER_PRIVILEGES WHERE GRANTEE IN (%1)").arg(inList(accounts)));
    bindList(q, accounts);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        rights.Global.insert(q.Fields(0).AsString());

    // The LIKE is reversed: the stored schema name is the pattern, so a grant on a wildcard name
    // such as "stat%" also counts for "station".
    q.SQL.SetText(QStringLiteral("SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES WHERE GRANTEE IN (%1) AND "
                                 ":Datenbank LIKE TABLE_SCHEMA")
                      .arg(inList(accounts)));
    bindList(q, accounts);
    q.ParamByName(QStringLiteral("Datenbank")).SetAsString(database);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        rights.Database.insert(q.Fields(0).AsString());

    // Table rights compare the schema exactly, and each table collects its own set of privilege
    // names.
    q.SQL.SetText(QStringLiteral("SELECT TABLE_NAME, PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES WHERE GRANTEE IN (%1) "
                                 "AND TABLE_SCHEMA = :Datenbank")
                      .arg(inList(accounts)));
    bindList(q, accounts);
    q.ParamByName(QStringLiteral("Datenbank")).SetAsString(database);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        rights.Tables[q.Fields(0).AsString()].insert(q.Fields(1).AsString());

    q.SQL.SetText(QStringLiteral("SELECT @@log_bin, @@log_bin_trust_function_creators"));
    q.Open();
    rights.BinaryLog = q.Fields(0).AsInteger() != 0;
    rights.TrustFunctionCreators = q.Fields(1).AsInteger() != 0;
    return rights;
}

StatementNeeds NeedsOf(const QString &statement)
{
    // Sixteen words reach the ON in "CREATE TRIGGER name BEFORE INSERT ON table", where ON is the
    // sixth word.
    const QStringList words = SqlScript::LeadingWords(statement, 16);
    StatementNeeds needs;
    const auto need = [&](const char *privilege, const QString &table = QString()) {
        needs.Privileges.append(NeededPrivilege{QString::fromLatin1(privilege), tableName(table)});
    };
    if (words.isEmpty())
        return needs;
    const QString &verb = words.first();
    // object ends at the word after the verb and any CREATE modifiers: CREATE OR REPLACE TRIGGER
    // leaves it at 3.
    qsizetype object = 1;
    if (verb == QLatin1String("CREATE")) {
        // CREATE [OR REPLACE] [UNIQUE|FULLTEXT|SPATIAL] [DEFINER = ...] kind
        while (object < words.size()
               && (words.at(object) == QLatin1String("OR") || words.at(object) == QLatin1String("REPLACE")
                   || words.at(object) == QLatin1String("UNIQUE") || words.at(object) == QLatin1String("FULLTEXT")
                   || words.at(object) == QLatin1String("SPATIAL")))
            ++object;
        const QString kind = words.value(object);
        if (kind == QLatin1String("TABLE")) {
            need("CREATE", nameAfter(words, object + 1));
        } else if (kind == QLatin1String("INDEX")) {
            need("INDEX", tableAfterOn(words));
        } else if (kind == QLatin1String("TRIGGER")) {
            need("TRIGGER", tableAfterOn(words));
            // Creating a trigger also falls under the binary log rule that GapOf checks once for
            // all statements.
            needs.CreatesTrigger = true;
        } else if (kind == QLatin1String("VIEW")) {
            need("CREATE VIEW");
        } else if (kind == QLatin1String("PROCEDURE") || kind == QLatin1String("FUNCTION")) {
            need("CREATE ROUTINE");
            // Functions fall under the same binary log rule as triggers; procedures do not.
            needs.CreatesTrigger = kind == QLatin1String("FUNCTION");
        } else if (kind == QLatin1String("DATABASE") || kind == QLatin1String("SCHEMA")) {
            need("CREATE");
        }
    } else if (verb == QLatin1String("ALTER") && words.value(1) == QLatin1String("TABLE")) {
        need("ALTER", nameAfter(words, 2));
    } else if (verb == QLatin1String("ALTER")
               && (words.value(1) == QLatin1String("DATABASE") || words.value(1) == QLatin1String("SCHEMA"))) {
        need("ALTER");  // and the tables it changes after it, which the same right allows
    } else if (verb == QLatin1String("DROP")) {
        const QString kind = words.value(1);
        // DROP TRIGGER names no table, so its TRIGGER need is met only by a right on the database
        // or on all databases.
        if (kind == QLatin1String("TRIGGER"))
            need("TRIGGER");
        else if (kind == QLatin1String("INDEX"))
            need("INDEX", tableAfterOn(words));
        else if (kind == QLatin1String("TABLE") || kind == QLatin1String("VIEW"))
            need("DROP", nameAfter(words, 2));
    } else if (verb == QLatin1String("INSERT") || verb == QLatin1String("REPLACE")) {
        need("INSERT", nameAfter(words, 1));
        // REPLACE may delete the row it replaces, so it also needs DELETE on the table.
        if (verb == QLatin1String("REPLACE"))
            need("DELETE", nameAfter(words, 1));
    } else if (verb == QLatin1String("UPDATE")) {
        need("UPDATE", nameAfter(words, 1));
    } else if (verb == QLatin1String("DELETE")) {
        need("DELETE", nameAfter(words, 1));
    } else if (verb == QLatin1String("RENAME") || verb == QLatin1String("TRUNCATE")) {
        // RENAME TABLE and TRUNCATE TABLE are checked for DROP on the table named after their
        // second word.
        need("DROP", nameAfter(words, 2));
    } else if (verb == QLatin1String("LOCK")) {
        need("LOCK TABLES");
    }
    // Statements of any other kind, SELECT among them, add no needs here.
    return needs;
}

RightsGap GapOf(const QStringList &statements, const UserRights &rights)
{
    RightsGap gap;
    bool triggers = false;
    for (const QString &statement : statements) {
        const StatementNeeds needs = NeedsOf(statement);
        // Kept as one flag for all statements, since the binary log rule depends on the account,
        // not on a table.
        triggers = triggers || needs.CreatesTrigger;
        for (const NeededPrivilege &need : needs.Privileges) {
            // Each missing need is listed once, even when several statements share it; the same
            // privilege on the same table counts as one need.
            if (!rights.Has(need.Privilege, need.Table) && !gap.Missing.contains(need))
                gap.Missing.append(need);
        }
    }
    gap.BinaryLogRule = triggers && !rights.MayCreateTriggers();
    return gap;
}

QString Refusal(const QList<QPair<QString, RightsGap>> &work, const UserRights &rights, const QString &database)
{
    QStringList privileges;
    bool binaryLogRule = false;
    QStringList reasons;
    // Each piece of work gets its own line naming each privilege it lacks once; tables are left
    // out because the GRANT offered covers the whole database.
    for (const auto &[what, gap] : work) {
        if (gap.Empty())
            continue;
        QStringList lacks;
        QStringList own;
        for (const NeededPrivilege &need : gap.Missing) {
            if (!own.contains(need.Privilege))
                own << need.Privilege;
            if (!privileges.contains(need.Privilege))
                privileges << need.Privilege;
        }
        if (!own.isEmpty())
            lacks << QStringLiteral("das Recht %1 auf %2").arg(own.join(QStringLiteral(", ")), database);
        if (gap.BinaryLogRule) {
            lacks << QStringLiteral(
                "Trigger anlegen: der Server schreibt ein Binärprotokoll (log_bin) und erlaubt das dann nur mit "
                "dem Recht SUPER oder mit log_bin_trust_function_creators = 1");
            binaryLogRule = true;
        }
        reasons << QStringLiteral("  %1: %2.").arg(what, lacks.join(QStringLiteral("; ")));
    }
    // An empty text means every piece may run, and callers take it as the check passed.
    if (reasons.isEmpty())
        return QString();
    QStringList lines;
    lines << QStringLiteral("Nicht begonnen: %1 fehlt, was diese Arbeit braucht:").arg(rights.Grantee);
    lines += reasons;
    lines << QStringLiteral("Ein Administrator des Servers führt vorher aus:");
    // One GRANT at database level for every privilege any piece lacks, e.g. "GRANT INSERT, UPDATE
    // ON `station`.* TO 'app'@'%';", since a database right satisfies Has for every table.
    if (!privileges.isEmpty())
        lines << QStringLiteral("  GRANT %1 ON %2.* TO %3;")
                     .arg(privileges.join(QStringLiteral(", ")), SqlScript::Identifier(database), rights.Grantee);
    if (binaryLogRule) {
        lines << QStringLiteral("  SET GLOBAL log_bin_trust_function_creators = 1;");
        lines << QStringLiteral(
                     "(gilt bis zum Neustart des Servers; bleibend mit log_bin_trust_function_creators = 1 im Abschnitt "
                     "[mariadb] der Serverkonfiguration. Statt dessen geht auch: GRANT SUPER ON *.* TO %1;)")
                     .arg(rights.Grantee);
    }
    lines << QStringLiteral("Danach erneut aufrufen. An der Datenbank wurde nichts geändert.");
    return lines.join(QLatin1Char('\n'));
}

QString Refusal(const QString &what, const QStringList &statements, const UserRights &rights, const QString &database)
{
    // The form for a single piece of work: the gap of one list of statements, shown under the name
    // what.
    return Refusal({{what, GapOf(statements, rights)}}, rights, database);
}
