// The retention run against the real server, on a fixed day, under the account the shipped
// rights give it: every kind of data crosses its period by one day and is anonymised or
// removed exactly as the guide says, the day before the limit stays; a second run changes
// nothing; a probe changes nothing and counts what the run then does; the Auswertung's
// figures of the anonymised months stay as they were; and nobody but this account may
// delete.

#include "auswertung/queries/AuswertungFigures.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "db/MyConnection.h"
#include "db/RetentionSettings.h"
#include "platform/Clock.h"
#include "tests/datenbank/SchemaFixture.h"
#include "tests/support/Seed.h"
#include "tools/datenbank/Grants.h"
#include "tools/datenbank/Retention.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// Every limit in these tests counts back from this day: 24 months gives 2025-03-15, 30 days
// 2027-02-13, 6 months 2026-09-15, 12 months 2026-03-15 and 10 years 2017-03-15.
const QDate kToday(2027, 3, 15);
// The fixed clock shows 03:15 on the run's day, and that is the time the first test expects in the
// anonymised leaver's ANONYMISIERT_AM.
const QDateTime kRunMoment(kToday, QTime(3, 15));

// Noon by default puts a row well inside its day; the tests place the limit's own day at 00:00
// instead, to show that the first moment of that day is already kept.
QDateTime at(const QDate &day, int hour = 12)
{
    return QDateTime(day, QTime(hour, 0));
}

class RetentionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed before the database and the run exist, so every time they read comes
        // from kRunMoment.
        Clock::SetFixedForTesting(kRunMoment);
        db = std::make_unique<TestDatabase>(QStringLiteral("aufbewahrung"));
        // The account gets the rights the shipped grants give the retention role, so the run below
        // is limited by exactly those rights.
        account = CreateAccount(*db, QStringLiteral("aufbewahrung"));
        db->Configure(&connection);
        // User and password are set after Configure, so that they are the ones the connection
        // opens with.
        connection.Username = account.User;
        connection.Password = account.Password;
        connection.Open();
        // The session is prepared once here; every Retention built by retention() then works on
        // this already prepared connection.
        Retention::PrepareSession(connection);
    }
    // Resetting the clock keeps the fixed moment from reaching other tests.
    void TearDown() override { Clock::ResetForTesting(); }

    // Seeds one employee and returns its id; the personnel number is the login in upper case, so
    // "anna" gets "ANNA".
    int person(const QString &nachname, const QString &abteilung, const QString &login, const QString &inaktiv = QStringLiteral("N"))
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = abteilung;
        e.loginname = login;
        e.personalnummer = login.toUpper();
        e.inaktiv = inaktiv;
        return SeedEmployee(*db, e);
    }
    // A passed verdict gets an empty FEHLERCODE and 'J', a failed one " 8" and 'N'; the readings
    // are always the same. The name is passed separately from the employee, so guest rows can
    // carry any typed name.
    void verdict(int id, const QDateTime &when, const QString &name, bool passed = true)
    {
        db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                                "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) VALUES (?, ?, ?, ' 1.5E6', ' 2.0E6', ' 9.0E5', ?, ?)"),
                 {when, id, name, passed ? QStringLiteral("") : QStringLiteral(" 8"), passed ? QStringLiteral("J") : QStringLiteral("N")});
    }
    QStringList rows(const QString &sql, const QVariantList &values = {}) const
    {
        // Reads go through the admin connection, not the retention account, so the check sees
        // every table whatever the role's grants allow.
        QSqlQuery q(db->Admin());
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        // A failing query throws rather than returning an empty list, which could otherwise be
        // taken for a correct result of nothing left.
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        QStringList lines;
        while (q.next()) {
            QStringList cells;
            // Cells are joined by '|' and NULL is written as the text NULL, so an emptied column
            // ("") and a NULL one read differently, e.g. "0||3" against "0|NULL|3".
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            lines << cells.join(QLatin1Char('|'));
        }
        return lines;
    }
    Retention retention()
    {
        // A new Retention is built on each call, reading the periods through the account's own
        // connection, so a probe and a run never share state.
        Retention r(connection, RetentionSettings::Read(connection), kToday);
        // With three rows per chunk, the 2 to 3 rows a rule meets here already span more than one
        // chunk, so a chunk boundary that lost or repeated a row would change the counts.
        r.ChunkRows = 3;  // many chunks even on a few rows
        // No pause between chunks, to keep the tests fast.
        r.PauseMs = 0;
        return r;
    }
    // Sums the rows over all counts; an empty list gives 0, as does a list of counts that are all
    // zero.
    static qint64 total(const QList<RetentionCount> &counts)
    {
        qint64 n = 0;
        for (const RetentionCount &c : counts)
            n += c.rows;
        return n;
    }

    // Held by pointer so that SetUp can create it after the clock is fixed.
    std::unique_ptr<TestDatabase> db;
    Account account;
    TMyConnection connection;
};

}  // namespace

