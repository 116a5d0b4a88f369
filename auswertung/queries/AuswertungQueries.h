#pragma once
// Every statement of the web overview, beside each other. All of them only read; every
// value from a request is bound. Employees are "listed" by the kiosk grid's own rule:
// active, takes the ESD test, id above 1, in a department the kiosk offers (matched by
// the department's name, as the grid does).

#include "auswertung/queries/LogFilter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TMyConnection;

// Who answers for a department (master data), as the morning summary addresses it.
struct DepartmentContact {
    QString abteilung;
    QString verantwortlich;
    QString email;
};

// Whether the kind of an absence is read at all. "krank" is health data: only those who
// manage absences (role Verwalter) see it; everyone else sees "abwesend" and the last day.
enum class AbsenceKind { Hidden, Shown };

struct TodayEmployee {
    int id = 0;
    QString nachname;
    QString vorname;
    QString abteilung;
    QDateTime lastMeasured;  // last passed test; invalid when never
    QDateTime lastVerdict;   // newest verdict of the day (or shift); invalid when none
    int verdicts = 0;        // verdicts of the day (or shift)
    int failed = 0;          // failed verdicts of the day (or shift)
    QString abwesend;        // kind of the absence that covers the day (the shift's); empty when present or hidden
    QDate abwesendBis;       // its last day; invalid when present
    bool Absent() const { return abwesendBis.isValid(); }
};

struct LogRow {
    qint64 messungId = 0;
    QDateTime zeit;
    int mitarbeiterId = 0;
    QString name;  // as stored with the verdict (a guest's typed name)
    QString nachname;
    QString vorname;
    QString abteilung;
    QString schuhL;
    QString schuhR;
    QString armband;
    QString fehlercode;
    bool passed = false;
};

struct LogTotals {
    int all = 0;
    int passed = 0;
    int failed() const { return all - passed; }
};

struct EmployeeInfo {
    int id = 0;
    QString nachname;
    QString vorname;
    QString abteilung;
    QString personalnummer;
    QDateTime lastMeasured;
    bool listed = false;  // shown on the kiosk grid
    QString abwesend;     // kind of the absence that covers today (WithoutPassSince only); empty when hidden
    QDate abwesendBis;    // its last day; invalid when present
    bool Absent() const { return abwesendBis.isValid(); }
};

// Verdicts of one day and department with one code text and result.
struct VerdictGroup {
    QDate day;
    QString abteilung;
    bool passed = false;
    QString fehlercode;
    int count = 0;
};

class AuswertungQueries {
public:
    static constexpr auto MeasurementTable = "ESD_MESSWERTE_SCHUHE";

    // The measurement table can be another one with the same columns (the benchmark
    // compares a copy without indexes); it is never taken from a request.
    explicit AuswertungQueries(TMyConnection &connection, QString measurementTable = QString::fromLatin1(MeasurementTable));

    // Names of the departments the kiosk offers, sorted.
    QStringList Departments();

    QList<TodayEmployee> Today(const QDate &day, AbsenceKind kind);
    // The same with the verdicts of [from, to) (a shift) and the absences that cover day.
    QList<TodayEmployee> Period(const QDateTime &from, const QDateTime &to, const QDate &day, AbsenceKind kind);

    LogTotals Totals(const LogFilter &filter);
    // Rows of the filter, newest first, from the offset: cheap for the first pages only,
    // as the server counts its way to the offset.
    QList<LogRow> LogPage(const LogFilter &filter, int offset, int count);
    // The count rows that follow the position (older ones), newest first: as cheap deep in
    // the log as on its first page, by the time index.
    QList<LogRow> LogAfter(const LogFilter &filter, const LogPosition &after, int count);
    // The count rows just before the position (newer ones), newest first.
    QList<LogRow> LogBefore(const LogFilter &filter, const LogPosition &before, int count);
    // The count oldest rows, newest first (the last page).
    QList<LogRow> LogOldest(const LogFilter &filter, int count);
    // All rows of the filter, newest first, fetched in chunks so memory stays flat
    // whatever their number; row() returns false to stop.
    void LogAll(const LogFilter &filter, const std::function<bool(const LogRow &)> &row);

    QList<EmployeeInfo> FindEmployees(const QString &text, const QString &abteilung, int limit);
    std::optional<EmployeeInfo> Employee(int id);
    // The employee's verdicts of the period, oldest first (at most limit).
    QList<LogRow> History(int id, const QDate &von, const QDate &bis, int limit);

    QList<VerdictGroup> VerdictsByDay(const QDate &von, const QDate &bis, const QString &abteilung);
    // Listed employees whose last pass is before the moment (or who never passed), with the
    // absence that covers `today`, if any.
    QList<EmployeeInfo> WithoutPassSince(const QDateTime &since, const QString &abteilung, const QDate &today, AbsenceKind kind);

    // The offered departments that name a responsible person's e-mail address, by name.
    QMap<QString, DepartmentContact> DepartmentContacts();

    TMyConnection &Connection() { return m_connection; }

    // Rows per statement of LogAll.
    static constexpr int ChunkRows = 2000;

private:
    QList<LogRow> logRows(const LogFilter &filter, const QString &position, const QVariantList &values, bool oldestFirst, int count,
                          int offset = 0);

    TMyConnection &m_connection;
    QString m_table;
};
