#pragma once
// What the connected user may do in a database, and what a statement needs: so that a
// step is refused before its first change, with the statement that would allow it,
// instead of failing half-way.

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class TMyConnection;

struct UserRights {
    QString Grantee;  // 'user'@'host' as the server names the connected account
    QSet<QString> Global;
    QSet<QString> Database;
    QHash<QString, QSet<QString>> Tables;  // table name -> privileges on it
    bool BinaryLog = false;
    bool TrustFunctionCreators = false;

    // Whether the privilege is held on the table (or on the database when table is empty).
    bool Has(const QString &privilege, const QString &table = QString()) const;
    // Triggers (and functions) may be created: with the binary log on, this needs SUPER
    // or log_bin_trust_function_creators.
    bool MayCreateTriggers() const;

    // The rights on the database and the global ones, one line each, for the status.
    QStringList Describe(const QString &database) const;

    // Reads them for the connected user, the roles enabled for it and PUBLIC.
    static UserRights Read(TMyConnection &connection, const QString &database);
};

// A privilege that a statement needs, on a table or (Table empty) on the database.
struct NeededPrivilege {
    QString Privilege;
    QString Table;
    bool operator==(const NeededPrivilege &) const = default;
};

struct StatementNeeds {
    QList<NeededPrivilege> Privileges;
    bool CreatesTrigger = false;  // TRIGGER, and the binary log rule
};

// Read from the statement's first words; statements the server checks itself (SET,
// PREPARE, EXECUTE, DO, SELECT, unknown ones) need nothing here.
StatementNeeds NeedsOf(const QString &statement);

// What an account lacks for a piece of work: privileges, and the binary log's rule for
// triggers.
struct RightsGap {
    QList<NeededPrivilege> Missing;
    bool BinaryLogRule = false;
    bool Empty() const { return Missing.isEmpty() && !BinaryLogRule; }
};
RightsGap GapOf(const QStringList &statements, const UserRights &rights);

// Why the account may not begin, in German: for each piece of work (e.g. "Schritt 4
// (upgrade/2026-12-foto-version.sql)") what it lacks, then the statements an
// administrator runs to allow it. Empty when nothing is missing.
QString Refusal(const QList<QPair<QString, RightsGap>> &work, const UserRights &rights, const QString &database);
// The same for one piece of work.
QString Refusal(const QString &what, const QStringList &statements, const UserRights &rights, const QString &database);