TEST_F(RetentionTest, EachKindCrossesItsPeriodByOneDayAndGoesAsTheGuideSaysASecondRunChangesNothing)
{
    // Verdicts: 24 months, limit 15.03.2025.
    const QDate verdictLimit = kToday.addMonths(-24);
    // Anna stays active, so only the 24-month rule and not the leavers' rule reaches her rows.
    const int anna = person(QStringLiteral("Adler"), QStringLiteral("Montage"), QStringLiteral("anna"));
    // The only verdict before the limit is the failed one, so the expected anonymised row can be
    // told apart by " 8|N".
    verdict(anna, at(verdictLimit.addDays(-1)), QStringLiteral("anna"), false);
    // Exactly at 00:00 of the limit's day: this verdict must keep the person.
    verdict(anna, QDateTime(verdictLimit, QTime(0, 0)), QStringLiteral("anna"));
    verdict(anna, at(verdictLimit.addDays(1)), QStringLiteral("anna"));
    // Guests: 30 days, limit 13.02.2027; older than 24 months the verdicts' rule took the name already.
    const int guest = person(QStringLiteral("Gast"), QStringLiteral("Montage"), QStringLiteral("Gast1"));
    // The guest rule removes the typed name and leaves the verdict with the guest entry.
    const QDate guestLimit = kToday.addDays(-30);
    // Both this row and the next, at 2027-02-12 and 2027-02-11, lie before the limit; that gives
    // the expected count of 2 names removed.
    verdict(guest, at(guestLimit.addDays(-1)), QStringLiteral("Gerda Gast"));
    verdict(guest, at(guestLimit.addDays(-2)), QStringLiteral("Gustav Gast"));
    // Rows on the limit's day and the day after keep their names.
    verdict(guest, at(guestLimit), QStringLiteral("Hanna Heute"));
    verdict(guest, at(guestLimit.addDays(1)), QStringLiteral("Ida Igel"));
    // Leavers: 6 months after INAKTIV_SEIT, limit 15.09.2026.
    const QDate leftLimit = kToday.addMonths(-6);
    // A department of its own, so the anonymised verdicts of the leavers can be recognised by its
    // id.
    const int lager = SeedDepartment(*db, QStringLiteral("Lager"));
    // Berta left the day before the leavers' limit and is anonymised; Carl left at 00:00 of the
    // limit's day and keeps everything.
    const int berta = person(QStringLiteral("Berg"), QStringLiteral("Lager"), QStringLiteral("berta"), QStringLiteral("J"));
    const int carl = person(QStringLiteral("Cramer"), QStringLiteral("Lager"), QStringLiteral("carl"), QStringLiteral("J"));
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET INAKTIV_SEIT = ? WHERE MITARBEITER_ID = ?"), {at(leftLimit.addDays(-1)), berta});
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET INAKTIV_SEIT = ? WHERE MITARBEITER_ID = ?"), {QDateTime(leftLimit, QTime(0, 0)), carl});
    // Every personal field is filled for both leavers, so the result shows which ones the run
    // clears and that Carl's stay.
    db->Exec(QStringLiteral(
                 "UPDATE MITARBEITER SET PASSWORT = '0123456789ABCDEF0123456789ABCDEF', ANMERKUNGEN = 'Allergie', SPRACHE = 'pl', FOTO = ? "
                 "WHERE MITARBEITER_ID IN (?, ?)"),
             {MakeJpeg(30, 40), berta, carl});
    db->Exec(QStringLiteral("UPDATE KONTAKTDATEN K JOIN MITARBEITER M ON M.KONTAKTDATEN_ID = K.KONTAKTDATEN_ID SET K.TEL_G1 = '0711 4711', "
                            "K.EMAIL_G = 'b@example.com', K.GEBURTSTAG = '1970-01-02', K.STRASSE1 = 'Weg 1', K.IBAN1 = 'DE00' "
                            "WHERE M.MITARBEITER_ID IN (?, ?)"),
             {berta, carl});
    // Each leaver gets 2 absences, 1 photo origin, 1 preview, 2 protocol entries and 2 verdicts.
    // Only Berta's are due, which gives the expected counts 2, 1, 1, 2 and 2.
    for (int id : {berta, carl}) {
        db->Exec(
            QStringLiteral("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART) VALUES (?, '2026-05-04', '2026-05-08', 'krank'), "
                           "(?, '2026-08-03', '2026-08-14', 'Urlaub')"),
            {id, id});
        db->Exec(QStringLiteral("INSERT INTO MITARBEITER_FOTO_HERKUNFT (MITARBEITER_ID, QUELLE_MD5) VALUES (?, REPEAT('a', 32))"), {id});
        // The preview copies FOTO_MD5 from the employee row, so it matches the photo set above.
        db->Exec(QStringLiteral("INSERT INTO MITARBEITER_VORSCHAUBILD (MITARBEITER_ID, BREITE, HOEHE, FOTO_MD5, BILD) SELECT "
                                "MITARBEITER_ID, 180, 225, FOTO_MD5, 'Bild' FROM MITARBEITER WHERE MITARBEITER_ID = ?"),
                 {id});
        db->Exec(QStringLiteral(
                     "INSERT INTO STAMMDATEN_PROTOKOLL (ZEITPUNKT, BENUTZER, HERKUNFT, VORGANG, MITARBEITER_ID, FELD, ALT, NEU) VALUES "
                     "('2026-01-10 08:00:00', 'verwalterin', 'Formular', 'geändert', ?, 'NACHNAME', 'Bergh', 'Berg'), "
                     "('2026-05-04 08:00:00', 'verwalterin', 'Formular', 'Abwesenheit', ?, 'ABWESENHEIT', '', '04.05.2026 bis 08.05.2026 "
                     "krank')"),
                 {id, id});
        // Eight and seven months old, well inside 24 months, so only the leavers' rule can take
        // these verdicts.
        verdict(id, at(kToday.addMonths(-8)), QStringLiteral("login"));
        verdict(id, at(kToday.addMonths(-7)), QStringLiteral("login"), false);
    }
    // The stations' history: 12 months; the testers' checks: 10 years; the access log: 24 months.
    const QDate historyLimit = kToday.addMonths(-12), checkLimit = kToday.addYears(-10), accessLimit = kToday.addMonths(-24);
    // One row before the limit, one on it and one after: exactly one is due.
    for (const QDate &day : {historyLimit.addDays(-1), historyLimit, historyLimit.addDays(1)})
        db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) VALUES ('Tor 1', ?, "
                                "'Testgeraet', 'J', 'x')"),
                 {at(day)});
    int check = 0;
    for (const QDate &day : {checkLimit.addDays(-1), checkLimit, checkLimit.addDays(1)}) {
        // The counter makes three distinct keys ending in 1, 2 and 3.
        const QString kennung = QStringLiteral("00000000-0000-0000-0000-00000000000%1").arg(++check);
        db->Exec(QStringLiteral(
                     "INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, BESTANDEN) "
                     "VALUES (?, 'Tor 1', 'T-100', 'ANNA', ?, 7, 'J')"),
                 {kennung, at(day)});
        // Each check has three readings, so removing the one old check removes 3 readings, and 6
        // of the 9 remain.
        for (const char *channel : {"L", "R", "A"})
            db->Exec(QStringLiteral(
                         "INSERT INTO ESD_PRUEFGERAET_MESSWERTE (KENNUNG, KANAL, SOLLWERT_OHM, TOLERANZ_PROZENT, MESSWERT, BESTANDEN) "
                         "VALUES (?, ?, 1000000, 10, ' 1.0E6', 'J')"),
                     {kennung, QString::fromLatin1(channel)});
    }
    // Same three days around the access log's limit; only the oldest row is removed.
    for (const QDate &day : {accessLimit.addDays(-1), accessLimit, accessLimit.addDays(1)})
        db->Exec(
            QStringLiteral("INSERT INTO ZUGRIFFSPROTOKOLL (ZEITPUNKT, BENUTZER, WAS, MITARBEITER_ID) VALUES (?, 'pruefer', 'Verlauf', ?)"),
            {at(day), anna});

    // The door's openings on a valid pass: as the verdicts (24 months), and all of the leaver's.
    const auto opening = [&](int id, const QDateTime &when) {
        // UUID() gives each opening its own key, so equal times and stations never collide.
        db->Exec(QStringLiteral("INSERT INTO ESD_TUER_PROTOKOLL (KENNUNG, STATION, MITARBEITER_ID, ZEITPUNKT, GRUND) VALUES (UUID(), "
                                "'Tor 1', ?, ?, 'gueltig')"),
                 {id, when});
    };
    // Anna's opening the day before the limit loses the person under the 24-month rule (count 1);
    // the one at 00:00 on the limit stays.
    opening(anna, at(verdictLimit.addDays(-1)));
    opening(anna, QDateTime(verdictLimit, QTime(0, 0)));
    // Berta's eight-month-old opening goes under the leavers' rule (count 1); Carl's identical one
    // stays.
    opening(berta, at(kToday.addMonths(-8)));
    opening(carl, at(kToday.addMonths(-8)));

    // The probe changes nothing.
    const QMap<QString, QString> before = Contents(*db);
    const QList<RetentionCount> probed = retention().Probe();
    EXPECT_EQ(Contents(*db), before);

    // The run must report exactly what the probe predicted.
    const QList<RetentionCount> done = retention().Run();
    EXPECT_EQ(done, probed);
    // A count is matched by the start of its description for the anonymising rules, or by its
    // table name for the rules that delete by age.
    const QMap<QString, qint64> expected{
        {QStringLiteral("Ausgeschiedene anonymisiert"), 1},
        {QStringLiteral("Kontaktdaten Ausgeschiedener geleert"), 1},
        {QStringLiteral("Abwesenheiten Ausgeschiedener gelöscht"), 2},
        {QStringLiteral("Fotoherkunft Ausgeschiedener gelöscht"), 1},
        {QStringLiteral("Vorschaubilder Ausgeschiedener gelöscht"), 1},
        {QStringLiteral("Protokolleinträge Ausgeschiedener ohne alte Werte"), 2},
        {QStringLiteral("Urteile Ausgeschiedener ohne Bezug zur Person"), 2},
        {QStringLiteral("Urteile älter als 24 Monate ohne Bezug zur Person"), 1},
        {QStringLiteral("Türöffnungen Ausgeschiedener ohne Bezug zur Person"), 1},
        {QStringLiteral("Türöffnungen älter als 24 Monate ohne Bezug zur Person"), 1},
        {QStringLiteral("Gastnamen älter als 30 Tage gelöscht"), 2},
        {QStringLiteral("ESD_STATIONEN_VERLAUF"), 1},
        {QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG"), 1},
        {QStringLiteral("ESD_PRUEFGERAET_MESSWERTE"), 3},
        {QStringLiteral("ZUGRIFFSPROTOKOLL"), 1},
    };
    // Equal sizes and the loop below together require each of the 15 rules to report, including
    // any that would report zero.
    ASSERT_EQ(done.size(), expected.size());
    // A count must match at least one key; a count that matched two keys would be checked against
    // both values.
    for (const RetentionCount &c : done) {
        bool matched = false;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            if (c.what.startsWith(it.key()) || c.table == it.key()) {
                EXPECT_EQ(c.rows, it.value()) << c.table.toStdString() << ": " << c.what.toStdString();
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << c.what.toStdString();
    }

    // Verdicts: the day before the limit keeps time, department, result and readings, and
    // names nobody; the limit's own day and later keep the person.
    const QString verdicts = QStringLiteral(
        "SELECT DATE_FORMAT(ZEITSTEMPEL, '%Y-%m-%d %H:%i'), MITARBEITER_ID, NAME, COALESCE(ABTEILUNG_ID, '-'), MESSWERT_SCHUH_L, "
        "FEHLERCODE, MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE WHERE ZEITSTEMPEL < '2025-04-01' ORDER BY ZEITSTEMPEL");
    // The anonymised verdict shows Montage's id while the kept ones show '-', so the run writes
    // the person's department into the row as it takes the person away.
    const int montage = db->Scalar(QStringLiteral("SELECT ABTEILUNG_ID FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = 'Montage'")).toInt();
    // Employee 0 and an empty name are the anonymised form; time, department, reading, error code
    // and result stay.
    EXPECT_EQ(rows(verdicts), QStringList({QStringLiteral("2025-03-14 12:00|0||%1| 1.5E6| 8|N").arg(montage),
                                           QStringLiteral("2025-03-15 00:00|%1|anna|-| 1.5E6||J").arg(anna),
                                           QStringLiteral("2025-03-16 12:00|%1|anna|-| 1.5E6||J").arg(anna)}));
    // The door log: the day before the limit and the leaver past the period name nobody.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT DATE_FORMAT(ZEITPUNKT, '%Y-%m-%d %H:%i'), MITARBEITER_ID, STATION, GRUND FROM ESD_TUER_PROTOKOLL "
                            "ORDER BY ZEITPUNKT, PROTOKOLL_ID")),
        QStringList({QStringLiteral("2025-03-14 12:00|0|Tor 1|gueltig"), QStringLiteral("2025-03-15 00:00|%1|Tor 1|gueltig").arg(anna),
                     QStringLiteral("2026-07-15 12:00|0|Tor 1|gueltig"), QStringLiteral("2026-07-15 12:00|%1|Tor 1|gueltig").arg(carl)}));
    // Guests: the names typed before the limit are gone, the verdicts stay the guest entry's.
    EXPECT_EQ(rows(QStringLiteral("SELECT DATE(ZEITSTEMPEL), NAME FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = ? ORDER BY ZEITSTEMPEL"),
                   {guest}),
              QStringList({QStringLiteral("2027-02-11|"), QStringLiteral("2027-02-12|"), QStringLiteral("2027-02-13|Hanna Heute"),
                           QStringLiteral("2027-02-14|Ida Igel")}));
    // The leaver past the period: nothing of them is left but the row, the department and the events.
    EXPECT_EQ(rows(QStringLiteral("SELECT K.NACHNAME, K.VORNAME, K.TEL_G1, K.EMAIL_G, COALESCE(K.GEBURTSTAG, 'NULL'), K.STRASSE1, K.IBAN1, "
                                  "M.LOGINNAME, M.PERSONALNUMMER, M.PASSWORT, COALESCE(M.ANMERKUNGEN, 'NULL'), M.FOTO IS NULL, "
                                  "M.FOTO_MD5 IS NULL, COALESCE(M.SPRACHE, 'NULL'), M.ESD_MESSUNG, M.ABTEILUNG_ID, M.INAKTIV, "
                                  "DATE_FORMAT(M.ANONYMISIERT_AM, '%Y-%m-%d "
                                  "%H:%i') FROM MITARBEITER M "
                                  "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID = ?"),
                   {berta}),
              QStringList({QStringLiteral("Ausgeschieden||||NULL||||||NULL|1|1|NULL|N|%1|J|2027-03-15 03:15").arg(lager)}));
    // Berta's dependent rows are gone, while Carl, on the limit's day, still has his preview.
    EXPECT_EQ(db->Count(QStringLiteral("ABWESENHEITEN"), QStringLiteral("MITARBEITER_ID = %1").arg(berta)), 0);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_FOTO_HERKUNFT"), QStringLiteral("MITARBEITER_ID = %1").arg(berta)), 0);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD"), QStringLiteral("MITARBEITER_ID = %1").arg(berta)), 0);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD"), QStringLiteral("MITARBEITER_ID = %1").arg(carl)), 1);
    // None of Berta's verdicts carry her id any more; they moved to employee 0.
    EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("MITARBEITER_ID = %1").arg(berta)), 0);
    // Old and new values are cleared but the events stay, and the run adds one "anonymisiert"
    // entry from "Aufbewahrung", which is not part of the count of 2.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT VORGANG, FELD, COALESCE(ALT, 'NULL'), COALESCE(NEU, 'NULL'), HERKUNFT FROM STAMMDATEN_PROTOKOLL "
                            "WHERE MITARBEITER_ID = ? ORDER BY PROTOKOLL_ID"),
             {berta}),
        QStringList({QStringLiteral("geändert|NACHNAME|NULL|NULL|Formular"), QStringLiteral("Abwesenheit|ABWESENHEIT|NULL|NULL|Formular"),
                     QStringLiteral("anonymisiert||NULL|NULL|Aufbewahrung")}));
    // Since 2026 only Berta's two verdicts are anonymised, both with Lager's id and an empty name.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*), MIN(ABTEILUNG_ID), MAX(ABTEILUNG_ID), MAX(NAME) FROM ESD_MESSWERTE_SCHUHE "
                                  "WHERE MITARBEITER_ID = 0 AND ZEITSTEMPEL > '2026-01-01'")),
              QStringList({QStringLiteral("2|%1|%1|").arg(lager)}));
    // The leaver on the limit's day keeps everything.
    EXPECT_EQ(rows(QStringLiteral("SELECT K.NACHNAME, K.TEL_G1, M.LOGINNAME, M.FOTO IS NULL, M.ANONYMISIERT_AM IS NULL FROM MITARBEITER M "
                                  "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID = ?"),
                   {carl}),
              QStringList({QStringLiteral("Cramer|0711 4711|carl|0|1")}));
    // Carl's absences and verdicts are untouched.
    EXPECT_EQ(db->Count(QStringLiteral("ABWESENHEITEN"), QStringLiteral("MITARBEITER_ID = %1").arg(carl)), 2);
    EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"), QStringLiteral("MITARBEITER_ID = %1").arg(carl)), 2);
    // History, checks with their readings, access log: the day before the limit is gone.
    EXPECT_EQ(rows(QStringLiteral("SELECT DATE(ZEITPUNKT) FROM ESD_STATIONEN_VERLAUF ORDER BY 1")),
              QStringList({historyLimit.toString(Qt::ISODate), historyLimit.addDays(1).toString(Qt::ISODate)}));
    // The check on the limit's day keeps all 3 readings; the LEFT JOIN would show 0 if they had
    // been removed from under a kept check.
    EXPECT_EQ(rows(QStringLiteral("SELECT DATE(P.ZEITPUNKT), COUNT(W.MESSWERT_ID) FROM ESD_PRUEFGERAET_PRUEFUNG P "
                                  "LEFT JOIN ESD_PRUEFGERAET_MESSWERTE W ON W.KENNUNG = P.KENNUNG GROUP BY P.PRUEFUNG_ID ORDER BY 1")),
              QStringList({checkLimit.toString(Qt::ISODate) + QStringLiteral("|3"),
                           checkLimit.addDays(1).toString(Qt::ISODate) + QStringLiteral("|3")}));
    // 9 readings minus the 3 of the removed check.
    EXPECT_EQ(db->Count(QStringLiteral("ESD_PRUEFGERAET_MESSWERTE")), 6);
    EXPECT_EQ(rows(QStringLiteral("SELECT DATE(ZEITPUNKT) FROM ZUGRIFFSPROTOKOLL ORDER BY 1")),
              QStringList({accessLimit.toString(Qt::ISODate), accessLimit.addDays(1).toString(Qt::ISODate)}));

    // Again: nothing more is due, and nothing changes.
    const QMap<QString, QString> after = Contents(*db);
    EXPECT_EQ(total(retention().Probe()), 0);
    EXPECT_EQ(total(retention().Run()), 0);
    EXPECT_EQ(Contents(*db), after);
}

