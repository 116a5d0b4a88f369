// The stations' alert mails: which look calls for which mail (once per incident, "wieder in
// Ordnung" when it clears), and the mails through libcurl to a real local mail server
// (python3-aiosmtpd) with STARTTLS and login: sent once, kept while the server is away,
// never sent to a server without STARTTLS, the password in no log line.

#include "auswertung/meldungen/AlertBook.h"
#include "auswertung/meldungen/SmtpSender.h"
#include "auswertung/meldungen/StationAlerts.h"
#include "auswertung/queries/TesterChecks.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "tests/auswertung/AlertSamples.h"
#include "tests/auswertung/MailSink.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects only the subjects, in the order Look returned the mails, so a test can compare the
// whole outcome of one look, including how many mails and which ones, against a single list.
QStringList Subjects(const QList<AlertMail> &mails)
{
    QStringList subjects;
    for (const AlertMail &m : mails)
        subjects << m.subject;
    return subjects;
}

// Builds one history line of the kind "Warten" for a station. A false ok marks the start of a wait
// for the database and a true ok its end; Look pairs such lines to time a wait that happened
// between two looks.
StationEvent Line(const QString &station, const QDateTime &at, bool ok, const QString &text)
{
    StationEvent e;
    e.station = station;
    e.at = at;
    e.merkmal = QStringLiteral("Warten");
    e.ok = ok;
    e.text = text;
    return e;
}

}  // namespace

// Station checks are looked at one after another on the same book. The book remembers what is
// open, so a repeated look with an unchanged picture must give no mail.
TEST(AlertBook, OneMailPerIncidentAndOneWhenItClears)
{
    AlertBook book;
    const StationThresholds t;
    StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    StationInfo tor2 = HealthyStation(QStringLiteral("Tor 2"));
    // Two healthy stations and no history lines give no mail at all. This is the base every later
    // step is measured against.
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());

    tor1.testerConnected = false;
    // A tester missing for 60 s stays quiet, while 301 s alerts below. So with default
    // StationThresholds the limit lies above 60 s and at or below 301 s.
    tor1.testerSinceSeconds = 60;  // not yet long enough
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());
    tor1.testerSinceSeconds = 301;
    EXPECT_EQ(Subjects(book.Look({tor1, tor2}, {}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – Testgerät nicht verbunden")});
    // The same incident seen again gives nothing, and neither does it growing to 900 s. There is
    // one mail per incident, not one per look.
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());
    tor1.testerSinceSeconds = 900;
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());

    tor1.testerConnected = true;
    // Reconnecting the tester closes the incident with exactly one mail. It is marked cleared, its
    // subject says "wieder in Ordnung", and its body names the problem that ended.
    const QList<AlertMail> cleared = book.Look({tor1, tor2}, {}, t);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.front().cleared);
    EXPECT_EQ(cleared.front().subject, QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung"));
    EXPECT_TRUE(cleared.front().body.contains(QStringLiteral("Testgerät nicht verbunden")));
    // After the clear nothing is left open in the book.
    EXPECT_EQ(book.OpenCount(), 0);
}

