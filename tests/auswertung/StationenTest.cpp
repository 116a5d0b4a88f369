// The Stationen page: what the stations wrote about themselves, told in words and colour,
// every age against the server's clock; and the words for each problem and when it alerts.

#include "auswertung/pages/StationenPage.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "auswertung/queries/StationStatus.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "db/MyConnection.h"
#include "db/YesNo.h"
#include "platform/Convert.h"
#include "tests/auswertung/StationenRender.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// A station with a recent heartbeat and a connected tester; with the default thresholds it yields
// no problems, so each case below changes one field and checks only the words that change brings.
StationInfo Healthy()
{
    StationInfo s;
    s.station = QStringLiteral("Tor 1");
    s.silentSeconds = 20;
    s.testerConnected = true;
    return s;
}

// Puts "! " before problems that alert and two spaces before the rest, so one list comparison
// checks both the text and the alert flag of every problem, in order.
QStringList Words(const QList<StationProblem> &problems)
{
    QStringList words;
    for (const StationProblem &p : problems)
        words << (p.alerts ? QStringLiteral("! ") : QStringLiteral("  ")) + p.text;
    return words;
}

}  // namespace

TEST(StationStatus, EachProblemInItsWordsAndWhenItAlerts)
{
    // `what` names the case in the failure message, `change` is applied to a fresh copy of
    // Healthy(), and `words` lists the expected problems in the order Problems() returns them.
    struct Case {
        const char *what;
        std::function<void(StationInfo &)> change;
        QStringList words;
    };
    // The pairs of cases fix the thresholds from both sides: silent 170 s says nothing but 12 min
    // 5 s alerts; a tester missing 30 s is shown without alert but 301 s alerts; a clock 60 s
    // behind is fine but 75 s ahead alerts. Ages are whole minutes rounded down, so 40 s reads "0
    // min" and 90 s reads "1 min".
    const std::vector<Case> cases = {
        {"all well", [](StationInfo &) {}, {}},
        {"silent, not yet long", [](StationInfo &s) { s.silentSeconds = 170; }, {}},
        {"silent for 12 min", [](StationInfo &s) { s.silentSeconds = 12 * 60 + 5; }, {QStringLiteral("! seit 12 min kein Lebenszeichen")}},
        {"silent for hours",
         [](StationInfo &s) { s.silentSeconds = 2 * 3600 + 5 * 60; },
         {QStringLiteral("! seit 2 h 5 min kein Lebenszeichen")}},
        {"silent for days", [](StationInfo &s) { s.silentSeconds = 3 * 86400; }, {QStringLiteral("! seit 3 Tagen kein Lebenszeichen")}},
        {"tester just pulled",
         [](StationInfo &s) { s.testerConnected = false, s.testerSinceSeconds = 30; },
         {QStringLiteral("  Testgerät nicht verbunden")}},
        {"tester pulled long ago",
         [](StationInfo &s) { s.testerConnected = false, s.testerSinceSeconds = 301; },
         {QStringLiteral("! Testgerät nicht verbunden")}},
        {"three waiting",
         [](StationInfo &s) { s.waiting = 3, s.waitingSeconds = 14 * 60; },
         {QStringLiteral("! 3 Messungen warten seit 14 min")}},
        {"one waiting a moment",
         [](StationInfo &s) { s.waiting = 1, s.waitingSeconds = 40; },
         {QStringLiteral("  1 Messung wartet seit 0 min")}},
        {"set aside", [](StationInfo &s) { s.setAside = 2; }, {QStringLiteral("! 2 Messungen ausgesondert")}},
        {"a check of the tester waits",
         [](StationInfo &s) { s.checksWaiting = 1, s.checksWaitingSeconds = 3 * 3600; },
         {QStringLiteral("  1 Prüfung des Prüfgeräts wartet seit 3 h auf die Datenbank")}},
        {"two checks wait",
         [](StationInfo &s) { s.checksWaiting = 2, s.checksWaitingSeconds = 90; },
         {QStringLiteral("  2 Prüfungen des Prüfgeräts warten seit 1 min auf die Datenbank")}},
        {"clock ahead", [](StationInfo &s) { s.clockOffsetSeconds = 75; }, {QStringLiteral("! Uhr geht 75 s vor")}},
        {"clock within the minute", [](StationInfo &s) { s.clockOffsetSeconds = -60; }, {}},
        {"door",
         [](StationInfo &s) { s.doorProblem = QStringLiteral("Tür: Modul antwortet nicht"); },
         {QStringLiteral("  Tür: Modul antwortet nicht")}},
        {"server certificate good for months",
         [](StationInfo &s) {
             // The expiry sets only the date in the text; certificateSecondsLeft decides whether
             // anything is said, and 31 days left is far enough off for silence.
             s.certificateExpiry = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);
             s.certificateSecondsLeft = 31 * 86400;
         },
         {}},
        {"server certificate ends within 30 days",
         [](StationInfo &s) {
             // 12 days and 5 seconds left reads "in 12 Tagen": the leftover seconds are dropped,
             // and the problem is shown without alerting.
             s.certificateExpiry = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);
             s.certificateSecondsLeft = 12 * 86400 + 5;
         },
         {QStringLiteral("  Zertifikat des Datenbankservers läuft am 01.03.2027 ab (in 12 Tagen)")}},
        {"server certificate over",
         [](StationInfo &s) {
             // Any negative time left, here one minute, turns the wording into "abgelaufen", still
             // without the alert marker.
             s.certificateExpiry = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);
             s.certificateSecondsLeft = -60;
         },
         {QStringLiteral("  Zertifikat des Datenbankservers ist am 01.03.2027 abgelaufen")}},
    };
    for (const Case &c : cases) {
        // Every case starts from its own copy, so no change leaks into the next case.
        StationInfo s = Healthy();
        c.change(s);
        // StationThresholds{} are the default thresholds that all the expectations above assume.
        EXPECT_EQ(Words(StationStatus::Problems(s, StationThresholds{})), c.words) << c.what;
    }
    // An empty problem list is level Ok.
    EXPECT_EQ(StationStatus::LevelOf({}), StationStatus::Level::Ok);
}