// The Auswertung counts per department and week: the same before and after the verdicts
// of its months lost their people, also those of a leaver who had moved department.
TEST_F(RetentionTest, TheAuswertungFiguresOfTheAnonymisedMonthsStayAsTheyWere)
{
    // Twelve people over three departments; i % 5 == 4 makes P4 and P9 leavers.
    QList<int> people;
    const QStringList departments{QStringLiteral("Montage"), QStringLiteral("Lager"), QStringLiteral("Prüffeld")};
    for (int i = 0; i < 12; ++i)
        people << person(QStringLiteral("P%1").arg(i), departments.at(i % 3), QStringLiteral("p%1").arg(i),
                         i % 5 == 4 ? QStringLiteral("J") : QStringLiteral("N"));
    // Left on 2026-01-31, before the leavers' limit of 2026-09-15, so all their verdicts are
    // anonymised.
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET INAKTIV_SEIT = '2026-01-31 10:00:00' WHERE INAKTIV = 'J'"));
    // A guest entry without a department row, and a person with none (department 1).
    people << person(QStringLiteral("Gast"), QString(), QStringLiteral("Gast2"));
    // Two verdicts a day for 30 months; (n * 7) % 13 walks through all 13 people, every fourth
    // verdict fails and the minutes spread over the hour.
    int n = 0;
    for (QDate day = kToday.addMonths(-30); day < kToday; day = day.addDays(1)) {
        for (int k = 0; k < 2; ++k, ++n) {
            const int id = people.at((n * 7) % people.size());
            verdict(id, QDateTime(day, QTime(6 + k, (n * 13) % 60)), QStringLiteral("x%1").arg(id), n % 4 != 0);
        }
    }
    // The figures are read through a connection of their own, the same before and after the run.
    TMyConnection reader;
    db->Configure(&reader);
    AuswertungQueries queries(reader);
    const QDate von = kToday.addMonths(-30), bis = kToday;
    const auto figures = [&] {
        const AuswertungFigures f = AuswertungFigures::Load(queries, von, bis, QString(), 7, kToday, AbsenceKind::Hidden);
        QStringList lines;
        // One line per department and week as failed/all, then per reason and week, then the
        // totals per department, so any figure that moved shows as a changed line.
        for (int d = 0; d < f.weeks.departments.size(); ++d)
            for (int w = 0; w < f.weeks.weeks.size(); ++w)
                lines << QStringLiteral("%1 %2 %3/%4")
                             .arg(f.weeks.departments.at(d), WeekLabel(f.weeks.weeks.at(w)))
                             .arg(f.weeks.failedPerDepartment.at(d).at(w))
                             .arg(f.weeks.verdictsPerDepartment.at(d).at(w));
        for (int r = 0; r < f.weeks.reasons.size(); ++r)
            for (int w = 0; w < f.weeks.weeks.size(); ++w)
                lines << QStringLiteral("%1 %2 %3")
                             .arg(f.weeks.reasons.at(r), WeekLabel(f.weeks.weeks.at(w)))
                             .arg(f.weeks.perReason.at(r).at(w));
        for (const QString &d : departments) {
            LogFilter filter;
            filter.von = von;
            filter.bis = bis;
            filter.abteilung = d;
            const LogTotals t = queries.Totals(filter);
            lines << QStringLiteral("Messungen %1: %2/%3").arg(d).arg(t.passed).arg(t.all);
        }
        return lines;
    };
    const QStringList before = figures();
    // More than 300 lines make sure the comparison covers real data and not an empty report.
    ASSERT_GT(before.size(), 300);

    const QList<RetentionCount> done = retention().Run();
    // The indexes assume Run reports its counts in a fixed order: index 7 is the 24-month rule and
    // 6 the leavers' verdicts.
    ASSERT_GT(done.at(7).rows, 200) << done.at(7).what.toStdString();  // verdicts older than 24 months
    ASSERT_GT(done.at(6).rows, 50);                                    // those of the leavers
    // The same figures after the run show that anonymised verdicts still count for the department
    // and week they had.
    EXPECT_EQ(figures(), before);

    // A person who moves to another department later does not take the anonymised verdicts along.
    LogFilter old;
    old.von = von;
    // The window ends the day before the 24-month limit, so it holds only anonymised verdicts.
    old.bis = kToday.addMonths(-24).addDays(-1);
    old.abteilung = QStringLiteral("Montage");
    const LogTotals montageBefore = queries.Totals(old);
    EXPECT_GT(montageBefore.all, 0);
    // The first person, P0, was in Montage and now moves to Lager.
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET ABTEILUNG_ID = (SELECT ABTEILUNG_ID FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = 'Lager') "
                            "WHERE MITARBEITER_ID = ?"),
             {people.first()});
    // Montage's old total is unchanged, since the anonymised rows carry their own department and
    // no longer follow the person.
    EXPECT_EQ(queries.Totals(old).all, montageBefore.all);
    // No verdict before the limit is left with a person.
    EXPECT_EQ(db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"),
                        QStringLiteral("ZEITSTEMPEL < '%1' AND MITARBEITER_ID <> 0").arg(kToday.addMonths(-24).toString(Qt::ISODate))),
              0);
}

