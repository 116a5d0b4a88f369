#pragma once
// The retention run: what the periods of AUFBEWAHRUNG (RetentionSettings) say is due is
// anonymised or removed, in this order:
//
//   1. people who left (INAKTIV "J") longer ago than their period: name, login, personnel
//      number, password, photo and contact details cleared, their absences and the file
//      their photo came from deleted, the old values of their change protocol cleared (the
//      events stay), one protocol row "anonymisiert"; all their verdicts lose the person;
//   2. verdicts older than their period lose the person (MITARBEITER_ID 0, empty NAME)
//      and keep time, department (ABTEILUNG_ID: the person's department now, so every
//      figure of their month stays), result, readings and failure code;
//   3. the names guests typed, in verdicts older than their period;
//   4. the stations' history, the checks of the testers (with their readings) and the
//      access log, each after its own period;
//   5. the door's openings on a valid pass (ESD_TUER_PROTOKOLL) as the verdicts: those of
//      the leavers of step 1 and those older than the verdicts' period lose the person.
//
// A run may stop anywhere and the next one goes on: every step takes only what is still
// due, so a second run changes nothing. Work on many rows goes in short transactions of
// ChunkRows rows each, in READ COMMITTED, so a station's statement never waits behind more
// than one of them; the rows a station writes (new verdicts, its own state) are never
// locked. A probe counts the same rows with the same conditions and changes nothing.

#include "db/RetentionSettings.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

class TMyConnection;

// What one step changed (or, probing, would change) in one table.
struct RetentionCount {
    QString table;  // "ESD_MESSWERTE_SCHUHE"
    QString what;   // German: "Urteile ohne Bezug zur Person"
    qint64 rows = 0;
    bool operator==(const RetentionCount &) const = default;
};

class Retention {
public:
    static constexpr int DefaultChunkRows = 1000;
    static constexpr int DefaultPauseMs = 10;

    // today: the day the periods count back from. who: what the change protocol names.
    Retention(TMyConnection &connection, RetentionSettings settings, const QDate &today, QString who = QStringLiteral("Aufbewahrung"));

    // Rows per transaction of the chunked steps, and the pause after each chunk that gives
    // the server's log and disk to the stations for a moment.
    int ChunkRows = DefaultChunkRows;
    int PauseMs = DefaultPauseMs;
    // Called with a German line of progress (a step begun, a count).
    std::function<void(const QString &)> Report;

    // Changes what is due; returns the counts in step order. Throws Exception (with the
    // German reason: a right missing, the server away); what was done until then stays
    // done and the next run goes on.
    QList<RetentionCount> Run();
    // Counts what Run() would change now, changing nothing.
    QList<RetentionCount> Probe();

    // The session the run needs (READ COMMITTED: no gap locks in front of a station's insert).
    static void PrepareSession(TMyConnection &connection);

private:
    QList<RetentionCount> work(bool probe);

    TMyConnection &m_connection;
    RetentionSettings m_settings;
    QDate m_today;
    QString m_who;
};

// "ESD_MESSWERTE_SCHUHE: 400000 Urteile ohne Bezug zur Person" for the tool's output.
QString DescribeCount(const RetentionCount &count, bool probe);
