#include "measurement/logic/MeasurementStore.h"

#include "db/FailureKind.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QUuid>

#include <algorithm>
#include <exception>

const QString TMeasurementStore::kInsertStatement = QStringLiteral(
    "INSERT INTO ESD_MESSWERTE_SCHUHE SET ZEITSTEMPEL      = :Zeitstempel,     MITARBEITER_ID   = :Mitarbeiter_ID,  NAME             = "
    ":Name,            MESSWERT_SCHUH_L = :Messwert1,       MESSWERT_SCHUH_R = :Messwert2,       MESSWERT_ARMBAND = :Messwert3,       "
    "FEHLERCODE       = :Fehlercode,      MESSWERTE_OK     = :Messwerte_OK     ");
const QString TMeasurementStore::kUpdateStatement = QStringLiteral(
    "UPDATE MITARBEITER SET                  DATUM_ESD_MESSUNG     = :Zeitstempel    WHERE MITARBEITER_ID  = :Mitarbeiter_ID ");

namespace {

const QString kIdentityFoundStatement = QStringLiteral("SELECT COUNT(*) FROM ESD_MESSWERTE_KENNUNG WHERE KENNUNG = :Kennung");
const QString kIdentityInsertStatement =
    QStringLiteral("INSERT INTO ESD_MESSWERTE_KENNUNG (MESSUNG_ID, KENNUNG) VALUES (LAST_INSERT_ID(), :Kennung)");

// Entries of older versions carry no identity: their row is recognised by its values.
const QString kRowExistsStatement = QStringLiteral(
    "SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE ZEITSTEMPEL = :Zeitstempel AND MITARBEITER_ID = :Mitarbeiter_ID "
    "AND NAME = :Name AND MESSWERT_SCHUH_L = :Messwert1 AND MESSWERT_SCHUH_R = :Messwert2 "
    "AND MESSWERT_ARMBAND = :Messwert3 AND FEHLERCODE = :Fehlercode AND MESSWERTE_OK = :Messwerte_OK");

// A late entry must not move the date of a later measurement back.
const QString kUpdateIfNewerStatement = QStringLiteral(
    "UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = :Zeitstempel WHERE MITARBEITER_ID = :Mitarbeiter_ID "
    "AND (DATUM_ESD_MESSUNG IS NULL OR DATUM_ESD_MESSUNG < :Zeitstempel)");

constexpr int kNoSuchTable = 1146;
constexpr int kDuplicateEntry = 1062;
// Pauses before the next try after failures in a row: 1, 2, 4, 8, 16, then 30 s.
constexpr qint64 kFirstPauseMs = 1000;
constexpr qint64 kLongestPauseMs = 30000;

// Now, to the whole second, as the column keeps it.
QDateTime now()
{
    const QDateTime moment = Clock::Now().toLocalTime();
    return moment.addMSecs(-moment.time().msec());
}

QString describe(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return DescribeException(*own);
    return QString::fromLocal8Bit(e.what());
}

// A refusal that stays until somebody mends its cause; everything else is worth waiting for.
bool refusedForGood(const std::exception &e, const TMyConnection &connection)
{
    if (const auto *server = dynamic_cast<const EMyError *>(&e))
        return connection.Connected() && KindOfFailure(server->ErrorCode()) == FailureKind::Permanent;
    // The query layer's own complaints (an unknown parameter or field) will not go away.
    return dynamic_cast<const EDatabaseError *>(&e) != nullptr;
}

void bindRowValues(TMyQuery &query, const StampedVerdict &stamped)
{
    const MeasurementVerdict &v = stamped.Verdict;
    query.ParamByName(QStringLiteral("ZEITSTEMPEL")).SetAsDateTime(stamped.Zeitstempel);
    query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(v.Mitarbeiter_ID);
    query.ParamByName(QStringLiteral("NAME")).SetAsString(v.Name);
    query.ParamByName(QStringLiteral("MESSWERT1")).SetAsString(v.Measurement.sWert_Schuh_L);
    query.ParamByName(QStringLiteral("MESSWERT2")).SetAsString(v.Measurement.sWert_Schuh_R);
    query.ParamByName(QStringLiteral("MESSWERT3")).SetAsString(v.Measurement.sWert_Armband);
    query.ParamByName(QStringLiteral("FEHLERCODE")).SetAsString(StoredFehlercode(v.Measurement));
    query.ParamByName(QStringLiteral("MESSWERTE_OK")).SetAsString(MesswerteOkFlag(v.Measurement));
}

void bindDate(TMyQuery &query, const StampedVerdict &stamped)
{
    query.ParamByName(QStringLiteral("ZEITSTEMPEL")).SetAsDateTime(stamped.DatumEsdMessung);
    query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(stamped.Verdict.Mitarbeiter_ID);
}

bool countIsPositive(TMyQuery &query)
{
    query.Open();
    const bool found = query.Fields(0).AsInteger() > 0;
    query.Close();
    return found;
}

}  // namespace

