/*
 * Inserts test rows directly through TestDatabase's admin connection. A department is looked up by
 * name or else created; an employee gets a KONTAKTDATEN row first and then a MITARBEITER row
 * linked to it. Each new id is read back with MAX over its id column, which holds only while
 * nothing else inserts between the two statements. The file also makes JPEG bytes in memory and
 * writes a station settings file that points at a test database.
 */
#include "tests/support/Seed.h"

#include <QBuffer>
#include <QImage>

int SeedDepartment(const TestDatabase &db, const QString &name, const QString &inaktiv)
{
    const QVariant existing =
        db.Scalar(QStringLiteral("SELECT ABTEILUNG_ID FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = ? AND ABTEILUNG_ID > 1"), {name});
    if (existing.isValid())
        return existing.toInt();
    db.Exec(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES (?, ?)"), {name, inaktiv});
    return db.Scalar(QStringLiteral("SELECT MAX(ABTEILUNG_ID) FROM VORGABEN_ABTEILUNG")).toInt();
}

namespace {
// Empty text, not NULL: the columns are NOT NULL.
QString text(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}
}  // namespace

int SeedEmployee(const TestDatabase &db, const EmployeeSeed &e)
{
    // An empty department name uses the lookup row with id 1 instead of creating one.
    const int department = e.abteilung.isEmpty() ? 1 : SeedDepartment(db, e.abteilung);
    db.Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, VORNAME, MITARBEITER, PLZ_ID) VALUES (?, ?, 'J', '1')"),
            {text(e.nachname), text(e.vorname)});
    const int contact = db.Scalar(QStringLiteral("SELECT MAX(KONTAKTDATEN_ID) FROM KONTAKTDATEN")).toInt();
    // A missing date or photo is bound as a typed null QVariant, so DATUM_ESD_MESSUNG and FOTO
    // receive NULL. The text columns instead receive empty strings through text().
    QVariantList values{contact,
                        department,
                        text(e.loginname),
                        text(e.personalnummer),
                        e.inaktiv,
                        e.esdMessung,
                        e.lastMeasured.isValid() ? e.lastMeasured : QVariant(QMetaType::fromType<QDateTime>()),
                        e.foto.isValid() ? e.foto : QVariant(QMetaType::fromType<QByteArray>())};
    QString columns =
        QStringLiteral("KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, PERSONALNUMMER, INAKTIV, ESD_MESSUNG, DATUM_ESD_MESSUNG, FOTO");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?");
    // A positive id is inserted explicitly; with 0 the server assigns one. For example, id 42
    // appends MITARBEITER_ID as a ninth column with the value 42.
    if (e.id > 0) {
        columns += QStringLiteral(", MITARBEITER_ID");
        marks += QStringLiteral(", ?");
        values << e.id;
    }
    db.Exec(QStringLiteral("INSERT INTO MITARBEITER (%1) VALUES (%2)").arg(columns, marks), values);
    // An explicit id is returned as given, without reading it back.
    return e.id > 0 ? e.id : db.Scalar(QStringLiteral("SELECT MAX(MITARBEITER_ID) FROM MITARBEITER")).toInt();
}

QByteArray MakeJpeg(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The 85 is the JPEG quality; the resulting bytes depend on the size and colour only.
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

#include "config/uFDM.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <QDir>

void UseSettingsFor(TFDM *fdm, const TestDatabase &db, const QString &folder, const QString &device)
{
    // Delegates with default entrance settings and port 0, which keeps the server's own port.
    UseSettingsFor(fdm, db, folder, device, EntranceSettings());
}

void UseSettingsFor(TFDM *fdm, const TestDatabase &db, const QString &folder, const QString &device, const EntranceSettings &entrance,
                    int port)
{
    const ServerAddress &server = db.Address();
    StationSettings s;
    s.user = server.user;
    s.password = server.password;
    s.host = server.host;
    s.port = port != 0 ? port : server.port;
    s.database = db.Name();
    s.comPort = QStringLiteral("3");
    s.device = device;
    s.entrance = entrance;
    // The TLS settings come from the server address, so a TLS test server yields a settings file
    // that asks for TLS.
    s.tls = server.tls;
    fdm->SettingsPath = QDir(folder).filePath(QStringLiteral("Einstellungen.ini"));
    WriteSettingsFile(fdm->SettingsPath, s);
    // Cleared so that the station reads the file it was just given instead of settings it already
    // read earlier.
    bEinstellungen_gelesen = false;
}