// The program as the timer runs it: --probe prints per table what the run then changes,
// and changes nothing.
TEST_F(RetentionTest, TheProgramsProbePrintsTheCountsOfTheRunAndChangesNothing)
{
    const int anna = person(QStringLiteral("Adler"), QStringLiteral("Montage"), QStringLiteral("anna"));
    // Five verdicts starting 25 months back, all before the 24-month limit; together with the 2020
    // history row the run has 6 rows to change.
    for (int i = 0; i < 5; ++i)
        verdict(anna, at(kToday.addMonths(-25).addDays(i)), QStringLiteral("anna"));
    db->Exec(QStringLiteral(
        "INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) VALUES ('Tor 1', '2020-01-01', 'x', 'J', 'x')"));
    const QMap<QString, QString> before = Contents(*db);

    QProcess process;
    // Run as a separate process; the password comes on standard input, and --stichtag sets the day
    // the probe counts for.
    process.start(
        QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
        {QStringLiteral("--server"), db->Address().host, QStringLiteral("--port"), QString::number(db->Address().port),
         QStringLiteral("--benutzer"), account.User, QStringLiteral("--passwort-stdin"), QStringLiteral("--datenbank"), db->Name(),
         QStringLiteral("aufbewahrung"), QStringLiteral("--probe"), QStringLiteral("--stichtag"), kToday.toString(Qt::ISODate)});
    process.write(account.Password.toUtf8() + '\n');
    // Closing the channel ends the input after the password line.
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    ASSERT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Probe, es wird nichts geändert"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Urteile_Monate:"))) << out.toStdString();
    EXPECT_EQ(Contents(*db), before);

    // The in-process run on the same data must find each of its counts in the program's probe
    // output, as an indented line described the same way.
    const QList<RetentionCount> done = retention().Run();
    for (const RetentionCount &c : done) {
        const QString line = QStringLiteral("  ") + DescribeCount(c, false);
        EXPECT_TRUE(out.contains(line)) << line.toStdString() << "\n" << out.toStdString();
    }
    EXPECT_EQ(total(done), 6);

    // A real run on another day than today is refused: --stichtag only counts.
    QProcess refused;
    // Without --probe, a run for a day other than today must stop with exit code 2 and say that
    // --stichtag only goes with --probe.
    refused.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
                  {QStringLiteral("--datenbank"), db->Name(), QStringLiteral("aufbewahrung"), QStringLiteral("--stichtag"),
                   QStringLiteral("2030-01-01")});
    ASSERT_TRUE(refused.waitForFinished(60000));
    EXPECT_EQ(refused.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(refused.readAllStandardError()).contains(QStringLiteral("nur zusammen mit --probe")));
}