TMeasurementStore::TMeasurementStore(TMyConnection *connection, TMyQuery *query, const QString &journalPath)
    : m_connection(connection), m_query(query), m_idQuery(std::make_unique<TMyQuery>(connection)), m_journal(journalPath)
{
}

TMeasurementStore::~TMeasurementStore() = default;

QString TMeasurementStore::Notice(StoreOutcome outcome)
{
    switch (outcome) {
        case StoreOutcome::Stored:
            return QString();
        case StoreOutcome::RecordedLocally:
            return QStringLiteral(
                "Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder "
                "erreichbar ist.");
        case StoreOutcome::SetAside:
            return QStringLiteral(
                "Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; "
                "bitte melden Sie den Fehler.");
        case StoreOutcome::NotRecorded:
            return QStringLiteral(
                "Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und "
                "melden Sie den Fehler.");
    }
    return QString();
}

// ---------------------------------------------------------------- one entry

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
    m_connection->StartTransaction();
    try {
        work();
        m_connection->Commit();
    } catch (...) {
        rollBack();
        throw;
    }
}

bool TMeasurementStore::rowAlreadyThere(const StampedVerdict &stamped)
{
    if (!stamped.Kennung.isEmpty() && !m_idTableMissing) {
        m_idQuery->SQL.SetText(kIdentityFoundStatement);
        m_idQuery->ParamByName(QStringLiteral("KENNUNG")).SetAsString(stamped.Kennung);
        try {
            return countIsPositive(*m_idQuery);
        } catch (const EMyError &e) {
            if (e.ErrorCode() != kNoSuchTable)
                throw;
            m_idTableMissing = true;  // the failed statement left the transaction as it was
        }
    }
    m_idQuery->SQL.SetText(kRowExistsStatement);
    bindRowValues(*m_idQuery, stamped);
    return countIsPositive(*m_idQuery);
}

void TMeasurementStore::insertRowAndDate(const StampedVerdict &stamped, bool firstAttempt)
{
    m_query->SQL.SetText(kInsertStatement);
    bindRowValues(*m_query, stamped);
    m_query->ExecSQL();
    if (!stamped.Kennung.isEmpty() && !m_idTableMissing) {
        m_idQuery->SQL.SetText(kIdentityInsertStatement);
        m_idQuery->ParamByName(QStringLiteral("KENNUNG")).SetAsString(stamped.Kennung);
        m_idQuery->ExecSQL();
    }
    if (stamped.Verdict.Measurement.bMesswert_OK) {
        // Written right after the verdict, the date is the newest there is; an entry that
        // waited must not move a later measurement's date back.
        m_query->SQL.SetText(firstAttempt ? kUpdateStatement : kUpdateIfNewerStatement);
        bindDate(*m_query, stamped);
        m_query->ExecSQL();
    }
}

TMeasurementStore::EntryResult TMeasurementStore::writeEntry(const StampedVerdict &stamped, bool firstAttempt)
{
    EntryResult result = EntryResult::Written;
    try {
        inTransaction([&] {
            if (rowAlreadyThere(stamped))
                result = EntryResult::AlreadyThere;
            else
                insertRowAndDate(stamped, firstAttempt);
        });
    } catch (const EMyError &e) {
        // Only the identity is unique: a writer that gave up waiting for the server wrote
        // this verdict after all, and its transaction was committed first.
        if (e.ErrorCode() != kDuplicateEntry || stamped.Kennung.isEmpty())
            throw;
        result = EntryResult::AlreadyThere;
    }
    return result;
}

// ---------------------------------------------------------------- the journal's queue

