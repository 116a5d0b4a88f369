/*
 * Applies the retention periods of RetentionSettings to the station database. work runs five steps
 * in a fixed order: anonymising leavers, detaching old verdicts from the person, clearing guest
 * names, deleting old station history, tester checks and access log rows, and detaching door log
 * entries. It fills one RetentionCount per Count entry. Probe takes the same path with counting
 * SELECTs in place of changes. Run changes the data and turns the two access-denied error codes
 * into a message naming the grants command. Sql splits large changes into LIMIT chunks with an
 * optional pause between them, and each step's cutoff comes from KeptFrom(today).
 */
#include "tools/datenbank/Retention.h"

#include "db/MyConnection.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QSqlQuery>

#include <chrono>
#include <thread>

namespace {

constexpr int kTableAccessDenied = 1142;
constexpr int kColumnAccessDenied = 1143;

// A verdict whose person is no longer known carries this number (the kiosk shows nobody
// with it, and the overview joins no person to it).
constexpr int kAnonymous = 0;

// The texts of the counts, in the order the steps make them.
enum Count {
    // These values index the list built by emptyCounts, so their order must match its entries
    // exactly.
    Leavers,
    LeaverContacts,
    LeaverAbsences,
    LeaverPhotoSources,
    LeaverSmallPictures,
    LeaverProtocol,
    LeaverVerdicts,
    OldVerdicts,
    GuestNames,
    StationHistory,
    TesterChecks,
    TesterReadings,
    AccessRows,
    LeaverDoorLog,
    OldDoorLog,
    // Not a count: the number of kinds, checked against 15 at the end of work.
    CountKinds
};

// One table and German text per Count, in Count order, e.g. "Urteile älter als … ohne Bezug zur
// Person" at OldVerdicts. work only adds to or sets the rows.
QList<RetentionCount> emptyCounts(const RetentionSettings &s)
{
    return {
        {QStringLiteral("MITARBEITER"),
         QStringLiteral("Ausgeschiedene anonymisiert (%1 nach dem Ausscheiden)").arg(s.ausgeschiedene.Text())},
        {QStringLiteral("KONTAKTDATEN"), QStringLiteral("Kontaktdaten Ausgeschiedener geleert")},
        {QStringLiteral("ABWESENHEITEN"), QStringLiteral("Abwesenheiten Ausgeschiedener gelöscht")},
        {QStringLiteral("MITARBEITER_FOTO_HERKUNFT"), QStringLiteral("Fotoherkunft Ausgeschiedener gelöscht")},
        {QStringLiteral("MITARBEITER_VORSCHAUBILD"), QStringLiteral("Vorschaubilder Ausgeschiedener gelöscht")},
        {QStringLiteral("STAMMDATEN_PROTOKOLL"), QStringLiteral("Protokolleinträge Ausgeschiedener ohne alte Werte")},
        {QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("Urteile Ausgeschiedener ohne Bezug zur Person")},
        {QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("Urteile älter als %1 ohne Bezug zur Person").arg(s.urteile.Text())},
        {QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("Gastnamen älter als %1 gelöscht").arg(s.gaeste.Text())},
        {QStringLiteral("ESD_STATIONEN_VERLAUF"), QStringLiteral("Einträge älter als %1 gelöscht").arg(s.stationsverlauf.Text())},
        {QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG"), QStringLiteral("Prüfungen älter als %1 gelöscht").arg(s.pruefungen.Text())},
        {QStringLiteral("ESD_PRUEFGERAET_MESSWERTE"), QStringLiteral("Messwerte dieser Prüfungen gelöscht")},
        {QStringLiteral("ZUGRIFFSPROTOKOLL"), QStringLiteral("Einträge älter als %1 gelöscht").arg(s.zugriffe.Text())},
        {QStringLiteral("ESD_TUER_PROTOKOLL"), QStringLiteral("Türöffnungen Ausgeschiedener ohne Bezug zur Person")},
        {QStringLiteral("ESD_TUER_PROTOKOLL"), QStringLiteral("Türöffnungen älter als %1 ohne Bezug zur Person").arg(s.urteile.Text())},
    };
}

// Statements straight through the connection, each committed by itself unless a
// transaction is open.
class Sql {
public:
    Sql(TMyConnection &connection, int pauseMs) : m_connection(connection), m_pauseMs(pauseMs) {}

    // Sleeps between chunks when a pause is set; zero or less means no pause.
    void Pause() const
    {
        if (m_pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
    }

    // Ensures a connection, then prepares the statement and binds values by position. A failed
    // prepare or exec marks a lost link on the connection before throwing Failure.
    QSqlQuery Exec(const QString &statement, const QVariantList &values = {})
    {
        m_connection.EnsureConnected();
        QSqlQuery query(m_connection.Handle());
        // Forward-only, since every result here is read once from front to back.
        query.setForwardOnly(true);
        bool ok = query.prepare(statement);
        if (ok) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            ok = query.exec();
        }
        if (!ok) {
            const QSqlError error = query.lastError();
            if (TMyConnection::IsConnectionLost(error))
                m_connection.MarkLost();
            throw TMyConnection::Failure(error);
        }
        return query;
    }
    qint64 Affected(const QString &statement, const QVariantList &values = {}) { return Exec(statement, values).numRowsAffected(); }
    qint64 Number(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query = Exec(statement, values);
        // A result without a row counts as 0.
        return query.next() ? query.value(0).toLongLong() : 0;
    }
    // Repeats a statement with LIMIT until it changes nothing more; the rows it changed.
    qint64 Repeated(const QString &statement, const QVariantList &values, int chunkRows)
    {
        qint64 total = 0;
        for (;;) {
            // With chunkRows 1000 and 2500 matching rows, the passes change 1000, 1000 and 500.
            // The third pass is under 1000, so the loop ends with 2500. An exact multiple needs
            // one more pass that changes nothing.
            const qint64 n = Affected(statement + QStringLiteral(" LIMIT %1").arg(chunkRows), values);
            total += n;
            if (n < chunkRows)
                return total;
            // Paused only after a full chunk, so the final short pass returns at once.
            Pause();
        }
    }

private:
    TMyConnection &m_connection;
    int m_pauseMs = 0;
};

// "1, 2, 3" for a list of our own numbers (never text from outside).
QString numbers(const QList<int> &ids)
{
    // The ids are integers turned to text, so the list can go straight into an IN clause.
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    return list.join(QStringLiteral(", "));
}

// A person to anonymise: their MITARBEITER_ID, KONTAKTDATEN_ID and ABTEILUNG_ID, as read in step
// 1.
struct Leaver {
    int id = 0;
    int kontakt = 0;
    int abteilung = 0;
};

}  // namespace

Retention::Retention(TMyConnection &connection, RetentionSettings settings, const QDate &today, QString who)
    : m_connection(connection), m_settings(std::move(settings)), m_today(today), m_who(std::move(who))
{
}

// Static, for the given connection: each statement sees rows committed by others, and a held row
// is waited for at most 10 by innodb_lock_wait_timeout.
void Retention::PrepareSession(TMyConnection &connection)
{
    Sql sql(connection, 0);
    sql.Exec(QStringLiteral("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"));
    // A row another program holds is waited for briefly; the next run takes it.
    sql.Exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 10"));
}

// Only the two access-denied codes are reworded; any other server error passes through unchanged.
// Work already committed stays committed.
QList<RetentionCount> Retention::Run()
{
    try {
        return work(false);
    } catch (const EMyError &e) {
        if (e.ErrorCode() != kTableAccessDenied && e.ErrorCode() != kColumnAccessDenied)
            throw;
        throw Exception(QStringLiteral("Dem Datenbankkonto fehlt ein Recht für die Aufbewahrung (%1). Was bis hier erledigt ist, bleibt "
                                       "erledigt. Die nötigen Rechte nennt: schwellwacht-datenbank grants aufbewahrung HOST BENUTZER")
                            .arg(e.Message()));
    }
}

// Probe changes nothing, so a refused count is thrown as it comes.
QList<RetentionCount> Retention::Probe()
{
    return work(true);
}

QList<RetentionCount> Retention::work(bool probe)
{
    Sql sql(m_connection, PauseMs);
    QList<RetentionCount> counts = emptyCounts(m_settings);
    const auto say = [&](const QString &line) {
        if (Report)
            Report(line);
    };
    // Local time of the run, written as ANONYMISIERT_AM and into the protocol for every leaver of
    // this run.
    const QVariant now = Clock::Now().toLocalTime();

    // 1. People who left longer ago than their period (guest entries are no people).
    const QDateTime leftBefore = m_settings.ausgeschiedene.KeptFrom(m_today);
    QList<Leaver> leavers;
    {
        // Inactive, left before the cutoff, not yet anonymised, and not a guest. BINARY makes the
        // 'Gast%' match case-sensitive.
        QSqlQuery q = sql.Exec(QStringLiteral("SELECT MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID FROM MITARBEITER WHERE INAKTIV = 'J' "
                                              "AND INAKTIV_SEIT < ? AND ANONYMISIERT_AM IS NULL AND LOGINNAME NOT LIKE BINARY 'Gast%' "
                                              "ORDER BY MITARBEITER_ID"),
                               {leftBefore});
        while (q.next())
            leavers << Leaver{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()};
    }
    QList<int> leaverIds;
    for (const Leaver &l : leavers)
        leaverIds << l.id;
    say(QStringLiteral("Ausgeschiedene, inaktiv seit vor dem %1: %2")
            .arg(leftBefore.date().toString(QStringLiteral("dd.MM.yyyy")))
            .arg(leavers.size()));
    counts[Leavers].rows = leavers.size();
    // The small pictures of the photos come with a later step than the periods: a database
    // between the two has none to delete.
    const bool smallPictures =
        !leavers.isEmpty()
        && sql.Number(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                                     "TABLE_NAME = 'MITARBEITER_VORSCHAUBILD'"))
               > 0;
    if (probe && !leavers.isEmpty()) {
        const QString in = numbers(leaverIds);
        // Counts only contacts that are neither debitor nor creditor, the same condition the
        // update below uses.
        counts[LeaverContacts].rows =
            sql.Number(QStringLiteral("SELECT COUNT(*) FROM KONTAKTDATEN K JOIN MITARBEITER M ON M.KONTAKTDATEN_ID = K.KONTAKTDATEN_ID "
                                      "WHERE M.MITARBEITER_ID IN (%1) AND K.DEBITOR <> 'J' AND K.KREDITOR <> 'J'")
                           .arg(in));
        counts[LeaverAbsences].rows = sql.Number(QStringLiteral("SELECT COUNT(*) FROM ABWESENHEITEN WHERE MITARBEITER_ID IN (%1)").arg(in));
        counts[LeaverPhotoSources].rows =
            sql.Number(QStringLiteral("SELECT COUNT(*) FROM MITARBEITER_FOTO_HERKUNFT WHERE MITARBEITER_ID IN (%1)").arg(in));
        if (smallPictures)
            counts[LeaverSmallPictures].rows =
                sql.Number(QStringLiteral("SELECT COUNT(*) FROM MITARBEITER_VORSCHAUBILD WHERE MITARBEITER_ID IN (%1)").arg(in));
        counts[LeaverProtocol].rows = sql.Number(QStringLiteral("SELECT COUNT(*) FROM STAMMDATEN_PROTOKOLL WHERE MITARBEITER_ID IN (%1) "
                                                                "AND (ALT IS NOT NULL OR NEU IS NOT NULL)")
                                                     .arg(in));
        counts[LeaverVerdicts].rows =
            sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID IN (%1)").arg(in));
    }
    if (!probe) {
        for (const Leaver &l : leavers) {
            // Their verdicts first, in chunks: a run that stops here leaves the person to the next run.
            counts[LeaverVerdicts].rows +=
                sql.Repeated(QStringLiteral("UPDATE ESD_MESSWERTE_SCHUHE SET ABTEILUNG_ID = ?, MITARBEITER_ID = ?, "
                                            "NAME = '' WHERE MITARBEITER_ID = ?"),
                             {l.abteilung, kAnonymous, l.id}, ChunkRows);
            // All of a person's remaining changes commit together or not at all. Until
            // ANONYMISIERT_AM is set, the next run picks the person again.
            sql.Exec(QStringLiteral("START TRANSACTION"));
            try {
                counts[LeaverAbsences].rows += sql.Affected(QStringLiteral("DELETE FROM ABWESENHEITEN WHERE MITARBEITER_ID = ?"), {l.id});
                counts[LeaverPhotoSources].rows +=
                    sql.Affected(QStringLiteral("DELETE FROM MITARBEITER_FOTO_HERKUNFT WHERE MITARBEITER_ID = ?"), {l.id});
                // The photo goes, and with it the small pictures made of it.
                if (smallPictures)
                    counts[LeaverSmallPictures].rows +=
                        sql.Affected(QStringLiteral("DELETE FROM MITARBEITER_VORSCHAUBILD WHERE MITARBEITER_ID = ?"), {l.id});
                counts[LeaverProtocol].rows +=
                    sql.Affected(QStringLiteral("UPDATE STAMMDATEN_PROTOKOLL SET ALT = NULL, NEU = NULL "
                                                "WHERE MITARBEITER_ID = ? AND (ALT IS NOT NULL OR NEU IS NOT NULL)"),
                                 {l.id});
                // A contact that is also a customer or supplier keeps its master data for that role.
                counts[LeaverContacts].rows += sql.Affected(
                    QStringLiteral(
                        "UPDATE KONTAKTDATEN SET NACHNAME = 'Ausgeschieden', VORNAME = '', ANREDE_ID = 1, TITEL_ID = 1, GESCHLECHT_ID = 1, "
                        "FIRMA = '', FIRMA_ZUSATZ = '', ABTEILUNG = '', STRASSE1 = '', STRASSE2 = '', POSTFACH = '', PLZ_ID = '1', "
                        "TEL_P = '', FAX_P = '', TEL_G1 = '', TEL_G2 = '', FAX_G = '', HANDY = '', EMAIL_P = '', EMAIL_G = '', "
                        "INTERNET = '', GEBURTSTAG = NULL, ZIVILSTAND_ID = '', KONTOINHABER1 = '', KONTO1 = '', BANK1 = '', BLZ1 = '', "
                        "IBAN1 = '', SWIFT1 = '', KONTOINHABER2 = '', KONTO2 = '', BANK2 = '', BLZ2 = '', IBAN2 = '', SWIFT2 = '' "
                        "WHERE KONTAKTDATEN_ID = ? AND DEBITOR <> 'J' AND KREDITOR <> 'J'"),
                    {l.kontakt});
                // Setting ANONYMISIERT_AM here excludes the person from step 1 of every later run.
                sql.Exec(QStringLiteral("UPDATE MITARBEITER SET PERSONALNUMMER = '', LOGINNAME = '', PASSWORT = '', ESD_MESSUNG = 'N', "
                                        "DATUM_ESD_MESSUNG = NULL, ANMERKUNGEN = NULL, FOTO = NULL, SPRACHE = NULL, ANONYMISIERT_AM = ? "
                                        "WHERE MITARBEITER_ID = ?"),
                         {now, l.id});
                // The event stays on record, without any value of the person.
                sql.Exec(QStringLiteral("INSERT INTO STAMMDATEN_PROTOKOLL (ZEITPUNKT, BENUTZER, HERKUNFT, VORGANG, MITARBEITER_ID, FELD) "
                                        "VALUES (?, ?, 'Aufbewahrung', 'anonymisiert', ?, '')"),
                         {now, m_who.left(64), l.id});
                sql.Exec(QStringLiteral("COMMIT"));
            } catch (const Exception &) {
                try {
                    sql.Exec(QStringLiteral("ROLLBACK"));
                } catch (const Exception &) {
                    // A lost link has rolled back with it.
                }
                // After the rollback the error goes on to the caller, and the leavers already
                // committed stay done.
                throw;
            }
        }
    }

