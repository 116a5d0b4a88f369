#include "employees/EmployeeQueries.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"

#include <atomic>

namespace {

constexpr int kUnknownColumn = 1054;

// Set once a database turned out to keep no photo versions (not yet upgraded).
std::atomic<bool> g_noPhotoVersion{false};

// Rows that the contact search of the employee finds: the same joins and conditions as
// that search.
const QString kContactMatches = QStringLiteral(
    "(SELECT COUNT(*) FROM KONTAKTDATEN K, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL, "
    "VORGABEN_ABTEILUNG A, VORGABEN_MA_ANG_STATUS S WHERE K.KONTAKTDATEN_ID = MITARBEITER.KONTAKTDATEN_ID "
    "AND K.PLZ_ID = PLZ.PLZ_ID AND K.ANREDE_ID = VORGABEN_ANREDE.ANREDE_ID AND K.TITEL_ID = VORGABEN_TITEL.TITEL_ID "
    "AND A.ABTEILUNG_ID = MITARBEITER.ABTEILUNG_ID AND S.MA_ANG_STATUS_ID = MITARBEITER.MA_ANG_STATUS_ID "
    "AND K.MITARBEITER = \"J\" AND PLZ.LAENDER_ID = LAENDER.LAND_ID) AS KONTAKT_TREFFER");

// What the list selects of an employee. Whether the contact search finds the employee
// exactly once follows from the same joins and conditions as that search. The photo is
// known only by its version: any mention of FOTO makes the server read the photo's bytes,
// even when it sends none of them (a department of camera photos took seconds). An empty
// version says nothing – there is no photo, or its version is unknown (a database not yet
// upgraded, or one whose upgrade stopped before it filled the versions) – so every
// employee may have a photo, and the fetch tells.
QString columns(bool withPhotoVersion)
{
    return QStringLiteral(
               "SELECT MITARBEITER.MITARBEITER_ID, KONTAKTDATEN.NACHNAME, KONTAKTDATEN.VORNAME, MITARBEITER.LOGINNAME, "
               "MITARBEITER.DATUM_ESD_MESSUNG, 1 AS HAT_FOTO, %1 AS FOTO_VERSION, %2, "
               "MITARBEITER.PERSONALNUMMER ")
        .arg(withPhotoVersion ? QStringLiteral("MITARBEITER.FOTO_MD5") : QStringLiteral("\"\""), kContactMatches);
}

EmployeeRow rowOf(const TMyQuery &q)
{
    EmployeeRow row;
    row.Id = q.Fields(0).AsInteger();
    row.Nachname = q.Fields(1).AsString();
    row.Vorname = q.Fields(2).AsString();
    row.Loginname = q.Fields(3).AsString();
    row.DatumEsdMessung = q.Fields(4).AsString();
    row.HasPhoto = q.Fields(5).AsInteger() != 0;
    row.PhotoVersion = row.HasPhoto ? q.Fields(6).AsString() : QString();
    row.ContactMatches = q.Fields(7).AsInteger();
    row.Personalnummer = q.Fields(8).AsString();
    return row;
}

// Runs a statement that selects the photo version, or the same without it on a
// database that keeps none.
template <typename Bind>
void openWithVersionOrWithout(TMyQuery &q, const std::function<QString(bool)> &statement, const Bind &bind)
{
    if (!g_noPhotoVersion) {
        q.SQL.SetText(statement(true));
        bind(q);
        try {
            q.Open();
            return;
        } catch (const EMyError &e) {
            if (e.ErrorCode() != kUnknownColumn)
                throw;
        }
    }
    q.SQL.SetText(statement(false));
    bind(q);
    q.Open();
    // Only now is it the version that is missing, not another column the statement names.
    g_noPhotoVersion = true;
}

}  // namespace

namespace EmployeeQueries {

QString DepartmentStatement(bool withPhotoVersion)
{
    return columns(withPhotoVersion)
           + QStringLiteral(
               "FROM MITARBEITER INNER JOIN (KONTAKTDATEN, VORGABEN_ABTEILUNG) ON                    "
               "MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND MITARBEITER.ABTEILUNG_ID    = "
               "VORGABEN_ABTEILUNG.ABTEILUNG_ID AND MITARBEITER.INAKTIV         = \"N\"        AND "
               "MITARBEITER.ESD_MESSUNG     = \"J\"        AND VORGABEN_ABTEILUNG.ABTEILUNG      = :Abteilung AND "
               "MITARBEITER_ID > \"1\"                 ORDER BY NACHNAME");
}

DepartmentLoad LoadDepartments(TMyConnection &connection)
{
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT * FROM VORGABEN_ABTEILUNG WHERE INAKTIV = \"N\" AND ABTEILUNG_ID > 1"));
    q.Open();
    DepartmentLoad load;
    for (q.First(); !q.Eof(); q.Next())
        load.Names << q.FieldByName(QStringLiteral("ABTEILUNG")).AsString();
    load.RowCount = q.RecordCount();
    return load;
}

