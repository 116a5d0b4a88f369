#include "employees/EmployeeQueries.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"
#include "platform/Languages.h"

#include <atomic>

namespace {

constexpr int kUnknownColumn = 1054;

// Columns that a database not yet upgraded lacks; each is set once a database turned out
// to lack it, and the station reads without it from then on.
std::atomic<bool> g_noPhotoVersion{false};
std::atomic<bool> g_noLanguage{false};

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
QString columns(const EmployeeQueries::Columns &with)
{
    return QStringLiteral(
               "SELECT MITARBEITER.MITARBEITER_ID, KONTAKTDATEN.NACHNAME, KONTAKTDATEN.VORNAME, MITARBEITER.LOGINNAME, "
               "MITARBEITER.DATUM_ESD_MESSUNG, 1 AS HAT_FOTO, %1 AS FOTO_VERSION, %2, "
               "MITARBEITER.PERSONALNUMMER, %3 AS SPRACHE ")
        .arg(with.PhotoVersion ? QStringLiteral("MITARBEITER.FOTO_MD5") : QStringLiteral("\"\""), kContactMatches,
             with.Language ? QStringLiteral("MITARBEITER.SPRACHE") : QStringLiteral("\"\""));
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
    // A code the station does not speak is the station's own language.
    row.Sprache = Languages::Normalise(q.Fields(9).AsString()).value_or(QString());
    return row;
}

// Runs a statement with the optional columns this database has, leaving out one that the
// server calls unknown (a database not yet upgraded) and remembering that it lacks it.
template <typename Bind>
void openWithOptionalColumns(TMyQuery &q, const std::function<QString(const EmployeeQueries::Columns &)> &statement, const Bind &bind)
{
    EmployeeQueries::Columns with{!g_noPhotoVersion, !g_noLanguage};
    for (;;) {
        q.SQL.SetText(statement(with));
        bind(q);
        try {
            q.Open();
            break;
        } catch (const EMyError &e) {
            if (e.ErrorCode() != kUnknownColumn)
                throw;
            // Only a column that is optional and named by the server is left out; any other
            // unknown column is a fault of its own.
            if (with.Language && e.Message().contains(QLatin1String("SPRACHE")))
                with.Language = false;
            else if (with.PhotoVersion && e.Message().contains(QLatin1String("FOTO_MD5")))
                with.PhotoVersion = false;
            else
                throw;
        }
    }
    if (!with.PhotoVersion)
        g_noPhotoVersion = true;
    if (!with.Language)
        g_noLanguage = true;
}

}  // namespace

namespace EmployeeQueries {

QString DepartmentStatement(const Columns &with)
{
    return columns(with)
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
    openWithOptionalColumns(q, &DepartmentStatement,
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
    const auto statement = [](const Columns &with) {
        return columns(with)
               + QStringLiteral(
                   "FROM MITARBEITER INNER JOIN KONTAKTDATEN ON MITARBEITER.KONTAKTDATEN_ID = "
                   "KONTAKTDATEN.KONTAKTDATEN_ID WHERE MITARBEITER.MITARBEITER_ID = :Mitarbeiter_ID "
                   "AND MITARBEITER.INAKTIV <> \"J\"");
    };
    openWithOptionalColumns(q, statement,
                            [&](TMyQuery &query) { query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(QString::number(id)); });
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
    const auto statement = [&](const Columns &with) {
        return QStringLiteral("SELECT MITARBEITER_ID, FOTO, %1 FROM MITARBEITER WHERE MITARBEITER_ID IN (%2)")
            .arg(with.PhotoVersion ? QStringLiteral("FOTO_MD5") : QStringLiteral("\"\""), markers.join(QStringLiteral(", ")));
    };
    openWithOptionalColumns(q, statement, [&](TMyQuery &query) {
        for (int i = 0; i < ids.size(); ++i)
            query.ParamByName(QStringLiteral("Id%1").arg(i)).SetAsString(QString::number(ids.at(i)));
    });
    QList<FetchedPhoto> photos;
    for (q.First(); !q.Eof(); q.Next())
        photos << FetchedPhoto{q.Fields(0).AsInteger(), q.Fields(2).AsString(), q.Fields(1).AsBytes(), q.Fields(1).IsNull()};
    return photos;
}

}  // namespace EmployeeQueries
