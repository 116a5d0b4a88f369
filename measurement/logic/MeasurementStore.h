#pragma once
// Writes each verdict of the tester to the database: one row of ESD_MESSWERTE_SCHUHE
// and, for a pass, the employee's DATUM_ESD_MESSUNG, as one transaction.
//
// Every verdict is recorded in the station's journal first (MeasurementJournal.h), on the
// disk before the screen shows it, and written from there in the order of recording.
// Nothing is lost while the server is away, hangs, waits for a lock or loses the answer
// to a COMMIT: failures that a later try can cure leave the entry waiting, and it is
// tried again (ReplayPending, with a growing pause) without limit. Only a refusal that
// stays until somebody mends the cause (the schema or a trigger rejects the data, a grant
// is missing) sets the entry aside for an administrator, so it cannot hold up the
// verdicts after it.
//
// Exactly once: every verdict carries a UUID, written in the same transaction as its row
// into ESD_MESSWERTE_KENNUNG (unique). Before writing, an entry looks for its UUID there
// and writes nothing when it is found. Entries journaled by older versions have no UUID
// and are matched by their values instead.
//
// Several store objects on the same journal file agree; all state lives in the file.

#include "measurement/logic/MeasurementJournal.h"
#include "measurement/logic/MeasurementVerdict.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMyConnection;
class TMyQuery;

enum class StoreOutcome {
    Stored,           // in the database
    RecordedLocally,  // in the journal; written to the database later
    SetAside,         // refused by the database for good; kept for an administrator
    NotRecorded,      // neither database nor journal could take it
};

struct StoreResult {
    StoreOutcome Outcome = StoreOutcome::Stored;
    QString Error;     // why the database (and for NotRecorded the journal) failed
    int Replayed = 0;  // earlier verdicts from the journal written just before this one
};

// What one pass over the journal achieved.
struct WriteRun {
    QStringList Written;   // identities of the verdicts now in the database
    QStringList SetAside;  // identities of the verdicts refused for good
    bool Drained = true;   // false: entries still wait (the server is away or busy)
    QString Error;         // the last failure, for the log and the status line
};

class TMeasurementStore {
public:
    static const QString kInsertStatement;
    static const QString kUpdateStatement;

    // The station passes FDM->MyCon and FDM->quBuchen. Nothing is read or written here.
    TMeasurementStore(TMyConnection *connection, TMyQuery *query, const QString &journalPath = TMeasurementJournal::DefaultPath());
    ~TMeasurementStore();

    // The verdict with its identity and moments, as it is journaled and written.
    static StampedVerdict Stamp(const MeasurementVerdict &verdict);

    // Gives the verdict its identity and moments and puts it into the journal, on the
    // disk when the call returns. Throws EInOutError when the journal cannot be written.
    StampedVerdict Record(const MeasurementVerdict &verdict);
    // A verdict recorded a moment ago by another object on the same journal, not yet
    // tried: its date of last measurement is the newest there is.
    void MarkFresh(const QString &identity) { m_fresh.insert(identity); }
    // Writes one verdict that the journal could not take, straight away. Raises on failure.
    void WriteDirect(const StampedVerdict &stamped);

    // Writes what waits in the journal, in order, each entry exactly once, until the
    // journal is empty or the server stops taking entries. Never throws.
    WriteRun WritePending() noexcept;

    // Record and WritePending for one verdict. When the journal cannot be written, the
    // verdict goes straight to the database. Never throws.
    StoreResult Store(const MeasurementVerdict &verdict) noexcept;

    // The periodic retry: WritePending, unless the pause after a failure still runs.
    // Returns how many entries are now in the database.
    int ReplayPending() noexcept;

    // Entries waiting in the journal, and set aside beside it (0 when unreadable).
    int PendingCount() const noexcept;
    int SetAsideCount() const noexcept;

    // True after a write found no ESD_MESSWERTE_KENNUNG table (a database not yet
    // upgraded): verdicts are then matched by their values, as older versions did.
    bool IdTableMissing() const { return m_idTableMissing; }

    // The German notice under the verdict: empty for Stored.
    static QString Notice(StoreOutcome outcome);

    TMeasurementJournal &Journal() { return m_journal; }

private:
    enum class EntryResult { Written, AlreadyThere };

    EntryResult writeEntry(const StampedVerdict &stamped, bool firstAttempt);
    bool rowAlreadyThere(const StampedVerdict &stamped);
    void insertRowAndDate(const StampedVerdict &stamped, bool firstAttempt);
    void inTransaction(const std::function<void()> &work);
    void rollBack() noexcept;
    void noteFailure();

    TMyConnection *m_connection;
    TMyQuery *m_query;
    std::unique_ptr<TMyQuery> m_idQuery;  // the identity's statements, beside the row's
    TMeasurementJournal m_journal;
    // Identities recorded here a moment ago and not yet tried: written straight away,
    // their date of last measurement is the newest there is.
    QSet<QString> m_fresh;
    bool m_idTableMissing = false;
    int m_failuresInRow = 0;
    qint64 m_nextTryMs = 0;
};
