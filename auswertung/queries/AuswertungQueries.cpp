/*
 * Read-only queries of the evaluation, built with ReadQuery from shared SQL fragments: the rule
 * for who is listed, the employee and verdict joins, and the log's FROM and WHERE in addLogSource.
 * The measurement table name given at construction is put into the SQL text. All filter values are
 * bound by position, in the order the fragments are added. The log is paged either by offset or by
 * a (ZEITSTEMPEL, MESSUNG_ID) position, and LogAll chains LogAfter calls through the whole filter.
 * Employee lists share kEmployeeColumns and employeeInfo, which expect the same seven leading
 * columns.
 */
#include "auswertung/queries/AuswertungQueries.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/YesNo.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// The kiosk grid's rule for who is listed (M: MITARBEITER, A: VORGABEN_ABTEILUNG).
const QString kListed = QStringLiteral(
    "M.INAKTIV = 'N' AND M.ESD_MESSUNG = 'J' AND M.MITARBEITER_ID > 1 AND A.ABTEILUNG IN "
    "(SELECT D.ABTEILUNG FROM VORGABEN_ABTEILUNG D WHERE D.INAKTIV = 'N' AND D.ABTEILUNG_ID > 1)");

// kListed uses A, so these joins must come before it. Being inner joins, they drop an employee who
// has no contact row or department row.
const QString kEmployeeJoins = QStringLiteral(
    "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
    "JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = M.ABTEILUNG_ID");

// The absence that covers the day, per person (AB: MITARBEITER_ID, ART, BIS); two that
// meet on the day (one ends, the next begins) show as the later end. A hidden kind is
// not even read.
QString absenceOfDay(AbsenceKind kind)
{
    // This fragment has two placeholders, VON <= ? and BIS >= ?, so callers bind the day twice.
    // With a hidden kind, ART is an empty text. MIN(ART) picks one kind when several absences
    // cover the day.
    return QStringLiteral(
               "LEFT JOIN (SELECT MITARBEITER_ID, %1 AS ART, MAX(BIS) AS BIS FROM ABWESENHEITEN WHERE INAKTIV = 'N' AND VON <= ? "
               "AND BIS >= ? GROUP BY MITARBEITER_ID) AB ON AB.MITARBEITER_ID = M.MITARBEITER_ID")
        .arg(kind == AbsenceKind::Shown ? QStringLiteral("MIN(ART)") : QStringLiteral("''"));
}

QDate dateOf(const QVariant &value)
{
    // A NULL becomes an invalid date, which the pages can test with isValid.
    return value.isNull() ? QDate() : value.toDate();
}

QDateTime startOf(const QDate &day)
{
    return QDateTime(day, QTime(0, 0));
}

QDateTime dateTimeOf(const QVariant &value)
{
    return value.isNull() ? QDateTime() : value.toDateTime();
}

// "%", "_" (and the escape character itself) in a search text stand for themselves.
const QString kLike = QStringLiteral("LIKE ? ESCAPE '!'");

QString like(const QString &text)
{
    QString literal = text;
    literal.replace(QLatin1Char('!'), QLatin1String("!!"));
    literal.replace(QLatin1Char('%'), QLatin1String("!%"));
    literal.replace(QLatin1Char('_'), QLatin1String("!_"));
    // The pattern matches anywhere in the text: "a_b" becomes "%a!_b%".
    return QLatin1Char('%') + literal + QLatin1Char('%');
}

// A verdict's person, and the department it counts under: the one it kept when it lost its
// person (ABTEILUNG_ID, MITARBEITER_ID 0 after the retention run), else the person's.
const QString kVerdictPersonJoins = QStringLiteral(
    "LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID AND E.MITARBEITER_ID <> 0 "
    "LEFT JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
    "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = COALESCE(E.ABTEILUNG_ID, M.ABTEILUNG_ID)");

// The order of these columns is the order of the indices 0 to 11 in logRow.
const QString kLogColumns = QStringLiteral(
    "E.MESSUNG_ID, E.ZEITSTEMPEL, E.MITARBEITER_ID, E.NAME, K.NACHNAME, K.VORNAME, A.ABTEILUNG, "
    "E.MESSWERT_SCHUH_L, E.MESSWERT_SCHUH_R, E.MESSWERT_ARMBAND, E.FEHLERCODE, E.MESSWERTE_OK");