TEST(AlertBook, ASilentStationsLastWordNeitherOpensNorClears)
{
    AlertBook book;
    const StationThresholds t;
    StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    tor1.setAside = 1;
    // A set-aside count of 1 on an otherwise healthy station is enough to open one incident.
    EXPECT_EQ(book.Look({tor1}, {}, t).size(), 1);

    // Killed: only the silence is news; what it said before stays open.
    tor1.silentSeconds = 200;
    // The clock offset of 500 arrives together with the silence, but only the silence is mailed.
    // 200 s of silence appears as "3 min", so the minutes are 200/60 with the remainder dropped.
    tor1.clockOffsetSeconds = 500;
    EXPECT_EQ(Subjects(book.Look({tor1}, {}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – seit 3 min kein Lebenszeichen")});
    // Mending the set-aside count while the station is silent does not clear it. Growing silence
    // (400 s) does not repeat the silence mail either.
    tor1.setAside = 0;
    tor1.silentSeconds = 400;
    EXPECT_TRUE(book.Look({tor1}, {}, t).isEmpty());

    // Back: the silence clears, and so does what was mended meanwhile.
    tor1.silentSeconds = 5;
    // Resetting the offset keeps it from opening an incident once the station speaks again. That
    // leaves two clears: the silence and the set-aside incident mended while the station was
    // silent.
    tor1.clockOffsetSeconds = 0;
    EXPECT_EQ(Subjects(book.Look({tor1}, {}, t)), (QStringList{QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung"),
                                                               QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung")}));
}

TEST(AlertBook, AWaitThatEndedBetweenTwoLooksIsToldFromTheHistory)
{
    AlertBook book;
    const StationThresholds t;  // 10 min
    const QDateTime began(QDate(2026, 12, 1), QTime(6, 0));
    const StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    const QList<AlertMail> mails = book.Look(
        {tor1},
        {Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("3 Messungen warten auf die Datenbank")),
         Line(QStringLiteral("Tor 1"), began.addSecs(12 * 60), true, QStringLiteral("Alle wartenden Messungen sind gespeichert"))},
        t);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_FALSE(mails[0].cleared);
    // The minutes in the subject come from the two timestamps: 12 * 60 s between start and end
    // gives "12 min".
    EXPECT_TRUE(mails[0].subject.contains(QStringLiteral("Messungen warteten 12 min auf die Datenbank")));
    EXPECT_TRUE(mails[1].cleared);

    // A short wait is no incident; nor is one that was open already (the row told it).
    EXPECT_TRUE(book.Look({tor1},
                          {Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("1 Messung wartet")),
                           Line(QStringLiteral("Tor 1"), began.addSecs(60), true, QStringLiteral("Alle"))},
                          t)
                    .isEmpty());
}

// Tester checks go through LookAtTesterChecks on the same book as the station looks. The time
// compared against the due date is the one carried in each TesterCheckInfo, not the local clock.
TEST(AlertBook, AnOverdueTesterCheckAlertsOnceAndClearsAfterAPassingCheck)
{
    AlertBook book;
    const QDateTime passed(QDate(2027, 1, 5), QTime(7, 30));
    TesterCheckInfo tor1;
    tor1.pruefgeraet = QStringLiteral("Tor 1");
    tor1.station = QStringLiteral("Tor 1");
    tor1.lastAt = passed;
    tor1.lastPassed = true;
    tor1.lastPassedAt = passed;
    // With an interval of 30 days from the last passing check, the check is due 30 days after
    // passing.
    tor1.intervallTage = 30;
    // Looked at on the server's clock, day by day: nothing until the interval is over.
    for (int day : {0, 29, 30}) {
        tor1.now = passed.addDays(day);
        // Days 0, 29 and exactly 30 are all still in time; the streamed day shows which step
        // failed.
        EXPECT_TRUE(book.LookAtTesterChecks({tor1}).isEmpty()) << day;
    }
    // One minute past the 30 days is the first moment the check counts as overdue.
    tor1.now = passed.addDays(30).addSecs(60);
    const QList<AlertMail> overdue = book.LookAtTesterChecks({tor1});
    ASSERT_EQ(overdue.size(), 1);
    EXPECT_EQ(overdue.at(0).kind, QStringLiteral("Pruefung"));
    EXPECT_EQ(overdue.at(0).subject, QStringLiteral("Schwellwacht: Prüfgerät Tor 1 – Prüfung überfällig"));
    // The body names the due day, the passing day plus 30 days. The body is printed when the match
    // fails.
    EXPECT_TRUE(overdue.at(0).body.contains(QStringLiteral("fällig am 04.02.2027"))) << overdue.at(0).body.toStdString();
    tor1.now = passed.addDays(45);
    EXPECT_TRUE(book.LookAtTesterChecks({tor1}).isEmpty()) << "once per incident";
    // A failed check does not clear it; a passing one does.
    tor1.lastAt = tor1.now;
    tor1.lastPassed = false;
    EXPECT_TRUE(book.LookAtTesterChecks({tor1}).isEmpty());
    tor1.lastPassed = true;
    // Only a newer passing check clears the incident; its time becomes the new lastPassedAt.
    tor1.lastPassedAt = tor1.now;
    const QList<AlertMail> cleared = book.LookAtTesterChecks({tor1});
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.at(0).cleared);
    EXPECT_EQ(cleared.at(0).subject, QStringLiteral("Schwellwacht: Prüfgerät Tor 1 – wieder in Ordnung"));
    EXPECT_EQ(book.OpenCount(), 0);
    // A tester whose checks all failed is overdue at once; the station problems leave it be.
    TesterCheckInfo never;
    never.pruefgeraet = QStringLiteral("Tor 2");
    never.lastAt = tor1.now;
    never.now = tor1.now;
    EXPECT_EQ(book.LookAtTesterChecks({tor1, never}).size(), 1);
    // A station look with no stations leaves the tester incident alone: OpenCount stays 1. Station
    // looks and tester looks do not clear each other's incidents.
    EXPECT_TRUE(book.Look({}, {}, StationThresholds{}).isEmpty());
    EXPECT_EQ(book.OpenCount(), 1);
}

TEST(AlertBook, ATesterInUseThatWasNeverCheckedAlertsOnceUntilACheckPasses)
{
    AlertBook book;
    TesterCheckInfo tor3;
    tor3.pruefgeraet = QStringLiteral("Tor 3");
    tor3.station = QStringLiteral("Tor 3");
    // No check at all is recorded for this tester. It alerts with its own subject and with a body
    // saying the check is due before use.
    tor3.now = QDateTime(QDate(2027, 2, 1), QTime(6, 0));
    const QList<AlertMail> never = book.LookAtTesterChecks({tor3});
    ASSERT_EQ(never.size(), 1);
    EXPECT_EQ(never.at(0).kind, QStringLiteral("Pruefung"));
    EXPECT_EQ(never.at(0).subject, QStringLiteral("Schwellwacht: Prüfgerät Tor 3 – noch nie geprüft"));
    EXPECT_TRUE(never.at(0).body.contains(QStringLiteral("vor dem Einsatz fällig"))) << never.at(0).body.toStdString();
    // Looking again at the unchanged never-checked tester sends nothing more.
    EXPECT_TRUE(book.LookAtTesterChecks({tor3}).isEmpty());

    // Its first check failed: not fit for use, still the same incident.
    tor3.lastAt = tor3.now.addSecs(600);
    // A first check that failed (lastPassed stays false) is still the same open incident, so no
    // mail.
    tor3.lastPruefer = QStringLiteral("4711");
    EXPECT_TRUE(book.LookAtTesterChecks({tor3}).isEmpty());
    tor3.lastAt = tor3.now.addSecs(900);
    tor3.lastPassed = true;
    tor3.lastPassedAt = tor3.lastAt;
    // A passing check with an interval ends the incident. The clear mail's body names what it
    // ended.
    tor3.intervallTage = 30;
    const QList<AlertMail> cleared = book.LookAtTesterChecks({tor3});
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.at(0).cleared);
    EXPECT_EQ(cleared.at(0).subject, QStringLiteral("Schwellwacht: Prüfgerät Tor 3 – wieder in Ordnung"));
    EXPECT_TRUE(cleared.at(0).body.contains(QStringLiteral("noch nie geprüft")));
}

TEST(AlertBook, AWaitSeenOpenIsNotToldAgainFromTheHistory)
{
    AlertBook book;
    const StationThresholds t;  // 10 min
    const QDateTime began(QDate(2026, 12, 1), QTime(6, 0));
    const StationEvent begin = Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("1 Messung wartet auf die Datenbank"));
    const StationEvent end = Line(QStringLiteral("Tor 1"), began.addSecs(12 * 60), true, QStringLiteral("Alle gespeichert"));
    // The station row shows 30 waiting measurements for 11 minutes. The start line of the same
    // wait comes with it in the history.
    StationInfo waiting = HealthyStation(QStringLiteral("Tor 1"));
    waiting.waiting = 30;
    waiting.waitingSeconds = 11 * 60;
    const StationInfo done = HealthyStation(QStringLiteral("Tor 1"));

    // The database came back: the row and the line that began the wait are read together,
    // the verdicts are written, and the wait's end comes with the next look.
    EXPECT_EQ(Subjects(book.Look({waiting}, {begin}, t)),
              QStringList{QStringLiteral("Schwellwacht: Tor 1 – 30 Messungen warten seit 11 min")});
    // In the next look the row is healthy and the end line arrives. Only the clear is sent, not a
    // second incident from the history.
    EXPECT_EQ(Subjects(book.Look({done}, {end}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung")});

    // The next wait that nobody saw open is told from the history again.
    const QList<AlertMail> later = book.Look({done},
                                             {Line(QStringLiteral("Tor 1"), began.addSecs(3600), false, QStringLiteral("2")),
                                              Line(QStringLiteral("Tor 1"), began.addSecs(3600 + 15 * 60), true, QStringLiteral("ok"))},
                                             t);
    // A later 15-minute wait seen only in the history gives its own incident and its clear, two
    // mails. The history path works again once the earlier incident is closed.
    EXPECT_EQ(later.size(), 2);
}

namespace {

// Every Qt log message during a fixture test lands here, so the tests can count log lines and
// search them for passwords.
QStringList g_log;
void recordLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// The fixture runs the whole StationAlerts path against a real test database and a local mail
// server in a temporary folder. The database object is shared by the suite and built once.
class StationAlertsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("meldungen")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    void SetUp() override
    {
        // SetUp clears all three tables, so each test starts with no stations, history or tester
        // checks. It then points the connection at the test database and takes the mail settings
        // from a fresh sink.
        ASSERT_TRUE(folder.isValid());
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN_VERLAUF"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
        s_db->Configure(&connection);
        sink = std::make_unique<MailSink>(folder.path());
        settings.mail = sink->Settings();
        // Sets the tester threshold to 1 minute. With that, a station whose tester has been off
        // for 90 s alerts, and one off since 0 s does not.
        settings.stations.testerMinutes = 1;
        g_log.clear();
        // The previous handler is kept and put back in TearDown so the capture does not outlast
        // the test. g_log is cleared first so counts cover only this test.
        previous = qInstallMessageHandler(&recordLog);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    // A station with a tester that passed its check today (a tester never checked alerts too).
    void station(const QString &name, const QString &tester, int testerSecondsAgo, int silentSeconds = 5)
    {
        // Both STATION and PRUEFGERAET get the station name. The row records a passing check now
        // with a 30-day interval, so the tester check itself never alerts in these tests.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, "
                                  "INTERVALL_TAGE, BESTANDEN) VALUES (UUID(), ?, ?, '4711', NOW(), 30, 'J')"),
                   {name, name});
        // REPLACE keeps one row per station, so calling station again for the same name updates
        // its tester flag and its last sign of life. The last sign of life is set silentSeconds
        // before the server's NOW().
        s_db->Exec(QStringLiteral("REPLACE INTO ESD_STATIONEN (STATION, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN) "
                                  "VALUES (?, NOW() - INTERVAL ? SECOND, ?)"),
                   {name, silentSeconds, tester});
        // History lines are inserted, not replaced, so each call adds a tester line dated
        // testerSecondsAgo back. The tester flag doubles as its IN_ORDNUNG value.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) "
                                  "VALUES (?, NOW() - INTERVAL ? SECOND, 'Testgeraet', ?, 'x')"),
                   {name, testerSecondsAgo, tester});
    }

    static TestDatabase *s_db;
    QTemporaryDir folder;
    TMyConnection connection;
    std::unique_ptr<MailSink> sink;
    AuswertungSettings settings;
    QtMessageHandler previous = nullptr;
};

TestDatabase *StationAlertsTest::s_db = nullptr;

}  // namespace

