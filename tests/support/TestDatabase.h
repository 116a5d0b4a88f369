#pragma once
// A database of its own for one test program, on the private server that the CTest
// fixture started (scripts/db-server). schwellwacht-datenbank's create makes it the newest
// one, with every step of db/steps.txt.

#include "db/ServerAddressFile.h"
#include "tests/support/QtPrinting.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

class TMyConnection;

class TestDatabase {
public:
    // Reads the connection file named by SCHWELLWACHT_TEST_DB.
    static ServerAddress Server();

    enum class Contents { Newest, Empty };
    // Creates database TEST_<TAG>_<pid>, at the newest step or without any table, on the
    // test server or on another private one.
    explicit TestDatabase(const QString &tag, Contents contents = Contents::Newest, const ServerAddress &server = Server());
    ~TestDatabase();

    const QString &Name() const { return m_name; }
    const ServerAddress &Address() const { return m_server; }
    // Points a station connection at this database (TCP, like a station).
    void Configure(TMyConnection *connection) const;

    // Direct access for seeding and checking, outside the station's query layer.
    QSqlDatabase Admin() const;
    void Exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant Scalar(const QString &sql, const QVariantList &values = {}) const;
    int Count(const QString &table, const QString &where = QString()) const;

    // Empties every table and puts the lookup rows with id 1 back.
    void ResetData() const;

private:
    ServerAddress m_server;
    QString m_name;
    QString m_connectionName;
};