LogRow logRow(const QSqlQuery &q)
{
    LogRow r;
    r.messungId = q.value(0).toLongLong();
    r.zeit = q.value(1).toDateTime();
    r.mitarbeiterId = q.value(2).toInt();
    r.name = q.value(3).toString();
    r.nachname = q.value(4).toString();
    r.vorname = q.value(5).toString();
    r.abteilung = q.value(6).toString();
    r.schuhL = q.value(7).toString();
    r.schuhR = q.value(8).toString();
    r.armband = q.value(9).toString();
    r.fehlercode = q.value(10).toString();
    r.passed = IsYes(q.value(11).toString());
    return r;
}

EmployeeInfo employeeInfo(const QSqlQuery &q)
{
    // Columns: id, surname, first name, department, personnel number, last pass, listed.
    EmployeeInfo e;
    e.id = q.value(0).toInt();
    e.nachname = q.value(1).toString();
    e.vorname = q.value(2).toString();
    e.abteilung = q.value(3).toString();
    e.personalnummer = q.value(4).toString();
    e.lastMeasured = dateTimeOf(q.value(5));
    // GELISTET is kListed evaluated per row as 0 or 1. FindEmployees sorts on it so that listed
    // employees come first.
    e.listed = q.value(6).toInt() != 0;
    return e;
}

const QString kEmployeeColumns =
    QStringLiteral("M.MITARBEITER_ID, K.NACHNAME, K.VORNAME, A.ABTEILUNG, M.PERSONALNUMMER, M.DATUM_ESD_MESSUNG, (") + kListed
    + QStringLiteral(") AS GELISTET");

}  // namespace

// The table name goes into the SQL text through arg and is never bound.
AuswertungQueries::AuswertungQueries(TMyConnection &connection, QString measurementTable)
    : m_connection(connection), m_table(std::move(measurementTable))
{
}

QStringList AuswertungQueries::Departments()
{
    QStringList names;
    ReadQuery()
        .Add(QStringLiteral("SELECT DISTINCT ABTEILUNG FROM VORGABEN_ABTEILUNG WHERE INAKTIV = 'N' AND ABTEILUNG_ID > 1 "
                            "ORDER BY ABTEILUNG"))
        .Run(m_connection, [&](const QSqlQuery &q) {
            names << q.value(0).toString();
            return true;
        });
    return names;
}

QList<TodayEmployee> AuswertungQueries::Today(const QDate &day, AbsenceKind kind)
{
    // The day is the half-open range from its midnight to the next midnight.
    return Period(startOf(day), startOf(day.addDays(1)), day, kind);
}

QList<TodayEmployee> AuswertungQueries::Period(const QDateTime &from, const QDateTime &to, const QDate &day, AbsenceKind kind)
{
    QList<TodayEmployee> employees;
    ReadQuery query;
    query.Add(
        QStringLiteral("SELECT M.MITARBEITER_ID, K.NACHNAME, K.VORNAME, A.ABTEILUNG, M.DATUM_ESD_MESSUNG, "
                       "T.LETZTE, T.ANZAHL, T.NICHT_BESTANDEN, AB.ART, AB.BIS FROM MITARBEITER M"));
    query.Add(kEmployeeJoins);
    // Per employee, this gives the last verdict, the count, and the count of failed verdicts in
    // [from, to). SUM of a comparison counts the rows whose MESSWERTE_OK is not 'J'. Employees
    // with no verdicts get NULLs, which are read as an invalid moment and zeros.
    query.Add(QStringLiteral("LEFT JOIN (SELECT MITARBEITER_ID, MAX(ZEITSTEMPEL) AS LETZTE, COUNT(*) AS ANZAHL, "
                             "SUM(MESSWERTE_OK <> 'J') AS NICHT_BESTANDEN FROM %1 "
                             "WHERE ZEITSTEMPEL >= ? AND ZEITSTEMPEL < ? GROUP BY MITARBEITER_ID) T "
                             "ON T.MITARBEITER_ID = M.MITARBEITER_ID")
                  .arg(m_table),
              {from, to});
    // from and to are bound before day and day because the fragments are added in the order of the
    // SQL text.
    query.Add(absenceOfDay(kind), {day, day});
    query.Add(QStringLiteral("WHERE") + QLatin1Char(' ') + kListed);
    query.Run(m_connection, [&](const QSqlQuery &q) {
        TodayEmployee e;
        e.id = q.value(0).toInt();
        e.nachname = q.value(1).toString();
        e.vorname = q.value(2).toString();
        e.abteilung = q.value(3).toString();
        e.lastMeasured = dateTimeOf(q.value(4));
        e.lastVerdict = dateTimeOf(q.value(5));
        e.verdicts = q.value(6).toInt();
        e.failed = q.value(7).toInt();
        e.abwesend = q.value(8).toString();
        e.abwesendBis = dateOf(q.value(9));
        employees << e;
        return true;
    });
    return employees;
}

