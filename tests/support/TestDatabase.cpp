/*
 * Creates a database for each process, named from a tag and the pid, on a test server through an
 * admin Qt SQL connection registered under its own name, and drops it in the destructor. The
 * newest schema is built by SchemaUpgrade over a separate station-style connection. Exec, Scalar
 * and Count run statements on the admin connection through run, which throws std::runtime_error
 * carrying the statement and the driver's error. ResetData empties the listed tables and replays
 * the shipped INSERT statements.
 */
#include "tests/support/TestDatabase.h"

#include "db/MyConnection.h"
#include "platform/Exceptions.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SchemaUpgrade.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <unistd.h>
#include <stdexcept>

namespace {

// The tables that ResetData empties and rewinds; a table missing from this list keeps its rows
// across resets.
const QStringList kTables = {
    QStringLiteral("ESD_MESSWERTE_KENNUNG"),
    QStringLiteral("ESD_MESSWERTE_SCHUHE"),
    QStringLiteral("ESD_TUER_PROTOKOLL"),
    QStringLiteral("EINSTELLUNGEN"),
    QStringLiteral("EINSTELLUNGEN_MASTER"),
    QStringLiteral("MITARBEITER"),
    // A small picture of an earlier test would belong to the next one's employee of that id.
    QStringLiteral("MITARBEITER_VORSCHAUBILD"),
    QStringLiteral("DEBITOREN"),
    QStringLiteral("KREDITOREN"),
    QStringLiteral("KONTAKTDATEN"),
    QStringLiteral("PLZ"),
    QStringLiteral("LAENDER"),
    QStringLiteral("VORGABEN_ABTEILUNG"),
    QStringLiteral("VORGABEN_ANREDE"),
    QStringLiteral("VORGABEN_TITEL"),
    QStringLiteral("VORGABEN_MA_ANG_STATUS"),
};

// The start rows of the steps (lookup rows with id 1).
QStringList startRows()
{
    // Collects every statement of every shipped step that begins with INSERT (compared
    // case-sensitively), in step order.
    QStringList statements;
    for (const SchemaStep &step : SchemaSteps::Shipped()) {
        for (const SqlScript::Statement &statement : step.Statements) {
            if (statement.Text.startsWith(QLatin1String("INSERT")))
                statements << statement.Text;
        }
    }
    return statements;
}

void run(QSqlDatabase db, const QString &sql, const QVariantList &values, QSqlQuery *out = nullptr)
{
    QSqlQuery query(db);
    // Without values the SQL runs as it is; with values it is prepared and the values are bound
    // positionally, so their count and order must match the ? marks.
    bool ok = values.isEmpty() ? query.exec(sql) : (query.prepare(sql) && [&] {
        for (const QVariant &v : values)
            query.addBindValue(v);
        return query.exec();
    }());
    if (!ok)
        throw std::runtime_error((sql + QStringLiteral(": ") + query.lastError().text()).toStdString());
    // The query is moved out so that the caller can read its result rows.
    if (out)
        *out = std::move(query);
}

}  // namespace

ServerAddress TestDatabase::Server()
{
    const std::optional<ServerAddress> address = ReadServerAddressFile(qEnvironmentVariable("SCHWELLWACHT_TEST_DB"));
    if (!address)
        throw std::runtime_error(
            "SCHWELLWACHT_TEST_DB does not name the connection file of the test server "
            "(run the tests through ctest)");
    return *address;
}

TestDatabase::TestDatabase(const QString &tag, Contents contents, const ServerAddress &server) : m_server(server)
{
    // For example, tag "contacts" in process 4711 gives TEST_CONTACTS_4711.
    m_name = QStringLiteral("TEST_%1_%2").arg(tag.toUpper()).arg(::getpid());
    // The port is part of the name, so the same tag on two servers in one process yields two
    // distinct Qt connections.
    m_connectionName = QStringLiteral("test-admin-%1-%2").arg(m_name).arg(server.port);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
        ServerAddress admin = server;
        // The admin connection opens without a database, because it is about to drop and create
        // one.
        admin.database.clear();
        try {
            OpenServerAddress(db, admin);
        } catch (const Exception &e) {
            throw std::runtime_error(("test server not reachable: " + e.Message()).toStdString());
        }
        // Dropping first replaces a leftover database from an earlier run that had the same pid.
        run(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name), {});
        run(db, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci").arg(m_name), {});
        // After USE, later statements on the admin connection address this database without
        // qualifying table names.
        run(db, QStringLiteral("USE `%1`").arg(m_name), {});
    }
    if (contents == Contents::Newest) {
        TMyConnection connection;
        Configure(&connection);
        // The callback discards the texts that Create reports.
        SchemaUpgrade(connection, m_name).Create([](const QString &) {});
    }
}

TestDatabase::~TestDatabase()
{
    {
        // Passing false does not open the connection; the drop is tried only if it is still open.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_name));
        }
        db.close();
    }
    // Called outside the block, so no QSqlDatabase copy is still alive when the connection is
    // removed.
    QSqlDatabase::removeDatabase(m_connectionName);
}

void TestDatabase::Configure(TMyConnection *connection) const
{
    const ServerAddress &server = m_server;
    connection->Server = server.host;
    connection->Port = server.port;
    connection->Username = server.user;
    connection->Password = server.password;
    connection->Database = m_name;
    connection->Tls = server.tls;
}

QSqlDatabase TestDatabase::Admin() const
{
    return QSqlDatabase::database(m_connectionName);
}

void TestDatabase::Exec(const QString &sql, const QVariantList &values) const
{
    run(Admin(), sql, values);
}

QVariant TestDatabase::Scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery query;
    run(Admin(), sql, values, &query);
    // Returns an invalid QVariant when there is no row; SeedDepartment relies on that to tell
    // "missing" apart from a found id.
    return query.next() ? query.value(0) : QVariant();
}

int TestDatabase::Count(const QString &table, const QString &where) const
{
    // Table and condition are spliced in as text. For example, Count("MITARBEITER", "INAKTIV =
    // 'N'") runs SELECT COUNT(*) FROM MITARBEITER WHERE INAKTIV = 'N'.
    return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        .toInt();
}

void TestDatabase::ResetData() const
{
    for (const QString &table : kTables)
        Exec(QStringLiteral("DELETE FROM %1").arg(table));
    // The counters are rewound only after every table is empty, because MariaDB will not set
    // AUTO_INCREMENT below the highest existing id. The next new rows then start at id 1 again.
    for (const QString &table : kTables)
        Exec(QStringLiteral("ALTER TABLE %1 AUTO_INCREMENT = 1").arg(table));
    // Puts back the lookup rows with id 1 that the seeding helpers and the contact search need.
    for (const QString &statement : startRows())
        Exec(statement);
}