namespace {

// One test database serves the whole suite; each test empties the station tables and connects
// anew, so every test sees only the rows it writes itself.
class StationenPageTest : public ::testing::Test {
protected:
    // Created once per suite and shared through the static pointer by every test in it.
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("stationen")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // All four tables the page reads are emptied, so rows from an earlier test cannot show up
        // in the next rendering.
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN_VERLAUF"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
        // Points this test's connection at the suite's database before any rendering.
        s_db->Configure(&m_connection);
    }
    // A check of a tester, days before the server's now, with one reading of the left shoe.
    void check(const QString &tester, int daysAgo, bool passed, int interval = 30, const QString &reading = QStringLiteral("7.6E5"))
    {
        // The same J/N flag marks the check and its single reading, so a failed check always has a
        // failing reading.
        const QString flag = YesNo(passed);
        // The station and the tester carry the same name, and the time is taken from NOW() on the
        // server, so the page's ages and due dates are measured against the same clock.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, "
                                  "INTERVALL_TAGE, BESTANDEN) VALUES (UUID(), ?, ?, '4711', NOW() - INTERVAL ? DAY, ?, ?)"),
                   {tester, tester, daysAgo, interval, flag});
        // The reading is attached to the check with the highest PRUEFUNG_ID, taken as the one just
        // inserted; its key comes from that row because UUID() is not known to the test.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_PRUEFGERAET_MESSWERTE (KENNUNG, KANAL, SOLLWERT_OHM, TOLERANZ_PROZENT, MESSWERT, "
                                  "BESTANDEN) SELECT KENNUNG, 'Schuh links', 750000, 10, ?, ? FROM ESD_PRUEFGERAET_PRUEFUNG "
                                  "ORDER BY PRUEFUNG_ID DESC LIMIT 1"),
                   {reading, flag});
    }
    // A station as its heartbeat writes it, seconds before the server's now.
    void station(const QString &name, int silentSeconds, const QString &tester = QStringLiteral("J"), int waiting = 0,
                 int waitingSeconds = 0)
    {
        // `waiting` is bound twice, once for the count and once in the IF, which leaves
        // AELTESTE_WARTENDE NULL when nothing waits; `tester` goes into TESTGERAET_VERBUNDEN as J
        // or N.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN (STATION, VERSION, GESTARTET_AM, LETZTES_LEBENSZEICHEN, "
                                  "TESTGERAET_VERBUNDEN, WARTENDE_MESSUNGEN, AELTESTE_WARTENDE) VALUES (?, '1.0', NOW() - INTERVAL 1 DAY, "
                                  "NOW() - INTERVAL ? SECOND, ?, ?, IF(? > 0, NOW() - INTERVAL ? SECOND, NULL))"),
                   {name, silentSeconds, tester, waiting, waiting, waitingSeconds});
    }
    // One history row of a station, `secondsAgo` before the server's now; `ok` is the J/N written
    // to IN_ORDNUNG.
    void line(const QString &name, int secondsAgo, const QString &merkmal, const QString &ok, const QString &text)
    {
        s_db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) "
                                  "VALUES (?, NOW() - INTERVAL ? SECOND, ?, ?, ?)"),
                   {name, secondsAgo, merkmal, ok, text});
    }
    QString render() { return RenderStationen(m_connection); }
    // The row of the station (or of the tester) as the page shows it.
    QString rowOf(const QString &html, const QString &name, const QString &attribute = QStringLiteral("data-station"))
    {
        // The slice starts at the attribute, not at the `<tr`, so the row's class is not in it;
        // that is why the tests look for the class in the whole page. If no `</tr>` follows, the
        // length is negative and mid() returns the rest of the page.
        const qsizetype start = html.indexOf(QStringLiteral("%1=\"%2\"").arg(attribute, name));
        if (start < 0)
            return QString();
        return html.mid(start, html.indexOf(QStringLiteral("</tr>"), start) - start);
    }

    static TestDatabase *s_db;
    TMyConnection m_connection;
};