    // 2. Verdicts older than their period lose the person and keep the department they
    //    count under now, in chunks of the key (old rows have the small keys).
    const QDateTime verdictsBefore = m_settings.urteile.KeptFrom(m_today);
    // Leavers are left out of step 2: their verdicts belong to step 1. In a probe they stay
    // counted under LeaverVerdicts instead of here.
    const QString notLeavers = leaverIds.isEmpty() ? QString() : QStringLiteral(" AND MITARBEITER_ID NOT IN (%1)").arg(numbers(leaverIds));
    {
        // The number of due rows and their key range; the range only bounds the walk below.
        QSqlQuery q = sql.Exec(QStringLiteral("SELECT COUNT(*), MIN(MESSUNG_ID), MAX(MESSUNG_ID) FROM ESD_MESSWERTE_SCHUHE "
                                              "WHERE ZEITSTEMPEL < ? AND MITARBEITER_ID <> ?")
                                   + notLeavers,
                               {verdictsBefore, kAnonymous});
        q.next();
        const qint64 due = q.value(0).toLongLong();
        say(QStringLiteral("Urteile vor dem %1 mit Bezug zur Person: %2")
                .arg(verdictsBefore.date().toString(QStringLiteral("dd.MM.yyyy")))
                .arg(due));
        if (probe) {
            counts[OldVerdicts].rows = due;
        } else if (due > 0) {
            // The department each person counts under now, taken from MITARBEITER at this point.
            QHash<int, int> departments;
            QSqlQuery people = sql.Exec(QStringLiteral("SELECT MITARBEITER_ID, ABTEILUNG_ID FROM MITARBEITER"));
            while (people.next())
                departments.insert(people.value(0).toInt(), people.value(1).toInt());
            const qint64 last = q.value(2).toLongLong();
            // Walks key ranges of ChunkRows from the smallest due key to the largest. Min 1, max
            // 2500 and chunk 1000 give 1–1000, 1001–2000 and 2001–3000.
            for (qint64 from = q.value(1).toLongLong(); from <= last; from += ChunkRows) {
                const QVariantList range{from, from + ChunkRows - 1, verdictsBefore, kAnonymous};
                const QString where =
                    QStringLiteral("WHERE MESSUNG_ID BETWEEN ? AND ? AND ZEITSTEMPEL < ? AND MITARBEITER_ID <> ?") + notLeavers;
                QSqlQuery inChunk = sql.Exec(QStringLiteral("SELECT DISTINCT MITARBEITER_ID FROM ESD_MESSWERTE_SCHUHE ") + where, range);
                // The CASE maps each person in the range to their current department. It holds
                // only integers read from the database, and a person missing from MITARBEITER maps
                // to NULL.
                QString department = QStringLiteral("CASE MITARBEITER_ID");
                bool any = false;
                while (inChunk.next()) {
                    any = true;
                    const int person = inChunk.value(0).toInt();
                    department +=
                        QStringLiteral(" WHEN %1 THEN %2")
                            .arg(person)
                            .arg(departments.contains(person) ? QString::number(departments.value(person)) : QStringLiteral("NULL"));
                }
                // A range with no due rows is skipped without an update or a pause.
                if (!any)
                    continue;
                // ABTEILUNG_ID before MITARBEITER_ID: the server assigns from left to right.
                counts[OldVerdicts].rows += sql.Affected(
                    QStringLiteral("UPDATE ESD_MESSWERTE_SCHUHE SET ABTEILUNG_ID = %1 ELSE NULL END, MITARBEITER_ID = %2, NAME = '' ")
                            .arg(department)
                            .arg(kAnonymous)
                        + where,
                    range);
                sql.Pause();
            }
        }
    }