// Only the retention run's account deletes or anonymises: the stations, the web overview
// and its master-data account may neither delete a row anywhere nor change the access log,
// and the run under a station's account stops with the way to the right account.
TEST_F(RetentionTest, NobodyButTheRetentionAccountDeletesAndTheAccessLogOnlyGrows)
{
    // Every shipped grant of another role is checked: none holds DELETE, and none may UPDATE the
    // access log or the periods' table.
    for (const GrantLine &line : Grants::Shipped()) {
        if (line.Role == QLatin1String("aufbewahrung"))
            continue;
        EXPECT_FALSE(line.Privileges.contains(QStringLiteral("DELETE"))) << line.Role.toStdString() << " " << line.Table.toStdString();
        if (line.Table == QLatin1String("ZUGRIFFSPROTOKOLL") || line.Table == QLatin1String("AUFBEWAHRUNG")) {
            EXPECT_FALSE(line.Privileges.contains(QStringLiteral("UPDATE"))) << line.Role.toStdString();
        }
    }
    db->Exec(QStringLiteral("INSERT INTO ZUGRIFFSPROTOKOLL (ZEITPUNKT, BENUTZER, WAS, MITARBEITER_ID) VALUES (NOW(), 'a', 'Verlauf', 2)"));
    // Each role gets a real account with its shipped rights, and every statement must fail.
    for (const QString &role : {QStringLiteral("station"), QStringLiteral("auswertung"), QStringLiteral("verwaltung")}) {
        const Account other = CreateAccount(*db, role);
        TMyConnection c;
        db->Configure(&c);
        c.Username = other.User;
        c.Password = other.Password;
        c.Open();
        for (const QString &statement :
             {QStringLiteral("DELETE FROM ZUGRIFFSPROTOKOLL"), QStringLiteral("UPDATE ZUGRIFFSPROTOKOLL SET BENUTZER = 'b'"),
              QStringLiteral("DELETE FROM ESD_MESSWERTE_SCHUHE"), QStringLiteral("DELETE FROM ABWESENHEITEN"),
              QStringLiteral("UPDATE AUFBEWAHRUNG SET DAUER = 1200")}) {
            QSqlQuery q(c.Handle());
            EXPECT_FALSE(q.exec(statement)) << role.toStdString() << ": " << statement.toStdString();
            // MySQL's errors 1142 and 1143 are the table- and column-level permission refusals, so
            // the failure is a denial and not a syntax or other error.
            EXPECT_TRUE(q.lastError().nativeErrorCode() == QLatin1String("1142")
                        || q.lastError().nativeErrorCode() == QLatin1String("1143"))
                << role.toStdString() << ": " << q.lastError().text().toStdString();
        }
        // Under the station's account the run must throw, and its message names the command that
        // grants the retention role.
        if (role == QLatin1String("station")) {
            Retention run(c, RetentionSettings::Read(c), kToday);
            try {
                run.Run();
                ADD_FAILURE() << "the station's account ran the retention";
            } catch (const Exception &e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("schwellwacht-datenbank grants aufbewahrung")))
                    << e.Message().toStdString();
            }
        }
    }
    EXPECT_EQ(db->Count(QStringLiteral("ZUGRIFFSPROTOKOLL")), 1);
    // The run's own account may not lengthen or shorten the periods either.
    QSqlQuery q(connection.Handle());
    // Neither may the retention account change a period, although it deletes and anonymises.
    EXPECT_FALSE(q.exec(QStringLiteral("UPDATE AUFBEWAHRUNG SET DAUER = 1")));
}

