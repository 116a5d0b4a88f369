#pragma once
// A database of its own for one test program, on the private server that the CTest
// fixture started (scripts/db-server). The schema is loaded from db/schema.sql.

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
    static QString SchemaPath();

    // Creates database TEST_<TAG>_<pid> with the schema.
    explicit TestDatabase(const QString &tag);
    ~TestDatabase();

    const QString &Name() const { return m_name; }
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
    QString m_name;
    QString m_connectionName;
};