    // 3. The names guests typed, in verdicts younger than the verdicts' period (the older
    //    ones lost their name in step 2).
    const QDateTime guestsBefore = m_settings.gaeste.KeptFrom(m_today);
    {
        QList<int> guests;
        // Guests are told apart by the LOGINNAME prefix, case-sensitively, as step 1 excludes
        // them.
        QSqlQuery q = sql.Exec(QStringLiteral("SELECT MITARBEITER_ID FROM MITARBEITER WHERE LOGINNAME LIKE BINARY 'Gast%'"));
        while (q.next())
            guests << q.value(0).toInt();
        for (int guest : guests) {
            // Only names between the verdict cutoff and the guest cutoff. When the guest cutoff is
            // not later than the verdict cutoff, the window is empty.
            const QString where = QStringLiteral("WHERE MITARBEITER_ID = ? AND ZEITSTEMPEL < ? AND ZEITSTEMPEL >= ? AND NAME <> ''");
            const QVariantList values{guest, guestsBefore, verdictsBefore};
            counts[GuestNames].rows +=
                probe ? sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_MESSWERTE_SCHUHE ") + where, values)
                      : sql.Repeated(QStringLiteral("UPDATE ESD_MESSWERTE_SCHUHE SET NAME = '' ") + where, values, ChunkRows);
        }
        say(QStringLiteral("Gastnamen vor dem %1: %2")
                .arg(guestsBefore.date().toString(QStringLiteral("dd.MM.yyyy")))
                .arg(counts[GuestNames].rows));
    }