TEST_F(StationAlertsTest, APulledTesterSendsOneMailAndOneWhenItIsBack)
{
    ASSERT_TRUE(sink->Start());
    StationAlerts alerts(settings);
    // Tor 1's tester is connected ("J"), while Tor 2's has been off for 90 s, past the 1-minute
    // threshold. Three runs must still deliver only the one Tor 2 mail.
    station(QStringLiteral("Tor 1"), QStringLiteral("J"), 600);
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    EXPECT_EQ(sink->Received(),
              QStringList{QStringLiteral("Schwellwacht: Tor 2 – Testgerät nicht verbunden | koordinator@example.com | melder")});

    // Reconnecting Tor 2 now gives exactly one more mail over two runs, the clear.
    station(QStringLiteral("Tor 2"), QStringLiteral("J"), 0);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    EXPECT_EQ(sink->Received().size(), 2);
    EXPECT_TRUE(sink->Received().value(1).startsWith(QStringLiteral("Schwellwacht: Tor 2 – wieder in Ordnung")));

    // A silent station goes to those named for silence.
    station(QStringLiteral("Tor 1"), QStringLiteral("J"), 600, 400);
    alerts.RunOnce(connection);
    EXPECT_EQ(sink->Received().value(2), QStringLiteral("Schwellwacht: Tor 1 – seit 6 min kein Lebenszeichen | it@example.com | melder"));
    EXPECT_EQ(alerts.SentMails(), 3);
}