TestDatabase *StationenPageTest::s_db = nullptr;

}  // namespace

TEST_F(StationenPageTest, AHealthyASilentAndAWaitingStationEachInTheirColourAndWords)
{
    // Tor 1 is healthy, Tor 2 has been silent 12 min 10 s, Tor 3 reports no tester and three
    // measurements waiting for 14 min 3 s.
    station(QStringLiteral("Tor 1"), 20);
    station(QStringLiteral("Tor 2"), 12 * 60 + 10);
    station(QStringLiteral("Tor 3"), 30, QStringLiteral("N"), 3, 14 * 60 + 3);
    line(QStringLiteral("Tor 3"), 600, QStringLiteral("Testgeraet"), QStringLiteral("N"), QStringLiteral("Testgerät nicht verbunden"));
    // Forty days old, so it lies outside the 30-day history and its text must not appear.
    line(QStringLiteral("Tor 1"), 40 * 86400, QStringLiteral("Start"), QStringLiteral("J"), QStringLiteral("vor langer Zeit"));
    // Markup in both the station name and the text checks that the history escapes every field.
    line(QStringLiteral("Tor <b>"), 60, QStringLiteral("Start"), QStringLiteral("J"), QStringLiteral("<script>x</script>"));

    const QString html = render();
    const QString healthy = rowOf(html, QStringLiteral("Tor 1"));
    EXPECT_TRUE(healthy.contains(QStringLiteral("in Ordnung")));
    // Checked on the whole page because rowOf() starts after the class.
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"station gut\" data-station=\"Tor 1\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"station stoerung\" data-station=\"Tor 2\"")));
    EXPECT_TRUE(rowOf(html, QStringLiteral("Tor 2")).contains(QStringLiteral("seit 12 min kein Lebenszeichen")));
    const QString waiting = rowOf(html, QStringLiteral("Tor 3"));
    EXPECT_TRUE(waiting.contains(QStringLiteral("Testgerät nicht verbunden")));
    EXPECT_TRUE(waiting.contains(QStringLiteral("3 Messungen warten seit 14 min")));

    // The history: the last 30 days only, newest first, every text escaped.
    EXPECT_TRUE(html.contains(QStringLiteral("Verlauf der letzten 30 Tage")));
    EXPECT_FALSE(html.contains(QStringLiteral("vor langer Zeit")));
    // Newest first: the Tor <b> line, 60 s old, must come before Tor 3's line, 600 s old.
    EXPECT_LT(html.indexOf(QStringLiteral("&lt;script&gt;")), html.indexOf(QStringLiteral("Testgerät nicht verbunden</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>x")));
    EXPECT_FALSE(html.contains(QStringLiteral("Tor <b>")));
}