namespace {

// FROM and WHERE of the log for a filter. The employee tables are joined only when the
// filter needs them, so the plain period count runs on the time index alone.
void addLogSource(ReadQuery &query, const QString &table, const LogFilter &f, bool withNames)
{
    // The person tables are joined only for names, a department filter or a name filter.
    const bool join = withNames || !f.abteilung.isEmpty() || !f.name.isEmpty();
    query.Add(QStringLiteral("FROM %1 E").arg(table));
    if (join)
        query.Add(kVerdictPersonJoins);
    // The period runs from von 00:00 up to, but not including, the midnight after bis.
    query.Add(QStringLiteral("WHERE E.ZEITSTEMPEL >= ? AND E.ZEITSTEMPEL < ?"), {startOf(f.von), startOf(f.bis.addDays(1))});
    if (!f.abteilung.isEmpty())
        query.Add(QStringLiteral("AND A.ABTEILUNG = ?"), {f.abteilung});
    if (f.mitarbeiterId > 0)
        query.Add(QStringLiteral("AND E.MITARBEITER_ID = ?"), {f.mitarbeiterId});
    if (!f.name.isEmpty())
        query.Add(QStringLiteral("AND (E.NAME %1 OR K.NACHNAME %1 OR K.VORNAME %1)").arg(kLike),
                  {like(f.name), like(f.name), like(f.name)});
    // Any other ergebnis adds no condition on the result.
    if (f.ergebnis == LogFilter::Result::Passed)
        query.Add(QStringLiteral("AND E.MESSWERTE_OK = 'J'"));
    else if (f.ergebnis == LogFilter::Result::Failed)
        query.Add(QStringLiteral("AND E.MESSWERTE_OK <> 'J'"));
}

}  // namespace

LogTotals AuswertungQueries::Totals(const LogFilter &filter)
{
    LogTotals totals;
    ReadQuery query;
    // SUM over no rows is NULL, so COALESCE makes it 0 for an empty filter.
    query.Add(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(E.MESSWERTE_OK = 'J'), 0)"));
    addLogSource(query, m_table, filter, false);
    query.Run(m_connection, [&](const QSqlQuery &q) {
        totals.all = q.value(0).toInt();
        totals.passed = q.value(1).toInt();
        // Returning false stops after the single row of aggregates.
        return false;
    });
    return totals;
}