TEST_F(StationAlertsTest, MailsWaitWhileTheMailServerIsAwayAndGoOutWhenItIsBack)
{
    // The sink is not started, so sending fails and the mail is kept as waiting, not dropped.
    StationAlerts alerts(settings);
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    alerts.RunOnce(connection);  // no mail server
    alerts.RunOnce(connection);
    EXPECT_EQ(alerts.WaitingMails(), 1);
    EXPECT_EQ(alerts.SentMails(), 0);
    // Two failed runs log the retry notice only once.
    EXPECT_EQ(g_log.filter(QStringLiteral("wird bei der nächsten Prüfung wiederholt")).size(), 1);  // logged once

    ASSERT_TRUE(sink->Start());
    // Once the server listens, the next run delivers the kept mail and empties the queue. It logs
    // once that the server accepts again.
    alerts.RunOnce(connection);
    EXPECT_EQ(alerts.WaitingMails(), 0);
    EXPECT_EQ(sink->Received().size(), 1);
    EXPECT_EQ(g_log.filter(QStringLiteral("nimmt wieder an")).size(), 1);
}

TEST_F(StationAlertsTest, NoLoginAndNoMailWithoutStartTlsAndThePasswordInNoLog)
{
    // Started with false, this server takes no STARTTLS. The mail must stay waiting and nothing
    // may reach the server.
    ASSERT_TRUE(sink->Start(false));
    StationAlerts alerts(settings);
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    alerts.RunOnce(connection);
    EXPECT_EQ(alerts.WaitingMails(), 1);
    EXPECT_TRUE(sink->Received().isEmpty());

    // A wrong password is refused by the server and kept out of the log as well.
    sink->Stop();
    ASSERT_TRUE(sink->Start());
    AuswertungSettings wrong = settings;
    wrong.mail.password = QStringLiteral("Falsches-Passwort-7");
    StationAlerts refused(wrong);
    refused.RunOnce(connection);
    EXPECT_EQ(refused.WaitingMails(), 1);
    EXPECT_TRUE(sink->Received().isEmpty());

    // There must be log output at all; otherwise the loop below would pass trivially. Every line
    // is checked for both the configured password and the wrong one.
    ASSERT_FALSE(g_log.isEmpty());
    for (const QString &line : g_log) {
        EXPECT_FALSE(line.contains(QStringLiteral("Geheim-Passwort-42"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Falsches-Passwort-7"))) << line.toStdString();
    }
}

TEST_F(StationAlertsTest, AnOverdueTesterCheckIsMailedOnceWhenTheServersClockPassesTheInterval)
{
    ASSERT_TRUE(sink->Start());
    // One passing check, inserted now with a 30-day interval, is in time, so the first run sends
    // nothing.
    s_db->Exec(
        QStringLiteral("INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, "
                       "BESTANDEN) VALUES (UUID(), 'Tor 1', 'Tor 1', '4711', NOW(), 30, 'J')"));
    StationAlerts alerts(settings);
    alerts.RunOnce(connection);
    EXPECT_TRUE(sink->Received().isEmpty());

    // The clock seam of the server: this connection's NOW() runs 31 days ahead.
    TMyQuery ahead(&connection);
    // SET TIMESTAMP shifts NOW() only for the session it runs on. Running it on the same
    // connection that RunOnce uses moves the alerts' view of the server clock 31 days ahead, past
    // the interval.
    ahead.SQL.SetText(QStringLiteral("SET TIMESTAMP = UNIX_TIMESTAMP() + 31 * 86400"));
    ahead.ExecSQL();
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    EXPECT_EQ(sink->Received(),
              QStringList{QStringLiteral("Schwellwacht: Prüfgerät Tor 1 – Prüfung überfällig | koordinator@example.com | melder")});

    // Checked and passed on that day: "wieder in Ordnung", once.
    s_db->Exec(
        QStringLiteral("INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, "
                       "BESTANDEN) VALUES (UUID(), 'Tor 1', 'Tor 1', '4711', NOW() + INTERVAL 31 DAY, 30, 'J')"));
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    ASSERT_EQ(sink->Received().size(), 2);
    EXPECT_TRUE(sink->Received().at(1).startsWith(QStringLiteral("Schwellwacht: Prüfgerät Tor 1 – wieder in Ordnung")));
}

TEST_F(StationAlertsTest, ARestartSendsNoSecondMailAndTellsWhatClearedWhileItWasDown)
{
    ASSERT_TRUE(sink->Start());
    // With a state file set, open incidents outlast the StationAlerts object. The temporary
    // instance below sends the mail and is destroyed at the end of its statement.
    settings.mail.stateFile = folder.filePath(QStringLiteral("Meldungen.zustand"));
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    StationAlerts(settings).RunOnce(connection);
    ASSERT_EQ(sink->Received().size(), 1);

    {
        StationAlerts restarted(settings);
        // The restarted instance loads the one open incident at construction. Two runs then send
        // no repeat, and it logs the counts it loaded once.
        EXPECT_EQ(restarted.OpenIncidents(), 1);
        restarted.RunOnce(connection);
        restarted.RunOnce(connection);
    }
    EXPECT_EQ(sink->Received().size(), 1) << "no second mail after the restart";
    EXPECT_EQ(g_log.filter(QStringLiteral("1 offene Störungen und 0 wartende Mails")).size(), 1);

    station(QStringLiteral("Tor 2"), QStringLiteral("J"), 0);
    // A third instance, built after the tester is back, still knows the incident from the file. It
    // sends the clear for what ended while no instance ran.
    StationAlerts again(settings);
    again.RunOnce(connection);
    again.RunOnce(connection);
    ASSERT_EQ(sink->Received().size(), 2);
    EXPECT_TRUE(sink->Received().at(1).startsWith(QStringLiteral("Schwellwacht: Tor 2 – wieder in Ordnung")));
    EXPECT_EQ(again.OpenIncidents(), 0);
}

TEST_F(StationAlertsTest, AMailTheServerHadNotTakenGoesOutOnceAfterARestart)
{
    settings.mail.stateFile = folder.filePath(QStringLiteral("Meldungen.zustand"));
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    // The first instance fails to send because no server runs. The waiting mail is stored with the
    // state, so the restarted instance starts with one waiting mail.
    StationAlerts(settings).RunOnce(connection);  // no mail server

    ASSERT_TRUE(sink->Start());
    StationAlerts restarted(settings);
    EXPECT_EQ(restarted.WaitingMails(), 1);
    restarted.RunOnce(connection);
    restarted.RunOnce(connection);
    // After the restart the stored mail goes out exactly once over two runs, and the queue ends
    // empty.
    EXPECT_EQ(sink->Received(),
              QStringList{QStringLiteral("Schwellwacht: Tor 2 – Testgerät nicht verbunden | koordinator@example.com | melder")});
    EXPECT_EQ(restarted.WaitingMails(), 0);
}

TEST_F(StationAlertsTest, ADamagedOrUnwritableStateFileCostsAtMostOneRepeatedMail)
{
    ASSERT_TRUE(sink->Start());
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);

    // Damaged: set aside, said in German, and the open incident is mailed once more.
    settings.mail.stateFile = folder.filePath(QStringLiteral("Meldungen.zustand"));
    StationAlerts(settings).RunOnce(connection);
    // Truncated JSON is written over "Meldungen.offen" in the state file's folder after the first
    // mail. The restarted instance cannot read it: it logs that the open incident is mailed once
    // more and moves the file aside as ".unlesbar".
    QFile damaged(folder.filePath(QStringLiteral("Meldungen.offen")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"Format\": 1, \"Buch\": {\"Off");
    damaged.close();
    {
        StationAlerts restarted(settings);
        restarted.RunOnce(connection);
        restarted.RunOnce(connection);
    }
    EXPECT_EQ(g_log.filter(QStringLiteral("ist nicht lesbar")).filter(QStringLiteral("ein weiteres Mal gemeldet")).size(), 1);
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Meldungen.offen.unlesbar"))));
    // The damage costs exactly one repeated Tor 2 mail, two in all.
    EXPECT_EQ(sink->Received().size(), 2);
    // A further instance sends nothing new, because the state was written again after the damaged
    // file was set aside.
    StationAlerts(settings).RunOnce(connection);
    EXPECT_EQ(sink->Received().size(), 2) << "written anew after the damage";

    // Unwritable (a file where its folder should be, which stops root as well): told once,
    // the mails go out all the same.
    QFile blocker(folder.filePath(QStringLiteral("kein-ordner")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    settings.mail.stateFile = folder.filePath(QStringLiteral("kein-ordner/Meldungen.zustand"));
    StationAlerts unwritable(settings);
    // The unwritable instance starts without a stored incident and mails Tor 2 again (three). The
    // reconnect then gives the clear (four). The save failure is logged only once across all three
    // runs.
    unwritable.RunOnce(connection);
    station(QStringLiteral("Tor 2"), QStringLiteral("J"), 0);
    unwritable.RunOnce(connection);
    unwritable.RunOnce(connection);
    EXPECT_EQ(sink->Received().size(), 4);
    EXPECT_EQ(g_log.filter(QStringLiteral("offene Störungen nicht gespeichert")).size(), 1);
}

TEST_F(StationAlertsTest, ATesterItsStationReportedButNobodyCheckedIsMailedOnceAndClearsWithItsFirstPassingCheck)
{
    ASSERT_TRUE(sink->Start());
    // Tor 5 reports its tester now, Tor 6 had one earlier (unplugged since), Tor 7 never had
    // one: only the testers in use are due for a check.
    const auto row = [](const QString &name, const QString &tester, const QString &everConnected) {
        s_db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN (STATION, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN) VALUES (?, NOW(), ?)"),
                   {name, tester});
        s_db->Exec(QStringLiteral("INSERT INTO ESD_STATIONEN_VERLAUF (STATION, ZEITPUNKT, MERKMAL, IN_ORDNUNG, TEXT) "
                                  "VALUES (?, NOW() - INTERVAL 1 DAY, 'Testgeraet', ?, 'x')"),
                   {name, everConnected});
    };
    row(QStringLiteral("Tor 5"), QStringLiteral("J"), QStringLiteral("J"));
    row(QStringLiteral("Tor 6"), QStringLiteral("N"), QStringLiteral("J"));
    row(QStringLiteral("Tor 7"), QStringLiteral("N"), QStringLiteral("N"));
    QStringList testers;
    // Latest lists only Tor 5 and Tor 6, in that order, each both never checked and overdue. Tor 7
    // is left out because its tester history line was never in order.
    for (const TesterCheckInfo &t : TesterChecks::Latest(connection)) {
        EXPECT_TRUE(t.NeverChecked() && t.Overdue()) << t.pruefgeraet.toStdString();
        testers << t.pruefgeraet;
    }
    EXPECT_EQ(testers, (QStringList{QStringLiteral("Tor 5"), QStringLiteral("Tor 6")}));

    // A threshold of 100000 minutes keeps Tor 6's unplugged tester from raising a station mail, so
    // only the tester check mails are compared.
    settings.stations.testerMinutes = 100000;  // the unplugged testers stay out of this
    StationAlerts alerts(settings);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    // Only the "Prüfgerät" mails are kept. Two runs give one "noch nie geprüft" mail per listed
    // tester.
    const QStringList never = sink->Received().filter(QStringLiteral("Prüfgerät"));
    EXPECT_EQ(never, (QStringList{QStringLiteral("Schwellwacht: Prüfgerät Tor 5 – noch nie geprüft | koordinator@example.com | melder"),
                                  QStringLiteral("Schwellwacht: Prüfgerät Tor 6 – noch nie geprüft | koordinator@example.com | melder")}));

    // A passing check for Tor 5 clears only Tor 5. Tor 6 stays open, which makes the third tester
    // check mail Tor 5's clear.
    s_db->Exec(
        QStringLiteral("INSERT INTO ESD_PRUEFGERAET_PRUEFUNG (KENNUNG, STATION, PRUEFGERAET, PRUEFER, ZEITPUNKT, INTERVALL_TAGE, "
                       "BESTANDEN) VALUES (UUID(), 'Tor 5', 'Tor 5', '4711', NOW(), 30, 'J')"));
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    ASSERT_EQ(sink->Received().filter(QStringLiteral("Prüfgerät")).size(), 3);
    EXPECT_TRUE(sink->Received()
                    .filter(QStringLiteral("Prüfgerät"))
                    .at(2)
                    .startsWith(QStringLiteral("Schwellwacht: Prüfgerät Tor 5 – wieder in Ordnung")));
}
