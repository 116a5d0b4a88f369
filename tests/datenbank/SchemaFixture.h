#pragma once
// Station databases of every earlier form of the schema, with data, and what a station,
// the web overview and a person can see of them: the fixtures of the schema tool's tests.

#include "measurement/logic/MeasurementStore.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A form of the schema from this station's history: the first schema (step 1, which is
// db/schema.sql of the first day with "IF NOT EXISTS" added), and what the changes of
// the following days added to it, as schema.sql made a new database on that day or an
// upgrade script of that day left an older one (tests/datenbank/history). Parts after
// the data come after SeedStationData.
struct HistoricForm {
    QString Name;
    QStringList Parts;
    QStringList PartsAfterData;
};
const QList<HistoricForm> &HistoricForms();
const HistoricForm &HistoricFormNamed(const QString &name);
// Loads the schema of the form into an empty database (not the parts after the data).
void LoadHistoricSchema(const TestDatabase &db, const HistoricForm &form);
void LoadHistoricPartsAfterData(const TestDatabase &db, const HistoricForm &form);

struct SeededData {
    QString Department = QStringLiteral("SMD / AOI");
    QMap<int, QByteArray> Photos;  // employee id -> JPEG
    QList<int> WithoutPhoto;
    QList<int> Listed() const;
};

// Departments, employees with and without photos, measurements, customers and suppliers,
// with statements every form of the schema takes.
SeededData SeedStationData(const TestDatabase &db, int measurements = 20);

// Columns, indexes, foreign keys and triggers of the database, one line each, sorted.
QStringList Structure(const TestDatabase &db);
// Every table's rows as a checksum per table.
QMap<QString, QString> Contents(const TestDatabase &db);

// An account with the rights schwellwacht-datenbank grants prints for the role.
struct Account {
    QString User;
    QString Password;
};
Account CreateAccount(const TestDatabase &db, const QString &role);

struct StationRun {
    int Listed = 0;       // employees the grid lists
    int PhotosShown = 0;  // photos fetched and decoded
    QStringList PhotoErrors;
    StoreOutcome Stored = StoreOutcome::NotRecorded;
    QString StoreError;
    QString Kennung;  // the identity of the verdict it stored
};

// What a station does with the database under the account: list the department, fetch
// the photos, store a passed verdict of the first listed employee.
StationRun RunStation(const TestDatabase &db, const SeededData &data, const Account &account);

// Whether the web overview, under its account, counts a verdict of the employee today.
int OverviewVerdictsToday(const TestDatabase &db, const Account &account, int employee);