// With oldestFirst, rows are read upward from the position and then reversed, so callers always
// get them newest first.
QList<LogRow> AuswertungQueries::logRows(const LogFilter &filter, const QString &position, const QVariantList &values, bool oldestFirst,
                                         int count, int offset)
{
    QList<LogRow> rows;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT ") + kLogColumns);
    addLogSource(query, m_table, filter, true);
    if (!position.isEmpty())
        query.Add(position, values);
    // The time index holds the key too, so this order is read straight from it.
    query.Add(oldestFirst ? QStringLiteral("ORDER BY E.ZEITSTEMPEL, E.MESSUNG_ID")
                          : QStringLiteral("ORDER BY E.ZEITSTEMPEL DESC, E.MESSUNG_ID DESC"));
    // An offset of 0 leaves out OFFSET and adds only LIMIT.
    if (offset > 0)
        query.Add(QStringLiteral("LIMIT ? OFFSET ?"), {count, offset});
    else
        query.Add(QStringLiteral("LIMIT ?"), {count});
    query.Run(m_connection, [&](const QSqlQuery &q) {
        rows << logRow(q);
        return true;
    });
    if (oldestFirst)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

QList<LogRow> AuswertungQueries::LogPage(const LogFilter &filter, int offset, int count)
{
    return logRows(filter, QString(), {}, false, count, offset);
}

QList<LogRow> AuswertungQueries::LogAfter(const LogFilter &filter, const LogPosition &after, int count)
{
    // Keeps rows strictly older than the position in (time, id) order. After (10:00, 57), it keeps
    // any row before 10:00, and rows at 10:00 only with an id below 57.
    return logRows(filter, QStringLiteral("AND E.ZEITSTEMPEL <= ? AND (E.ZEITSTEMPEL < ? OR E.MESSUNG_ID < ?)"),
                   {after.zeit, after.zeit, after.id}, false, count);
}

QList<LogRow> AuswertungQueries::LogBefore(const LogFilter &filter, const LogPosition &before, int count)
{
    // Keeps the count rows just newer than the position. They are read oldest first so that the
    // nearest ones fall within the LIMIT.
    return logRows(filter, QStringLiteral("AND E.ZEITSTEMPEL >= ? AND (E.ZEITSTEMPEL > ? OR E.MESSUNG_ID > ?)"),
                   {before.zeit, before.zeit, before.id}, true, count);
}

QList<LogRow> AuswertungQueries::LogOldest(const LogFilter &filter, int count)
{
    // Without a position, reading oldest first gives the last page of the log.
    return logRows(filter, QString(), {}, true, count);
}

void AuswertungQueries::LogAll(const LogFilter &filter, const std::function<bool(const LogRow &)> &row)
{
    std::optional<LogPosition> after;
    for (;;) {
        // The first chunk comes by offset 0, each later one by the position of the previous
        // chunk's last row. Ties in time are split by id, so no row is read twice.
        const QList<LogRow> chunk = after ? LogAfter(filter, *after, ChunkRows) : LogPage(filter, 0, ChunkRows);
        for (const LogRow &r : chunk)
            if (!row(r))
                return;
        // A full chunk leads to one more read, which may return no rows.
        if (chunk.size() < ChunkRows)
            return;
        after = LogPosition{chunk.last().zeit, chunk.last().messungId};
    }
}

QList<EmployeeInfo> AuswertungQueries::FindEmployees(const QString &text, const QString &abteilung, int limit)
{
    QList<EmployeeInfo> employees;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT ") + kEmployeeColumns + QStringLiteral(" FROM MITARBEITER M"));
    query.Add(kEmployeeJoins);
    // There is no kListed condition here, so inactive employees are found as well, only sorted
    // after the listed ones.
    query.Add(QStringLiteral("WHERE M.MITARBEITER_ID > 1"));
    // The two CONCAT terms let "Anna Schmidt" and "Schmidt Anna" match in either order.
    if (!text.isEmpty())
        query.Add(QStringLiteral("AND (K.NACHNAME %1 OR K.VORNAME %1 OR M.PERSONALNUMMER %1 "
                                 "OR CONCAT(K.VORNAME, ' ', K.NACHNAME) %1 OR CONCAT(K.NACHNAME, ' ', K.VORNAME) %1)")
                      .arg(kLike),
                  {like(text), like(text), like(text), like(text), like(text)});
    if (!abteilung.isEmpty())
        query.Add(QStringLiteral("AND A.ABTEILUNG = ?"), {abteilung});
    query.Add(QStringLiteral("ORDER BY GELISTET DESC, K.NACHNAME, K.VORNAME, M.MITARBEITER_ID LIMIT ?"), {limit});
    query.Run(m_connection, [&](const QSqlQuery &q) {
        employees << employeeInfo(q);
        return true;
    });
    return employees;
}

std::optional<EmployeeInfo> AuswertungQueries::Employee(int id)
{
    std::optional<EmployeeInfo> employee;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT ") + kEmployeeColumns + QStringLiteral(" FROM MITARBEITER M"));
    query.Add(kEmployeeJoins);
    query.Add(QStringLiteral("WHERE M.MITARBEITER_ID = ?"), {id});
    query.Run(m_connection, [&](const QSqlQuery &q) {
        employee = employeeInfo(q);
        // Only the first row is taken. When no row matches, the optional stays empty.
        return false;
    });
    return employee;
}

QList<LogRow> AuswertungQueries::History(int id, const QDate &von, const QDate &bis, int limit)
{
    QList<LogRow> rows;
    LogFilter filter;
    filter.von = von;
    filter.bis = bis;
    filter.mitarbeiterId = id;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT ") + kLogColumns);
    addLogSource(query, m_table, filter, true);
    // Sorted oldest first, so limit keeps the earliest rows of the period.
    query.Add(QStringLiteral("ORDER BY E.ZEITSTEMPEL, E.MESSUNG_ID LIMIT ?"), {limit});
    query.Run(m_connection, [&](const QSqlQuery &q) {
        rows << logRow(q);
        return true;
    });
    return rows;
}

QList<VerdictGroup> AuswertungQueries::VerdictsByDay(const QDate &von, const QDate &bis, const QString &abteilung)
{
    QList<VerdictGroup> groups;
    ReadQuery query;
    // The third column is the comparison's 0 or 1. A verdict without a person counts under its
    // stored ABTEILUNG_ID. A verdict with no department groups under NULL, which is read as an
    // empty name.
    query.Add(QStringLiteral("SELECT DATE(E.ZEITSTEMPEL) AS TAG, A.ABTEILUNG, E.MESSWERTE_OK = 'J', E.FEHLERCODE, COUNT(*) "
                             "FROM %1 E LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = E.MITARBEITER_ID AND E.MITARBEITER_ID <> 0 "
                             "LEFT JOIN VORGABEN_ABTEILUNG A ON A.ABTEILUNG_ID = COALESCE(E.ABTEILUNG_ID, M.ABTEILUNG_ID) "
                             "WHERE E.ZEITSTEMPEL >= ? AND E.ZEITSTEMPEL < ?")
                  .arg(m_table),
              {startOf(von), startOf(bis.addDays(1))});
    if (!abteilung.isEmpty())
        query.Add(QStringLiteral("AND A.ABTEILUNG = ?"), {abteilung});
    // Each group is one day, department, result and error code, with its count.
    query.Add(QStringLiteral("GROUP BY TAG, A.ABTEILUNG, E.MESSWERTE_OK = 'J', E.FEHLERCODE"));
    query.Run(m_connection, [&](const QSqlQuery &q) {
        VerdictGroup g;
        g.day = q.value(0).toDate();
        g.abteilung = q.value(1).toString();
        g.passed = q.value(2).toInt() != 0;
        g.fehlercode = q.value(3).toString();
        g.count = q.value(4).toInt();
        groups << g;
        return true;
    });
    return groups;
}

QList<EmployeeInfo> AuswertungQueries::WithoutPassSince(const QDateTime &since, const QString &abteilung, const QDate &today,
                                                        AbsenceKind kind)
{
    QList<EmployeeInfo> employees;
    ReadQuery query;
    // AB.ART and AB.BIS are columns 7 and 8, after the seven employee columns that employeeInfo
    // reads.
    query.Add(QStringLiteral("SELECT ") + kEmployeeColumns + QStringLiteral(", AB.ART, AB.BIS FROM MITARBEITER M"));
    query.Add(kEmployeeJoins);
    query.Add(absenceOfDay(kind), {today, today});
    query.Add(QStringLiteral("WHERE ") + kListed);
    // An employee never measured (NULL) counts as having no pass.
    query.Add(QStringLiteral("AND (M.DATUM_ESD_MESSUNG IS NULL OR M.DATUM_ESD_MESSUNG < ?)"), {since});
    if (!abteilung.isEmpty())
        query.Add(QStringLiteral("AND A.ABTEILUNG = ?"), {abteilung});
    query.Add(QStringLiteral("ORDER BY A.ABTEILUNG, M.DATUM_ESD_MESSUNG, K.NACHNAME, K.VORNAME"));
    query.Run(m_connection, [&](const QSqlQuery &q) {
        EmployeeInfo e = employeeInfo(q);
        e.abwesend = q.value(7).toString();
        e.abwesendBis = dateOf(q.value(8));
        employees << e;
        return true;
    });
    return employees;
}

QMap<QString, DepartmentContact> AuswertungQueries::DepartmentContacts()
{
    QMap<QString, DepartmentContact> contacts;
    ReadQuery()
        .Add(QStringLiteral("SELECT A.ABTEILUNG, V.VERANTWORTLICH, V.EMAIL FROM VORGABEN_ABTEILUNG A "
                            "JOIN ABTEILUNG_VERANTWORTUNG V ON V.ABTEILUNG_ID = A.ABTEILUNG_ID "
                            "WHERE A.INAKTIV = 'N' AND A.ABTEILUNG_ID > 1 AND V.EMAIL <> ''"))
        .Run(m_connection, [&](const QSqlQuery &q) {
            // insert replaces any earlier entry, so the map keeps one contact per department name.
            contacts.insert(q.value(0).toString(),
                            DepartmentContact{q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed()});
            return true;
        });
    return contacts;
}