// What the heartbeats tell of the encryption: which stations still connect in plain text
// (before the server requires TLS), and the server certificate's end a month ahead.
TEST_F(StationenPageTest, EachStationsEncryptionAndTheServerCertificatesComingEnd)
{
    // Tor 1's certificate ends in 400 days, Tor 2's in 10 days and an hour; Tor 3 gets no cipher
    // at all.
    station(QStringLiteral("Tor 1"), 20);
    station(QStringLiteral("Tor 2"), 20);
    station(QStringLiteral("Tor 3"), 20);
    s_db->Exec(
        QStringLiteral("UPDATE ESD_STATIONEN SET DB_VERSCHLUESSELUNG = 'TLS_AES_256_GCM_SHA384', "
                       "DB_ZERTIFIKAT_BIS = UTC_TIMESTAMP() + INTERVAL 400 DAY WHERE STATION = 'Tor 1'"));
    s_db->Exec(
        QStringLiteral("UPDATE ESD_STATIONEN SET DB_VERSCHLUESSELUNG = 'TLS_AES_256_GCM_SHA384', "
                       "DB_ZERTIFIKAT_BIS = UTC_TIMESTAMP() + INTERVAL 10 DAY + INTERVAL 1 HOUR WHERE STATION = 'Tor 2'"));
    const QString html = render();
    const QString tls = rowOf(html, QStringLiteral("Tor 1"));
    EXPECT_TRUE(tls.contains(QStringLiteral("<span title=\"TLS_AES_256_GCM_SHA384\">TLS</span>"))) << tls.toStdString();
    EXPECT_TRUE(tls.contains(QStringLiteral("in Ordnung")));
    const QString ending = rowOf(html, QStringLiteral("Tor 2"));
    // A certificate ending within the month colours the station "warnung", not "stoerung",
    // matching the problem that is shown without alert.
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"station warnung\" data-station=\"Tor 2\"")));
    // The expected date is computed the way the page shows it: the UTC end in local time. The
    // extra hour rounds down, so the count still reads 10 days.
    EXPECT_TRUE(ending.contains(
        QStringLiteral("data-art=\"Zertifikat\">Zertifikat des Datenbankservers läuft am %1 ab (in 10 Tagen)")
            .arg(QDateTime::currentDateTimeUtc().addDays(10).addSecs(3600).toLocalTime().toString(QStringLiteral("dd.MM.yyyy")))))
        << ending.toStdString();
    // Without DB_VERSCHLUESSELUNG the station counts as connecting in plain text.
    EXPECT_TRUE(rowOf(html, QStringLiteral("Tor 3")).contains(QStringLiteral("unverschlüsselt")));
}