QList<EmployeeRow> LoadDepartment(TMyConnection &connection, const QString &department)
{
    TMyQuery q(&connection);
    openWithVersionOrWithout(q, &DepartmentStatement,
                             [&](TMyQuery &query) { query.ParamByName(QStringLiteral("ABTEILUNG")).SetAsString(department); });
    QList<EmployeeRow> rows;
    rows.reserve(q.RecordCount());
    for (q.First(); !q.Eof(); q.Next())
        rows << rowOf(q);
    return rows;
}

std::optional<EmployeeRow> LoadEmployee(TMyConnection &connection, int id)
{
    TMyQuery q(&connection);
    const auto statement = [](bool withPhotoVersion) {
        return columns(withPhotoVersion)
               + QStringLiteral(
                   "FROM MITARBEITER INNER JOIN KONTAKTDATEN ON MITARBEITER.KONTAKTDATEN_ID = "
                   "KONTAKTDATEN.KONTAKTDATEN_ID WHERE MITARBEITER.MITARBEITER_ID = :Mitarbeiter_ID "
                   "AND MITARBEITER.INAKTIV <> \"J\"");
    };
    openWithVersionOrWithout(
        q, statement, [&](TMyQuery &query) { query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(QString::number(id)); });
    if (q.RecordCount() != 1)
        return std::nullopt;
    q.First();
    return rowOf(q);
}

QList<int> FindBadge(TMyConnection &connection, const QString &number)
{
    if (number.isEmpty())
        return {};
    TMyQuery q(&connection);
    // The grid's conditions, for a department that the bar can show.
    q.SQL.SetText(QStringLiteral("SELECT MITARBEITER.MITARBEITER_ID, MITARBEITER.PERSONALNUMMER, %1 FROM MITARBEITER INNER JOIN "
                                 "(KONTAKTDATEN, VORGABEN_ABTEILUNG) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND "
                                 "MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID WHERE MITARBEITER.PERSONALNUMMER = :Nummer "
                                 "AND MITARBEITER.INAKTIV = \"N\" AND MITARBEITER.ESD_MESSUNG = \"J\" AND MITARBEITER.MITARBEITER_ID > 1 "
                                 "AND EXISTS (SELECT 1 FROM VORGABEN_ABTEILUNG B WHERE B.ABTEILUNG = VORGABEN_ABTEILUNG.ABTEILUNG AND "
                                 "B.INAKTIV = \"N\" AND B.ABTEILUNG_ID > 1)")
                      .arg(kContactMatches));
    q.ParamByName(QStringLiteral("NUMMER")).SetAsString(number);
    q.Open();
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next()) {
        // The server compares ignoring case and trailing blanks; a badge matches exactly.
        if (q.Fields(1).AsString() == number && q.Fields(2).AsInteger() == 1 && !ids.contains(q.Fields(0).AsInteger()))
            ids << q.Fields(0).AsInteger();
    }
    return ids;
}

QList<FetchedPhoto> FetchPhotos(TMyConnection &connection, const QList<int> &ids)
{
    if (ids.isEmpty())
        return {};
    QStringList markers;
    for (int i = 0; i < ids.size(); ++i)
        markers << QStringLiteral(":Id%1").arg(i);
    TMyQuery q(&connection);
    const auto statement = [&](bool withPhotoVersion) {
        return QStringLiteral("SELECT MITARBEITER_ID, FOTO, %1 FROM MITARBEITER WHERE MITARBEITER_ID IN (%2)")
            .arg(withPhotoVersion ? QStringLiteral("FOTO_MD5") : QStringLiteral("\"\""), markers.join(QStringLiteral(", ")));
    };
    openWithVersionOrWithout(q, statement, [&](TMyQuery &query) {
        for (int i = 0; i < ids.size(); ++i)
            query.ParamByName(QStringLiteral("Id%1").arg(i)).SetAsString(QString::number(ids.at(i)));
    });
    QList<FetchedPhoto> photos;
    for (q.First(); !q.Eof(); q.Next())
        photos << FetchedPhoto{q.Fields(0).AsInteger(), q.Fields(2).AsString(), q.Fields(1).AsBytes(), q.Fields(1).IsNull()};
    return photos;
}

}  // namespace EmployeeQueries
