// The stations' alert mails: which look calls for which mail (once per incident, "wieder in
// Ordnung" when it clears), and the mails through libcurl to a real local mail server
// (python3-aiosmtpd) with STARTTLS and login: sent once, kept while the server is away,
// never sent to a server without STARTTLS, the password in no log line.

#include "auswertung/AlertBook.h"
#include "auswertung/SmtpSender.h"
#include "auswertung/StationAlerts.h"
#include "db/MyConnection.h"
#include "tests/auswertung/MailSink.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

StationInfo Station(const QString &name)
{
    StationInfo s;
    s.station = name;
    s.silentSeconds = 10;
    s.testerConnected = true;
    return s;
}

QStringList Subjects(const QList<AlertMail> &mails)
{
    QStringList subjects;
    for (const AlertMail &m : mails)
        subjects << m.subject;
    return subjects;
}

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

TEST(AlertBook, OneMailPerIncidentAndOneWhenItClears)
{
    AlertBook book;
    const StationThresholds t;
    StationInfo tor1 = Station(QStringLiteral("Tor 1"));
    StationInfo tor2 = Station(QStringLiteral("Tor 2"));
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());

    tor1.testerConnected = false;
    tor1.testerSinceSeconds = 60;  // not yet long enough
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());
    tor1.testerSinceSeconds = 301;
    EXPECT_EQ(Subjects(book.Look({tor1, tor2}, {}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – Testgerät nicht verbunden")});
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());
    tor1.testerSinceSeconds = 900;
    EXPECT_TRUE(book.Look({tor1, tor2}, {}, t).isEmpty());

    tor1.testerConnected = true;
    const QList<AlertMail> cleared = book.Look({tor1, tor2}, {}, t);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.front().cleared);
    EXPECT_EQ(cleared.front().subject, QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung"));
    EXPECT_TRUE(cleared.front().body.contains(QStringLiteral("Testgerät nicht verbunden")));
    EXPECT_EQ(book.OpenCount(), 0);
}

TEST(AlertBook, ASilentStationsLastWordNeitherOpensNorClears)
{
    AlertBook book;
    const StationThresholds t;
    StationInfo tor1 = Station(QStringLiteral("Tor 1"));
    tor1.setAside = 1;
    EXPECT_EQ(book.Look({tor1}, {}, t).size(), 1);

    // Killed: only the silence is news; what it said before stays open.
    tor1.silentSeconds = 200;
    tor1.clockOffsetSeconds = 500;
    EXPECT_EQ(Subjects(book.Look({tor1}, {}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – seit 3 min kein Lebenszeichen")});
    tor1.setAside = 0;
    tor1.silentSeconds = 400;
    EXPECT_TRUE(book.Look({tor1}, {}, t).isEmpty());

    // Back: the silence clears, and so does what was mended meanwhile.
    tor1.silentSeconds = 5;
    tor1.clockOffsetSeconds = 0;
    EXPECT_EQ(Subjects(book.Look({tor1}, {}, t)), (QStringList{QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung"),
                                                               QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung")}));
}

TEST(AlertBook, AWaitThatEndedBetweenTwoLooksIsToldFromTheHistory)
{
    AlertBook book;
    const StationThresholds t;  // 10 min
    const QDateTime began(QDate(2026, 12, 1), QTime(6, 0));
    const StationInfo tor1 = Station(QStringLiteral("Tor 1"));
    const QList<AlertMail> mails = book.Look(
        {tor1},
        {Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("3 Messungen warten auf die Datenbank")),
         Line(QStringLiteral("Tor 1"), began.addSecs(12 * 60), true, QStringLiteral("Alle wartenden Messungen sind gespeichert"))},
        t);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_FALSE(mails[0].cleared);
    EXPECT_TRUE(mails[0].subject.contains(QStringLiteral("Messungen warteten 12 min auf die Datenbank")));
    EXPECT_TRUE(mails[1].cleared);

    // A short wait is no incident; nor is one that was open already (the row told it).
    EXPECT_TRUE(book.Look({tor1},
                          {Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("1 Messung wartet")),
                           Line(QStringLiteral("Tor 1"), began.addSecs(60), true, QStringLiteral("Alle"))},
                          t)
                    .isEmpty());
}

TEST(AlertBook, AWaitSeenOpenIsNotToldAgainFromTheHistory)
{
    AlertBook book;
    const StationThresholds t;  // 10 min
    const QDateTime began(QDate(2026, 12, 1), QTime(6, 0));
    const StationEvent begin = Line(QStringLiteral("Tor 1"), began, false, QStringLiteral("1 Messung wartet auf die Datenbank"));
    const StationEvent end = Line(QStringLiteral("Tor 1"), began.addSecs(12 * 60), true, QStringLiteral("Alle gespeichert"));
    StationInfo waiting = Station(QStringLiteral("Tor 1"));
    waiting.waiting = 30;
    waiting.waitingSeconds = 11 * 60;
    const StationInfo done = Station(QStringLiteral("Tor 1"));

    // The database came back: the row and the line that began the wait are read together,
    // the verdicts are written, and the wait's end comes with the next look.
    EXPECT_EQ(Subjects(book.Look({waiting}, {begin}, t)),
              QStringList{QStringLiteral("Schwellwacht: Tor 1 – 30 Messungen warten seit 11 min")});
    EXPECT_EQ(Subjects(book.Look({done}, {end}, t)), QStringList{QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung")});

    // The next wait that nobody saw open is told from the history again.
    const QList<AlertMail> later = book.Look({done},
                                             {Line(QStringLiteral("Tor 1"), began.addSecs(3600), false, QStringLiteral("2")),
                                              Line(QStringLiteral("Tor 1"), began.addSecs(3600 + 15 * 60), true, QStringLiteral("ok"))},
                                             t);
    EXPECT_EQ(later.size(), 2);
}

namespace {

QStringList g_log;
void recordLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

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
        ASSERT_TRUE(folder.isValid());
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN"));
        s_db->Exec(QStringLiteral("DELETE FROM ESD_STATIONEN_VERLAUF"));
        s_db->Configure(&connection);
        sink = std::make_unique<MailSink>(folder.path());
        settings.mail = sink->Settings();
        settings.stations.testerMinutes = 1;
        g_log.clear();
        previous = qInstallMessageHandler(&recordLog);
    }
    void TearDown() override { qInstallMessageHandler(previous); }

    void station(const QString &name, const QString &tester, int testerSecondsAgo, int silentSeconds = 5)
    {
        s_db->Exec(QStringLiteral("REPLACE INTO ESD_STATIONEN (STATION, LETZTES_LEBENSZEICHEN, TESTGERAET_VERBUNDEN) "
                                  "VALUES (?, NOW() - INTERVAL ? SECOND, ?)"),
                   {name, silentSeconds, tester});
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
    station(QStringLiteral("Tor 1"), QStringLiteral("J"), 600);
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    alerts.RunOnce(connection);
    EXPECT_EQ(sink->Received(),
              QStringList{QStringLiteral("Schwellwacht: Tor 2 – Testgerät nicht verbunden | koordinator@example.com | melder")});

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
    StationAlerts alerts(settings);
    station(QStringLiteral("Tor 2"), QStringLiteral("N"), 90);
    alerts.RunOnce(connection);  // no mail server
    alerts.RunOnce(connection);
    EXPECT_EQ(alerts.WaitingMails(), 1);
    EXPECT_EQ(alerts.SentMails(), 0);
    EXPECT_EQ(g_log.filter(QStringLiteral("wird bei der nächsten Prüfung wiederholt")).size(), 1);  // logged once

    ASSERT_TRUE(sink->Start());
    alerts.RunOnce(connection);
    EXPECT_EQ(alerts.WaitingMails(), 0);
    EXPECT_EQ(sink->Received().size(), 1);
    EXPECT_EQ(g_log.filter(QStringLiteral("nimmt wieder an")).size(), 1);
}

TEST_F(StationAlertsTest, NoLoginAndNoMailWithoutStartTlsAndThePasswordInNoLog)
{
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

    ASSERT_FALSE(g_log.isEmpty());
    for (const QString &line : g_log) {
        EXPECT_FALSE(line.contains(QStringLiteral("Geheim-Passwort-42"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Falsches-Passwort-7"))) << line.toStdString();
    }
}
