/*
 * Writes each verdict to the database through the shared connection and query, with the journal as
 * the fallback. Store first calls replay, which reads the pending journal entries in their order
 * and writes each in its own transaction through writeReplayed (look for the row, then insert it
 * and the date); each entry is then marked done, refused or set aside. Only when the journal has
 * drained does writeNow write the new verdict; when the journal is still waiting, or the write
 * fails, the verdict is appended to the journal instead. Every statement runs on the one m_query,
 * so each step sets the SQL text before binding.
 */
#include "measurement/MeasurementStore.h"

#include <functional>

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <exception>

// bindRowValues fills these named parameters, and kRowExistsStatement compares the same columns,
// so a replay finds a row by exactly the values it was inserted with.
const QString TMeasurementStore::kInsertStatement = QStringLiteral(
    "INSERT INTO ESD_MESSWERTE_SCHUHE SET ZEITSTEMPEL      = :Zeitstempel,     MITARBEITER_ID   = :Mitarbeiter_ID,  NAME             = :Name,            MESSWERT_SCHUH_L = :Messwert1,       MESSWERT_SCHUH_R = :Messwert2,       MESSWERT_ARMBAND = :Messwert3,       FEHLERCODE       = :Fehlercode,      MESSWERTE_OK     = :Messwerte_OK     ");
// Used only for a live verdict; a replayed entry uses kUpdateIfNewerStatement instead.
const QString TMeasurementStore::kUpdateStatement = QStringLiteral(
    "UPDATE MITARBEITER SET                  DATUM_ESD_MESSUNG     = :Zeitstempel    WHERE MITARBEITER_ID  = :Mitarbeiter_ID ");