StampedVerdict TMeasurementStore::Stamp(const MeasurementVerdict &verdict)
{
    StampedVerdict stamped;
    stamped.Verdict = verdict;
    stamped.Verdict.Measurement.sMessung_Fehlercode = StoredFehlercode(verdict.Measurement);
    stamped.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
    stamped.Zeitstempel = now();
    stamped.DatumEsdMessung = now();  // read again, a moment after the row's
    return stamped;
}

void TMeasurementStore::WriteDirect(const StampedVerdict &stamped)
{
    writeEntry(stamped, true);
}

StampedVerdict TMeasurementStore::Record(const MeasurementVerdict &verdict)
{
    const StampedVerdict stamped = Stamp(verdict);
    m_journal.Append(stamped);
    m_fresh.insert(stamped.Kennung);
    return stamped;
}

void TMeasurementStore::noteFailure()
{
    m_fresh.clear();  // whatever waits now may meet a later verdict of another station
    ++m_failuresInRow;
    const qint64 pause = std::min(kLongestPauseMs, kFirstPauseMs << std::min(m_failuresInRow - 1, 15));
    m_nextTryMs = Clock::MonotonicMs() + pause;
}

WriteRun TMeasurementStore::WritePending() noexcept
{
    WriteRun run;
    try {
        if (m_journal.IsEmpty())
            return run;
        if (m_connection->InTransaction()) {
            run.Drained = false;
            run.Error = QStringLiteral("Es ist bereits eine Transaktion aktiv.");
            return run;
        }
        for (const TMeasurementJournal::Entry &entry : m_journal.Read().Pending) {
            const QString &identity = entry.Stamped.Kennung;
            const bool firstAttempt = m_fresh.remove(identity);
            try {
                writeEntry(entry.Stamped, firstAttempt);
            } catch (const std::exception &e) {
                run.Error = describe(e);
                if (!refusedForGood(e, *m_connection)) {
                    run.Drained = false;
                    noteFailure();
                    return run;
                }
                m_journal.SetAside(entry, run.Error);
                run.SetAside << identity;
                continue;
            }
            m_journal.MarkDone(entry.Id);
            run.Written << identity;
        }
        m_journal.CompactIfDone();
        m_failuresInRow = 0;
        m_nextTryMs = 0;
    } catch (const std::exception &e) {
        // The journal itself failed; it keeps its entries and the next run tries again.
        run.Drained = false;
        run.Error = describe(e);
        noteFailure();
    } catch (...) {
        run.Drained = false;
        noteFailure();
    }
    return run;
}

int TMeasurementStore::ReplayPending() noexcept
{
    if (Clock::MonotonicMs() < m_nextTryMs)
        return 0;
    return int(WritePending().Written.size());
}

int TMeasurementStore::PendingCount() const noexcept
{
    try {
        return m_journal.IsEmpty() ? 0 : int(m_journal.Read().Pending.size());
    } catch (...) {
        return 0;
    }
}

int TMeasurementStore::SetAsideCount() const noexcept
{
    try {
        return m_journal.SetAsideCount();
    } catch (...) {
        return 0;
    }
}

StoreResult TMeasurementStore::Store(const MeasurementVerdict &verdict) noexcept
{
    StoreResult result;
    StampedVerdict stamped;
    try {
        stamped = Record(verdict);
    } catch (const std::exception &e) {
        // The journal cannot take it: straight to the database beats losing the verdict,
        // even if it overtakes older ones.
        result.Error = describe(e);
        try {
            WriteDirect(Stamp(verdict));
            result.Outcome = StoreOutcome::Stored;
        } catch (const std::exception &direct) {
            result.Outcome = StoreOutcome::NotRecorded;
            result.Error += QStringLiteral("\r\n") + describe(direct);
        } catch (...) {
            result.Outcome = StoreOutcome::NotRecorded;
        }
        return result;
    }

    const WriteRun run = WritePending();
    if (run.Written.contains(stamped.Kennung)) {
        result.Outcome = StoreOutcome::Stored;
        result.Replayed = int(run.Written.size()) - 1;
    } else if (run.SetAside.contains(stamped.Kennung)) {
        result.Outcome = StoreOutcome::SetAside;
        result.Replayed = int(run.Written.size());
        result.Error = run.Error;
    } else {
        result.Outcome = StoreOutcome::RecordedLocally;
        result.Replayed = int(run.Written.size());
        result.Error = run.Error;
    }
    return result;
}
