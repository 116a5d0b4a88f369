#pragma once
// Seeding helpers for tests: departments and employees with everything the contact
// search joins (postal code, salutation, title, status rows with id 1).

#include "tests/support/QtPrinting.h"
#include "tests/support/TestDatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

struct EmployeeSeed {
    int id = 0;
    QString nachname;
    QString vorname;
    QString abteilung;      // department name; created when missing
    QVariant lastMeasured;  // QDateTime or null
    QVariant foto;          // QByteArray or null
    QString loginname = QStringLiteral("login");
    QString personalnummer;  // the badge number
    QString inaktiv = QStringLiteral("N");
    QString esdMessung = QStringLiteral("J");
};

int SeedDepartment(const TestDatabase &db, const QString &name, const QString &inaktiv = QStringLiteral("N"));
// Returns the employee id.
int SeedEmployee(const TestDatabase &db, const EmployeeSeed &employee);

// A small JPEG of the given size and colour.
QByteArray MakeJpeg(int width, int height, Qt::GlobalColor colour = Qt::darkCyan);

class TFDM;
// Writes an Einstellungen.ini for the test server into folder and lets fdm read it, so
// that MitDB_Verbinden connects the station to db exactly as in production.
void UseSettingsFor(TFDM *fdm, const TestDatabase &db, const QString &folder, const QString &device = QString());
struct EntranceSettings;
// The same with the entrance keys (badge reader, validity window, door) written too, and
// with the server's port replaced when port is not 0 (a proxy in front of it).
void UseSettingsFor(TFDM *fdm, const TestDatabase &db, const QString &folder, const QString &device, const EntranceSettings &entrance,
                    int port = 0);
