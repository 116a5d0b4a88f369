#include "measurement/logic/MeasurementStore.h"

#include "db/FailureKind.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/TextForColumn.h"
#include "db/Transaction.h"
#include "db/YesNo.h"
#include "employees/ValidityRule.h"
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

// The date of last measurement follows the newest pass: a verdict that waited in the
// journal, or one stamped by a clock that was put back a little, never moves a later date
// back. Only a date further in the future than the colour rule accepts (it turns no frame
// green) gives way to the pass, so an employee whose date lies in the future turns green.
const QString kDateGuard =
    QStringLiteral("AND (DATUM_ESD_MESSUNG IS NULL OR DATUM_ESD_MESSUNG < :Zeitstempel OR DATUM_ESD_MESSUNG > :Spaetestens)");

const QString kMeasurementTable = QStringLiteral("ESD_MESSWERTE_SCHUHE");
const QString kNameColumn = QStringLiteral("NAME");

constexpr int kNoSuchTable = 1146;
constexpr int kDuplicateEntry = 1062;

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
    query.ParamByName(QStringLiteral("MESSWERTE_OK")).SetAsString(YesNo(v.Measurement.bMesswert_OK));
}

void bindDate(TMyQuery &query, const StampedVerdict &stamped)
{
    query.ParamByName(QStringLiteral("ZEITSTEMPEL")).SetAsDateTime(stamped.DatumEsdMessung);
    query.ParamByName(QStringLiteral("MITARBEITER_ID")).SetAsString(stamped.Verdict.Mitarbeiter_ID);
    query.ParamByName(QStringLiteral("SPAETESTENS")).SetAsDateTime(now().addSecs(ValidityRule::ClockAheadSeconds));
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
            return tr(
                "Die Messung wurde lokal gespeichert und wird nachgetragen, sobald die Datenbank wieder "
                "erreichbar ist.");
        case StoreOutcome::HeldInMemory:
            return tr(
                "Die Messung konnte noch nicht gespeichert werden; die Station versucht es weiter. Bitte die "
                "Station nicht ausschalten und den Fehler melden.");
        case StoreOutcome::SetAside:
            return tr(
                "Die Datenbank hat die Messung abgelehnt. Sie wurde für einen Administrator aufbewahrt; "
                "bitte melden Sie den Fehler.");
        case StoreOutcome::NotRecorded:
            return tr(
                "Die Messung konnte nicht gespeichert werden. Bitte wiederholen Sie die Messung und "
                "melden Sie den Fehler.");
    }
    return QString();
}

// ---------------------------------------------------------------- one entry

void TMeasurementStore::inTransaction(const std::function<void()> &work)
{
    TTransaction transaction(*m_connection);
    work();
    try {
        transaction.Commit();
    } catch (const EMyError &e) {
        // The COMMIT went out and its answer did not come back: it may have gone through.
        if (!m_connection->Connected())
            throw EOutcomeUnknown(e.Message(), e.ErrorCode());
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

void TMeasurementStore::insertRowAndDate(const StampedVerdict &stamped)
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
        m_query->SQL.SetText(kUpdateStatement + kDateGuard);
        bindDate(*m_query, stamped);
        m_query->ExecSQL();
    }
}

// A database whose tables are still latin1 (until schwellwacht-datenbank upgrade converts
// them) cannot hold every name a guest types: the verdict is stored with the name's
// characters mapped to what the column holds rather than refused. The journal keeps the
// name as typed.
StampedVerdict TMeasurementStore::withNameTheColumnHolds(const StampedVerdict &stamped, const EMyError &refusal)
{
    StampedVerdict fitted = stamped;
    fitted.Verdict.Name = TextForColumn::Fit(stamped.Verdict.Name, TextForColumn::CharsetOf(*m_connection, kMeasurementTable, kNameColumn));
    if (fitted.Verdict.Name == stamped.Verdict.Name)
        throw refusal;  // not the name: the refusal stays
    return fitted;
}

TMeasurementStore::EntryResult TMeasurementStore::writeEntry(const StampedVerdict &stamped)
{
    EntryResult result = EntryResult::Written;
    try {
        inTransaction([&] {
            if (rowAlreadyThere(stamped))
                result = EntryResult::AlreadyThere;
            else
                insertRowAndDate(stamped);
        });
    } catch (const EOutcomeUnknown &) {
        throw;
    } catch (const EMyError &e) {
        if (e.ErrorCode() == TextForColumn::kCannotHold || e.ErrorCode() == TextForColumn::kCannotCompare)
            return writeEntry(withNameTheColumnHolds(stamped, e));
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
    writeEntry(stamped);
}

bool TMeasurementStore::RefusedForGood(const std::exception &e) const
{
    return refusedForGood(e, *m_connection);
}

WriteRun TMeasurementStore::WritePending(const TCancellation &job) noexcept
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
            // Given up: whoever took this run's place writes what is left.
            if (job.IsCanceled()) {
                run.Drained = false;
                run.Canceled = true;
                return run;
            }
            try {
                writeEntry(entry.Stamped);
            } catch (const std::exception &e) {
                run.Error = describe(e);
                if (dynamic_cast<const EOutcomeUnknown *>(&e))
                    m_journal.MarkUnknown({entry.Key}, job);
                if (!refusedForGood(e, *m_connection)) {
                    run.Drained = false;
                    return run;
                }
                if (m_journal.SetAside(entry, run.Error, job))
                    run.SetAside << entry.Key;
                continue;
            }
            if (!m_journal.MarkDone(entry.Key, job)) {
                run.Drained = false;
                run.Canceled = true;
                return run;
            }
            run.Written << entry.Key;
        }
        m_journal.CompactIfDone(job);
    } catch (const std::exception &e) {
        // The journal itself failed; it keeps its entries and the next run tries again.
        run.Drained = false;
        run.Error = describe(e);
    } catch (...) {
        run.Drained = false;
    }
    return run;
}
