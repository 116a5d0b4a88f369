#pragma once
// Writes each verdict of the tester to the database: one row of ESD_MESSWERTE_SCHUHE
// and, for a pass, the employee's DATUM_ESD_MESSUNG, as one transaction.
//
// A verdict that cannot be written (server away, link lost, a refused statement) is not
// lost: it goes into the station's journal (MeasurementJournal.h) and is written later,
// in the order of recording and exactly once, by the next Store or ReplayPending that
// reaches the server. Neither call ever throws, so the line handling always completes.
//
// Exactly once: the answer to a COMMIT can be lost although the server committed. A
// replayed entry therefore first looks for its own row (same time stamp, employee, name,
// values, code and flag) and writes nothing when it is there. Time stamps are taken to
// the whole second, as the column holds them, so that this look finds the row again.
//
// Several store objects on the same journal file agree; all state lives in the file.

#include "measurement/MeasurementJournal.h"
#include "measurement/MeasurementVerdict.h"

#include <QString>
#include <functional>

class TMyConnection;
class TMyQuery;

enum class StoreOutcome {
    Stored,           // in the database
    RecordedLocally,  // in the journal; written to the database later
    NotRecorded,      // neither database nor journal could take it
};

struct StoreResult {
    StoreOutcome Outcome = StoreOutcome::Stored;
    QString Fehler;        // why the database (and for NotRecorded the journal) failed
    int Nachgetragen = 0;  // earlier verdicts from the journal written just before this one
};

class TMeasurementStore {
public:
    static const QString kInsertStatement;
    static const QString kUpdateStatement;
    // A server that answers and refuses an entry this often sets it aside, so that it
    // does not hold up the verdicts after it for ever.
    static constexpr int kRefusalsBeforeSettingAside = 3;

    // The station passes FDM->MyCon and FDM->quBuchen. Nothing is read or written here.
    TMeasurementStore(TMyConnection *connection, TMyQuery *query,
                      const QString &journalPath = TMeasurementJournal::DefaultPath());

    // Writes earlier journal entries first (order), then this verdict; on failure keeps
    // it in the journal, on the disk before the call returns.
    StoreResult Store(const MeasurementVerdict &verdict) noexcept;

    // Writes pending journal entries while the server takes them; returns how many are
    // now in the database. With an empty journal it only looks at the file's size.
    int ReplayPending() noexcept;

    // Entries still waiting in the journal (0 when it cannot be read).
    int PendingCount() const noexcept;

    // The German notice under the verdict: empty for Stored.
    static QString Notice(StoreOutcome outcome);

    TMeasurementJournal &Journal() { return m_journal; }

private:
    struct ReplayRun {
        int Written = 0;
        bool Drained = true;  // false: entries are still waiting for the server
        QString Fehler;
    };

    ReplayRun replay();
    void writeNow(StampedVerdict &stamped);
    void writeReplayed(const StampedVerdict &stamped);
    void insertRow(const StampedVerdict &stamped);
    void insertRowAndDate(const StampedVerdict &stamped, const QString &dateStatement);
    void inTransaction(const std::function<void()> &work);
    void rollBack() noexcept;

    TMyConnection *m_connection;
    TMyQuery *m_query;
    TMeasurementJournal m_journal;
};
