/*
 * Builds the benchmark's HR import input and checks its results. It makes a ZIP of a few camera
 * photos and a CSV with one row per employee that refers to one of those photos. It seeds the
 * department and the default-password setting. It runs a preview and confirmation that must add
 * every employee, and it reads a department's active employees back with their photo sizes.
 */
#include "bench/ImportedEmployees.h"

#include "auswertung/stammdaten/HrImport.h"
#include "bench/CameraPhoto.h"
#include "tests/support/ZipMaker.h"
#include "tools/common/DirectSql.h"

#include <QDateTime>

#include <stdexcept>

// Rows cycle through the photos by i % distinctPhotos, so employees 3, firstNumber 100000 and
// distinctPhotos 2 give numbers 100000, 100001 and 100002 with 0.jpg, 1.jpg and 0.jpg.
ImportFiles BenchImportFiles(const QString &department, int employees, int firstNumber, const QSize &photoSize, int distinctPhotos)
{
    ImportFiles files;
    QList<ZipSource> photos;
    for (int k = 0; k < distinctPhotos; ++k) {
        // Seeding CameraPhoto with k + 1 makes each photo's content differ, and photoBytes counts
        // each distinct photo once, not once per employee.
        photos << ZipSource{QByteArray("fotos/") + QByteArray::number(k) + ".jpg", CameraPhoto(photoSize, k + 1), false};
        files.photoBytes += photos.last().data.size();
    }
    files.zip = MakeZip(photos);
    files.csv = "Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test;Foto\r\n";
    for (int i = 0; i < employees; ++i) {
        const QByteArray number = QByteArray::number(firstNumber + i);
        files.csv += number + ";Imp" + number + ";Ida;" + department.toUtf8() + ";imp" + number + ";J;"
                     + QByteArray::number(i % distinctPhotos) + ".jpg\r\n";
    }
    return files;
}

// The WHERE NOT EXISTS guards make both inserts idempotent, so preparing the same database again
// adds no duplicate department or setting.
void PrepareImportDatabase(QSqlDatabase db, const QString &department)
{
    ExecDirect(db,
               QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) SELECT ?, 'N' FROM DUAL "
                              "WHERE NOT EXISTS (SELECT 1 FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = ?)"),
               {department, department});
    ExecDirect(db, QStringLiteral("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) SELECT 'MITARBEITER', "
                                  "'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja' FROM DUAL WHERE NOT EXISTS "
                                  "(SELECT 1 FROM EINSTELLUNGEN_MASTER WHERE MODUL = 'MITARBEITER' AND KEY1 = 'STANDARDPASSWORT')"));
}

// Every row must be new: a file imported before yields unchanged rows, fails the Add count and
// throws std::runtime_error.
void RunBenchImport(TMyConnection &connection, const ImportFiles &files, int employees)
{
    const ImportPlan plan = HrImport::Plan(connection, files.csv, files.zip, false);
    if (!plan.problem.isEmpty() || !plan.refusals.isEmpty() || plan.Count(ImportChange::Kind::Add) != employees)
        throw std::runtime_error(QStringLiteral("import preview: %1 new, %2 refused (%3) %4")
                                     .arg(plan.Count(ImportChange::Kind::Add))
                                     .arg(plan.refusals.size())
                                     .arg(plan.refusals.isEmpty() ? QString() : plan.refusals.first().reason, plan.problem)
                                     .toStdString());
    const ImportOutcome outcome = HrImport::Apply(connection, plan, QStringLiteral("bench"), QDateTime::currentDateTime());
    if (outcome.saved != employees)
        throw std::runtime_error(QStringLiteral("import: %1 of %2 saved (%3)")
                                     .arg(outcome.saved)
                                     .arg(employees)
                                     .arg(outcome.failed.isEmpty() ? QString() : outcome.failed.first().reason)
                                     .toStdString());
}

// Inactive employees ('J') are skipped, and COALESCE counts a missing photo as 0 bytes in
// PhotoBytes.
BenchDepartment ReadBenchDepartment(QSqlDatabase db, const QString &department)
{
    BenchDepartment read;
    read.Name = department;
    QSqlQuery list =
        ExecDirect(db,
                   QStringLiteral("SELECT M.MITARBEITER_ID, COALESCE(LENGTH(M.FOTO), 0) FROM MITARBEITER M JOIN KONTAKTDATEN K "
                                  "ON M.KONTAKTDATEN_ID = K.KONTAKTDATEN_ID JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = "
                                  "M.ABTEILUNG_ID WHERE A.ABTEILUNG = ? AND M.INAKTIV <> 'J' ORDER BY K.NACHNAME"),
                   {department});
    while (list.next()) {
        read.Ids << list.value(0).toInt();
        read.PhotoBytes += list.value(1).toLongLong();
    }
    return read;
}