namespace {

// A replayed entry looks for its own row first: its commit may have gone through
// although the station never heard the answer.
const QString kRowExistsStatement = QStringLiteral(
    "SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE ZEITSTEMPEL = :Zeitstempel AND MITARBEITER_ID = :Mitarbeiter_ID "
    "AND NAME = :Name AND MESSWERT_SCHUH_L = :Messwert1 AND MESSWERT_SCHUH_R = :Messwert2 "
    "AND MESSWERT_ARMBAND = :Messwert3 AND FEHLERCODE = :Fehlercode AND MESSWERTE_OK = :Messwerte_OK");

// A late entry must not move the date of a later measurement back.
const QString kUpdateIfNewerStatement = QStringLiteral(
    "UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = :Zeitstempel WHERE MITARBEITER_ID = :Mitarbeiter_ID "
    "AND (DATUM_ESD_MESSUNG IS NULL OR DATUM_ESD_MESSUNG < :Zeitstempel)");

// Now, to the whole second: the column keeps seconds, and a replay must find the row by
// exactly the value that was sent (servers differ in rounding or cutting the rest).
QDateTime now()
{
    const QDateTime moment = Clock::Now().toLocalTime();
    // Subtracts the milliseconds, so 10:15:42.731 becomes 10:15:42.000.
    return moment.addMSecs(-moment.time().msec());
}

QString describe(const std::exception &e)
{
    // The station's own exceptions are described by DescribeException; any other exception gives
    // its what() text, decoded with the local 8-bit codec.
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

// Shared by the insert and the existence check, so both see identical values for the same stamped
// verdict.
void bindRowValues(TMyQuery &query, const StampedVerdict &stamped)
{
    const MeasurementVerdict &v = stamped.Verdict;
    query.ParamByName(QStringLiteral("ZEITSTEMPEL")).SetAsDateTime(stamped.Zeitstempel);
    query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(v.Mitarbeiter_ID);
    query.ParamByName(QStringLiteral("NAME")).SetAsString(v.Name);
    query.ParamByName(QStringLiteral("MESSWERT1")).SetAsString(v.Werte.sWert_Schuh_L);
    query.ParamByName(QStringLiteral("MESSWERT2")).SetAsString(v.Werte.sWert_Schuh_R);
    query.ParamByName(QStringLiteral("MESSWERT3")).SetAsString(v.Werte.sWert_Armband);
    query.ParamByName(QStringLiteral("FEHLERCODE")).SetAsString(v.Werte.sMessung_Fehlercode);
    query.ParamByName(QStringLiteral("MESSWERTE_OK")).SetAsString(MesswerteOkFlag(v.Werte));
}

void bindDate(TMyQuery &query, const StampedVerdict &stamped)
{
    // The employee's date takes DatumEsdMessung, not the row's Zeitstempel; the two are read at
    // different moments.
    query.ParamByName(QStringLiteral("ZEITSTEMPEL")).SetAsDateTime(stamped.DatumEsdMessung);
    query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(stamped.Verdict.Mitarbeiter_ID);
}

}  // namespace

TMeasurementStore::TMeasurementStore(TMyConnection *connection, TMyQuery *query, const QString &journalPath)
    : m_connection(connection), m_query(query), m_journal(journalPath)
{
}

QString TMeasurementStore::Notice(StoreOutcome outcome)
{
    switch (outcome) {
    case StoreOutcome::Stored:
        return QString();
    case StoreOutcome::RecordedLocally:
        return QStringLiteral("Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder "
                              "erreichbar ist.");
    case StoreOutcome::NotRecorded:
        return QStringLiteral("Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und "
                              "melden Sie den Fehler.");
    }
    return QString();
}

void TMeasurementStore::insertRow(const StampedVerdict &stamped)
{
    m_query->SQL.SetText(kInsertStatement);
    bindRowValues(*m_query, stamped);
    m_query->ExecSQL();
}

void TMeasurementStore::rollBack() noexcept
{
    try {
        m_connection->Rollback();
    } catch (...) {
        // The server must not keep a half-written transaction: dropping the link ends it.
        try {
            m_connection->Close();
        } catch (...) {
        }
    }
}

void TMeasurementStore::inTransaction(const std::function<void()> &work)
{
    // Commit is reached only when work returns. Any exception from work or from Commit rolls back
    // and is then rethrown unchanged, so the caller sees the original failure.
    m_connection->StartTransaction();
    try {
        work();
        m_connection->Commit();
    } catch (...) {
        rollBack();
        throw;
    }
}

void TMeasurementStore::insertRowAndDate(const StampedVerdict &stamped, const QString &dateStatement)
{
    insertRow(stamped);
    // Only a pass moves the employee's date; a failed verdict writes the row alone.
    if (stamped.Verdict.Werte.bMesswert_OK) {
        m_query->SQL.SetText(dateStatement);
        bindDate(*m_query, stamped);
        m_query->ExecSQL();
    }
}

void TMeasurementStore::writeNow(StampedVerdict &stamped)
{
    if (stamped.Verdict.Werte.bMesswert_OK)
        stamped.DatumEsdMessung = now();  // read again, a moment after the row's
    // The row and the date commit together or not at all.
    inTransaction([&] { insertRowAndDate(stamped, kUpdateStatement); });
}

void TMeasurementStore::writeReplayed(const StampedVerdict &stamped)
{
    inTransaction([&] {
        m_query->SQL.SetText(kRowExistsStatement);
        bindRowValues(*m_query, stamped);
        // Open runs the COUNT. Close follows before the same m_query is reused for the insert.
        m_query->Open();
        const bool alreadyThere = m_query->Fields(0).AsInteger() > 0;
        m_query->Close();
        // The check and the insert share one transaction, so a replay that finds nothing writes
        // the row and the date as one unit.
        if (!alreadyThere)
            insertRowAndDate(stamped, kUpdateIfNewerStatement);
    });
}

TMeasurementStore::ReplayRun TMeasurementStore::replay()
{
    ReplayRun run;
    // With an empty journal nothing is read, and Drained stays true, so Store writes the new
    // verdict directly.
    if (m_journal.IsEmpty())
        return run;
    const TMeasurementJournal::Contents contents = m_journal.Read();
    for (const TMeasurementJournal::Entry &entry : contents.Pending) {
        // A transaction already open on the shared connection stops the run with Drained false.
        // The entry stays pending, and Store journals the new verdict behind it.
        if (m_connection->InTransaction()) {
            run.Drained = false;
            run.Fehler = QStringLiteral("Es ist bereits eine Transaktion aktiv.");
            return run;
        }
        try {
            writeReplayed(entry.Stamped);
        } catch (const std::exception &e) {
            run.Fehler = describe(e);
            // A server that is away will take the entry later; one that answered and
            // refused it may refuse it for ever.
            if (!m_connection->Connected()) {
                run.Drained = false;
                return run;
            }
            m_journal.MarkRefused(entry.Id, run.Fehler);
            // The count read before this run, plus the refusal just marked. With Refusals 0 or 1
            // the total is 1 or 2, below 3, so the run stops; with 2 the total reaches 3 and the
            // entry is set aside.
            if (contents.Refusals.value(entry.Id) + 1 < kRefusalsBeforeSettingAside) {
                run.Drained = false;
                return run;
            }
            m_journal.SetAside(entry, run.Fehler);
            // A set-aside entry no longer holds up the later ones; run.Fehler keeps its reason.
            continue;
        }
        // Marked after the commit. If MarkDone throws, the row is in the database while the entry
        // stays pending; the next replay finds that row and writes nothing new.
        m_journal.MarkDone(entry.Id);
        ++run.Written;
    }
    // Reached only when no entry stopped the run; its result is not used.
    m_journal.CompactIfDone();
    return run;
}

int TMeasurementStore::ReplayPending() noexcept
{
    try {
        return replay().Written;
    } catch (...) {
        return 0;  // the journal keeps its entries; the next call tries again
    }
}

int TMeasurementStore::PendingCount() const noexcept
{
    try {
        // IsEmpty first, so an empty journal is never read; a read error counts as 0.
        return m_journal.IsEmpty() ? 0 : int(m_journal.Read().Pending.size());
    } catch (...) {
        return 0;
    }
}

StoreResult TMeasurementStore::Store(const MeasurementVerdict &verdict) noexcept
{
    StoreResult result;
    StampedVerdict stamped;
    try {
        stamped.Verdict = verdict;
        // Taken before the replay, so the time spent writing older entries does not shift this
        // verdict's stamp.
        stamped.Zeitstempel = now();

        bool waiting = false;
        try {
            const ReplayRun run = replay();
            result.Nachgetragen = run.Written;
            // True when the replay stopped early; the new verdict then goes to the journal.
            waiting = !run.Drained;
            result.Fehler = run.Fehler;
        } catch (...) {
            // The journal itself cannot be used: writing straight to the database beats
            // losing the verdict, even if it overtakes older ones.
        }

        // Earlier verdicts still waiting: this one queues behind them, to keep the order.
        if (!waiting) {
            try {
                writeNow(stamped);
                result.Outcome = StoreOutcome::Stored;
                // A stored verdict reports no error, even when the replay set an entry aside with
                // a reason on its way to draining.
                result.Fehler.clear();
                return result;
            } catch (const std::exception &e) {
                // Falls through to the journal with this reason.
                result.Fehler = describe(e);
            }
        }
        // A pass whose writeNow failed already carries its date from writeNow; a failed verdict,
        // or one that never reached writeNow, gets its date here, so the journaled entry has a
        // valid date for its later update.
        if (!stamped.DatumEsdMessung.isValid())
            stamped.DatumEsdMessung = now();
        // If Append throws, the outer handler reports NotRecorded.
        m_journal.Append(stamped);
        result.Outcome = StoreOutcome::RecordedLocally;
    } catch (const std::exception &e) {
        result.Outcome = StoreOutcome::NotRecorded;
        // Joins the database reason with the journal reason: "link lost" and "disk full" become
        // "link lost\r\ndisk full".
        result.Fehler += (result.Fehler.isEmpty() ? QString() : QStringLiteral("\r\n")) + describe(e);
    } catch (...) {
        // Exceptions outside std::exception leave Fehler as it was.
        result.Outcome = StoreOutcome::NotRecorded;
    }
    return result;
}
