/*
 * Seeds one department for the benchmarks. It reserves the low employee ids, stages a few encoded
 * photos in a scratch table and inserts the contacts and employees with set-based statements that
 * copy those photos on the server. It then drops the scratch table, reads the employees back in
 * surname order and checks their count. The encoded photos are cached per size, so later
 * departments of the same size reuse the same bytes.
 */
#include "bench/BenchEmployees.h"

#include "bench/CameraPhoto.h"
#include "tools/common/DirectSql.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <stdexcept>

namespace {

// Encoding a 12 MP photo takes a second: each size is made once per program.
const QList<QByteArray> &photos(const QSize &size, int count)
{
    // The cache key is "WxH". Each size's list only grows, and entry i is the photo made with seed
    // i + 1.
    static QHash<QString, QList<QByteArray>> made;
    QList<QByteArray> &list = made[QStringLiteral("%1x%2").arg(size.width()).arg(size.height())];
    while (list.size() < count)
        list << CameraPhoto(size, int(list.size()) + 1);
    return list;
}

}  // namespace

BenchDepartment SeedBenchDepartment(QSqlDatabase db, const QString &department, int employees, const QSize &photoSize, int distinctPhotos)
{
    // Ids 0 and 1 never appear in the grid.
    ExecDirect(db, QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
    // If the name already exists, the MAX below picks the newest department.
    ExecDirect(db, QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES (?, 'N')"), {department});
    QSqlQuery idQuery =
        ExecDirect(db, QStringLiteral("SELECT MAX(ABTEILUNG_ID) FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = ?"), {department});
    idQuery.next();
    const int abteilungId = idQuery.value(0).toInt();

    // The photos wait in a table of their own until the server has copied them.
    ExecDirect(db, QStringLiteral("DROP TABLE IF EXISTS BENCH_FOTOS"));
    ExecDirect(db, QStringLiteral("CREATE TABLE BENCH_FOTOS (NR INT PRIMARY KEY, FOTO LONGBLOB NOT NULL) ENGINE=InnoDB"));
    const QList<QByteArray> &bytes = photos(photoSize, distinctPhotos);
    for (int i = 0; i < distinctPhotos; ++i)
        ExecDirect(db, QStringLiteral("INSERT INTO BENCH_FOTOS (NR, FOTO) VALUES (?, ?)"), {i, bytes.at(i)});

    // The contact rows carry the department's name in their free-text department, so
    // that the employee rows can find them.
    ExecDirect(db,
               QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, VORNAME, ABTEILUNG, MITARBEITER, PLZ_ID) "
                              "SELECT CONCAT('Name', LPAD(seq, 4, '0')), 'Vorname', ?, 'J', '1' FROM seq_1_to_%1")
                   .arg(employees),
               {department});
    // Makes one employee per contact carrying this department's name. Photo NR = KONTAKTDATEN_ID %
    // distinctPhotos, so with 4 photos contact 10 gets photo 2 and the photos repeat in turn. Even
    // contact ids are tested now, odd ones a day ago.
    ExecDirect(db,
               QStringLiteral("INSERT INTO MITARBEITER (KONTAKTDATEN_ID, ABTEILUNG_ID, LOGINNAME, INAKTIV, ESD_MESSUNG, "
                              "DATUM_ESD_MESSUNG, FOTO) "
                              "SELECT K.KONTAKTDATEN_ID, ?, CONCAT('login', K.KONTAKTDATEN_ID), 'N', 'J', "
                              "IF(K.KONTAKTDATEN_ID % 2 = 0, NOW(), NOW() - INTERVAL 1 DAY), P.FOTO "
                              "FROM KONTAKTDATEN K JOIN BENCH_FOTOS P ON P.NR = K.KONTAKTDATEN_ID % ? "
                              "WHERE K.ABTEILUNG = ?"),
               {abteilungId, distinctPhotos, department});
    ExecDirect(db, QStringLiteral("DROP TABLE BENCH_FOTOS"));

    BenchDepartment seeded;
    seeded.Name = department;
    // Orders by surname to match BenchDepartment::Ids. LENGTH(FOTO) adds up each employee's photo
    // bytes.
    QSqlQuery list = ExecDirect(db,
                                QStringLiteral("SELECT M.MITARBEITER_ID, LENGTH(M.FOTO) FROM MITARBEITER M JOIN KONTAKTDATEN K "
                                               "ON M.KONTAKTDATEN_ID = K.KONTAKTDATEN_ID WHERE M.ABTEILUNG_ID = ? ORDER BY K.NACHNAME"),
                                {abteilungId});
    while (list.next()) {
        seeded.Ids << list.value(0).toInt();
        seeded.PhotoBytes += list.value(1).toLongLong();
    }
    // A count that differs from the one asked for throws instead of returning a partial
    // department.
    if (seeded.Ids.size() != employees)
        throw std::runtime_error(
            QStringLiteral("%1: %2 employees seeded instead of %3").arg(department).arg(seeded.Ids.size()).arg(employees).toStdString());
    return seeded;
}