TEST_F(StationenPageTest, NoStationYet)
{
    // With every table emptied in SetUp() the page shows only this notice.
    EXPECT_TRUE(render().contains(QStringLiteral("Noch keine Station hat sich gemeldet.")));
}

TEST_F(StationenPageTest, EachTestersLastCheckItsNextDueDateAndTheHistory)
{
    station(QStringLiteral("Tor 1"), 20);
    station(QStringLiteral("Tor 2"), 20);
    station(QStringLiteral("Tor 3"), 20);
    // Tor 4 reports no tester, so it has none to check.
    station(QStringLiteral("Tor 4"), 20, QStringLiteral("N"));
    // Tor 1 passed 5 days ago with a 30-day interval, so it is due 25 days from today.
    check(QStringLiteral("Tor 1"), 5, true);
    check(QStringLiteral("Tor 2"), 40, true);
    // Tor 2 passed 40 days ago and failed 2 days ago; the failed check does not move the due date,
    // so 40 − 30 gives ten days overdue. Its reading carries markup to check the escaping.
    check(QStringLiteral("Tor 2"), 2, false, 30, QStringLiteral("<b>OVR</b>"));

    const QString html = render();
    // The due date as DateToStr() writes today's local date plus 25 days.
    const QString pageDue = DateToStr(QDate::currentDate().addDays(25));
    // The attribute picks the tester's row, not the station's row of the same name.
    const QString ok = rowOf(html, QStringLiteral("Tor 1"), QStringLiteral("data-pruefgeraet"));
    EXPECT_TRUE(ok.contains(QStringLiteral("fällig am %1").arg(pageDue))) << ok.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"pruefgeraet gut\" data-pruefgeraet=\"Tor 1\"")));
    // The last check failed; the one before it passed 40 days ago: ten days overdue.
    const QString overdue = rowOf(html, QStringLiteral("Tor 2"), QStringLiteral("data-pruefgeraet"));
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"pruefgeraet stoerung\" data-pruefgeraet=\"Tor 2\"")));
    EXPECT_TRUE(overdue.contains(QStringLiteral("seit 10 Tagen überfällig"))) << overdue.toStdString();
    EXPECT_TRUE(overdue.contains(QStringLiteral("nicht bestanden")));
    // Tor 3 reports its tester and was never checked: due before use, red. Tor 4 never saw a
    // tester: nothing to check yet.
    const QString never = rowOf(html, QStringLiteral("Tor 3"), QStringLiteral("data-pruefgeraet"));
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"pruefgeraet stoerung\" data-pruefgeraet=\"Tor 3\"")));
    EXPECT_TRUE(never.contains(QStringLiteral("noch nie geprüft")));
    EXPECT_TRUE(never.contains(QStringLiteral("Nächste Prüfung\">sofort"))) << never.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"pruefgeraet warnung\" data-pruefgeraet=\"Tor 4\"")));
    EXPECT_TRUE(
        rowOf(html, QStringLiteral("Tor 4"), QStringLiteral("data-pruefgeraet")).contains(QStringLiteral("noch kein Testgerät gemeldet")));

    // The history, newest first, with the readings, escaped.
    EXPECT_TRUE(html.contains(QStringLiteral("Verlauf der Prüfungen")));
    // The failing reading is escaped and marked as outside the tolerance.
    EXPECT_TRUE(html.contains(QStringLiteral("Schuh links &lt;b&gt;OVR&lt;/b&gt; (außerhalb der Toleranz)")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>OVR")));
    // Newest first: the failed check of 2 days ago comes before Tor 1's passing check of 5 days
    // ago, the newest "7.6E5" reading.
    EXPECT_LT(html.indexOf(QStringLiteral("Schuh links &lt;b&gt;OVR")), html.indexOf(QStringLiteral("Schuh links 7.6E5 (in Ordnung)")));
}