// The periods: read from the one table, a setting checked before it is written, a value
// out of range refused when read (a run then removes nothing).
TEST_F(RetentionTest, ThePeriodsComeFromTheTableAndAreCheckedBothWays)
{
    // The default periods as the table holds them.
    RetentionSettings s = RetentionSettings::Read(connection);
    EXPECT_EQ(s.urteile.value, 24);
    EXPECT_EQ(s.gaeste.value, 30);
    EXPECT_EQ(s.ausgeschiedene.value, 6);
    EXPECT_EQ(s.pruefungen.Text(), QStringLiteral("10 Jahre"));
    // KeptFrom goes back 24 months to midnight: from 2027-02-28 to 2025-02-28 00:00.
    EXPECT_EQ(s.urteile.KeptFrom(QDate(2027, 2, 28)), QDateTime(QDate(2025, 2, 28), QTime(0, 0)));
    QString problem;
    // The setting's name is accepted in any case and returned in the table's spelling.
    EXPECT_EQ(RetentionSettings::ParseSetting(QStringLiteral("urteile_monate=36"), &problem),
              std::make_optional(qMakePair(QStringLiteral("Urteile_Monate"), 36)));
    // 0 is outside the allowed 1 to 120.
    EXPECT_FALSE(RetentionSettings::ParseSetting(QStringLiteral("Urteile_Monate=0"), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("erlaubt sind 1 bis 120"))) << problem.toStdString();
    // A name without a period is refused as well.
    EXPECT_FALSE(RetentionSettings::ParseSetting(QStringLiteral("Fotos_Tage=3"), &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("keine Frist"))) << problem.toStdString();

    TMyConnection admin;
    db->Configure(&admin);
    // Written through the admin connection with who changed it and when; the retention account
    // then reads the new value and its author.
    RetentionSettings::Write(admin, QStringLiteral("Urteile_Monate"), 36, QStringLiteral("root"), kRunMoment);
    s = RetentionSettings::Read(connection);
    EXPECT_EQ(s.urteile.value, 36);
    EXPECT_EQ(s.urteile.changedBy, QStringLiteral("root"));
    // The direct UPDATE gets past Write's check; Read must then refuse the value rather than hand
    // a run a period of 0.
    db->Exec(QStringLiteral("UPDATE AUFBEWAHRUNG SET DAUER = 0 WHERE ART = 'Urteile_Monate'"));
    EXPECT_THROW(RetentionSettings::Read(connection), Exception);
}
