#pragma once
// Writes each verdict of the tester to the database: one row of ESD_MESSWERTE_SCHUHE
// and, for a pass, the employee's DATUM_ESD_MESSUNG, as one transaction.
//
// Every verdict is recorded in the station's journal first (MeasurementJournal.h), on the
// disk before the screen shows it, and written from there in the order of recording by
// the database worker (VerdictWriter.h). Nothing is lost while the server is away, hangs,
// waits for a lock or loses the answer to a COMMIT: failures that a later try can cure
// leave the entry waiting. Only a refusal that stays until somebody mends the cause (the
// schema or a trigger rejects the data, a grant is missing) sets the entry aside for an
// administrator, so it cannot hold up the verdicts after it.
//
// Exactly once: every verdict carries a UUID, written in the same transaction as its row
// into ESD_MESSWERTE_KENNUNG (unique). Before writing, an entry looks for its UUID there
// and writes nothing when it is found. Entries journaled by older versions have no UUID
// and are matched by their values instead.
//
// Several store objects on the same journal file agree; all state lives in the file.

#include "measurement/logic/MeasurementJournal.h"
#include "measurement/logic/MeasurementVerdict.h"
#include "platform/Cancellation.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class TMyConnection;
class TMyQuery;

// What became of a verdict, as the measurement screen tells it.
enum class StoreOutcome {
    Stored,           // in the database
    RecordedLocally,  // in the journal; written to the database later
    HeldInMemory,     // the journal could not take it: kept by the running station and tried again
    SetAside,         // refused by the database for good; kept for an administrator
    NotRecorded,      // neither database, journal nor set-aside file could keep it
};

// A COMMIT whose answer never came: the row may be in the database or not. Only its
// identity, looked up later, tells.
class EOutcomeUnknown : public EMyError {
public:
    using EMyError::EMyError;
    QString ClassName() const override { return QStringLiteral("EMyError"); }
};

// What one pass over the journal achieved.
struct WriteRun {
    QStringList Written;    // keys of the entries now in the database
    QStringList SetAside;   // keys of the entries refused for good
    bool Drained = true;    // false: entries still wait (the server is away or busy)
    bool Canceled = false;  // the run was given up and left the rest to its successor
    QString Error;          // the last failure, for the log and the status line
};

class TMeasurementStore {
    Q_DECLARE_TR_FUNCTIONS(TMeasurementStore)

public:
    static const QString kInsertStatement;
    static const QString kUpdateStatement;

    // The station's database worker passes its own connection and query. Nothing is read
    // or written here.
    TMeasurementStore(TMyConnection *connection, TMyQuery *query, const QString &journalPath = TMeasurementJournal::DefaultPath());
    ~TMeasurementStore();

    // The verdict with its identity and moments, as it is journaled and written.
    static StampedVerdict Stamp(const MeasurementVerdict &verdict);

    // Writes one verdict that the journal could not take, exactly once. Raises on
    // failure; EOutcomeUnknown when the COMMIT's answer was lost.
    void WriteDirect(const StampedVerdict &stamped);
    // True for a failure that stays until somebody mends its cause.
    bool RefusedForGood(const std::exception &e) const;

    // Writes what waits in the journal, in order, each entry exactly once, until the
    // journal is empty, the server stops taking entries or the job is given up. Touches
    // the journal only while the job is not cancelled. Never throws.
    WriteRun WritePending(const TCancellation &job = TCancellation::Never()) noexcept;

    // The German notice under the verdict: empty for Stored.
    static QString Notice(StoreOutcome outcome);

    TMeasurementJournal &Journal() { return m_journal; }

private:
    enum class EntryResult { Written, AlreadyThere };

    EntryResult writeEntry(const StampedVerdict &stamped);
    StampedVerdict withNameTheColumnHolds(const StampedVerdict &stamped, const EMyError &refusal);
    bool rowAlreadyThere(const StampedVerdict &stamped);
    void insertRowAndDate(const StampedVerdict &stamped);
    void inTransaction(const std::function<void()> &work);

    TMyConnection *m_connection;
    TMyQuery *m_query;
    std::unique_ptr<TMyQuery> m_idQuery;  // the identity's statements, beside the row's
    TMeasurementJournal m_journal;
    // A write found no ESD_MESSWERTE_KENNUNG table (a database not yet upgraded):
    // verdicts are then matched by their values, as older versions did.
    bool m_idTableMissing = false;
};