    // 4. The stations' history, the testers' checks with their readings, the access log.
    const QDateTime historyBefore = m_settings.stationsverlauf.KeptFrom(m_today);
    counts[StationHistory].rows =
        probe ? sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_STATIONEN_VERLAUF WHERE ZEITPUNKT < ?"), {historyBefore})
              : sql.Repeated(QStringLiteral("DELETE FROM ESD_STATIONEN_VERLAUF WHERE ZEITPUNKT < ?"), {historyBefore}, ChunkRows);

    const QDateTime checksBefore = m_settings.pruefungen.KeptFrom(m_today);
    if (probe) {
        counts[TesterChecks].rows =
            sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_PRUEFGERAET_PRUEFUNG WHERE ZEITPUNKT < ?"), {checksBefore});
        counts[TesterReadings].rows =
            sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_PRUEFGERAET_MESSWERTE W JOIN ESD_PRUEFGERAET_PRUEFUNG P "
                                      "ON P.KENNUNG = W.KENNUNG WHERE P.ZEITPUNKT < ?"),
                       {checksBefore});
    } else {
        // Each pass takes up to ChunkRows checks in key order and deletes their readings, matched
        // by KENNUNG, and then the checks in one transaction. The loop ends when no check is older
        // than the cutoff.
        for (;;) {
            QList<int> ids;
            QVariantList kennungen;
            QSqlQuery q = sql.Exec(QStringLiteral("SELECT PRUEFUNG_ID, KENNUNG FROM ESD_PRUEFGERAET_PRUEFUNG WHERE ZEITPUNKT < ? "
                                                  "ORDER BY PRUEFUNG_ID LIMIT %1")
                                       .arg(ChunkRows),
                                   {checksBefore});
            while (q.next()) {
                ids << q.value(0).toInt();
                kennungen << q.value(1);
            }
            if (ids.isEmpty())
                break;
            // The KENNUNG values are bound, one placeholder each, whereas the integer ids below go
            // into the text directly.
            QStringList marks;
            for (int i = 0; i < kennungen.size(); ++i)
                marks << QStringLiteral("?");
            sql.Exec(QStringLiteral("START TRANSACTION"));
            try {
                counts[TesterReadings].rows += sql.Affected(
                    QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE WHERE KENNUNG IN (%1)").arg(marks.join(QStringLiteral(", "))),
                    kennungen);
                counts[TesterChecks].rows +=
                    sql.Affected(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG WHERE PRUEFUNG_ID IN (%1)").arg(numbers(ids)));
                sql.Exec(QStringLiteral("COMMIT"));
                sql.Pause();
            } catch (const Exception &) {
                try {
                    sql.Exec(QStringLiteral("ROLLBACK"));
                } catch (const Exception &) {
                }
                throw;
            }
        }
    }

    const QDateTime accessBefore = m_settings.zugriffe.KeptFrom(m_today);
    counts[AccessRows].rows =
        probe ? sql.Number(QStringLiteral("SELECT COUNT(*) FROM ZUGRIFFSPROTOKOLL WHERE ZEITPUNKT < ?"), {accessBefore})
              : sql.Repeated(QStringLiteral("DELETE FROM ZUGRIFFSPROTOKOLL WHERE ZEITPUNKT < ?"), {accessBefore}, ChunkRows);

    // 5. The door's openings on a valid pass: the leavers' lose the person, and so do those
    //    older than the verdicts' period; time, station and reason stay. The door log comes
    //    with a later step than the periods: a database between the two has none.
    const bool doorLog = sql.Number(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                                                   "TABLE_NAME = 'ESD_TUER_PROTOKOLL'"))
                         > 0;
    if (doorLog) {
        // Everybody anonymised, by this run or an earlier one that stopped before this step
        // (and, probing, the leavers this run would anonymise).
        QString anonymised = QStringLiteral("SELECT A.MITARBEITER_ID FROM MITARBEITER A WHERE A.ANONYMISIERT_AM IS NOT NULL");
        // A probe has not yet anonymised this run's leavers, so their ids are added to match what
        // a run would change.
        if (probe && !leaverIds.isEmpty())
            anonymised += QStringLiteral(" OR A.MITARBEITER_ID IN (%1)").arg(numbers(leaverIds));
        const QString ofLeavers = QStringLiteral("WHERE MITARBEITER_ID IN (%1)").arg(anonymised);
        counts[LeaverDoorLog].rows =
            probe ? sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_TUER_PROTOKOLL ") + ofLeavers)
                  : sql.Repeated(QStringLiteral("UPDATE ESD_TUER_PROTOKOLL SET MITARBEITER_ID = %1 ").arg(kAnonymous) + ofLeavers, {},
                                 ChunkRows);
        // Older entries not already detached and not belonging to the anonymised. Those were
        // handled just above, so no row is counted twice.
        const QString old = QStringLiteral("WHERE ZEITPUNKT < ? AND MITARBEITER_ID <> ? AND MITARBEITER_ID NOT IN (%1)").arg(anonymised);
        const QVariantList values{verdictsBefore, kAnonymous};
        counts[OldDoorLog].rows =
            probe ? sql.Number(QStringLiteral("SELECT COUNT(*) FROM ESD_TUER_PROTOKOLL ") + old, values)
                  : sql.Repeated(QStringLiteral("UPDATE ESD_TUER_PROTOKOLL SET MITARBEITER_ID = %1 ").arg(kAnonymous) + old, values,
                                 ChunkRows);
    }
    // Breaks the build if a Count is added without being handled here and in emptyCounts.
    static_assert(CountKinds == 15);
    return counts;
}

QString DescribeCount(const RetentionCount &count, bool probe)
{
    // The table is left-aligned in 26 columns and the rows are right-aligned in 8, e.g.
    // "MITARBEITER               :        3 Ausgeschiedene …", with " (Probe)" added when probing.
    return QStringLiteral("%1: %2 %3%4")
        .arg(count.table, -26)
        .arg(count.rows, 8)
        .arg(count.what, probe ? QStringLiteral(" (Probe)") : QString());
}
