// The scheduled mails: when the morning summary and the weekly report are due, the
// morning summary per department (responsible person from the master data, the rest to
// the coordinator, people reported absent left out), the weekly report's CSV attachment,
// and "once": not again after a restart the same day or week, not lost when the mail
// server is away. Against the real database and the real local mail server, with the
// clock fixed instead of waiting.

#include "auswertung/meldungen/MailMessage.h"
#include "auswertung/meldungen/ReportSchedule.h"
#include "auswertung/meldungen/ReportState.h"
#include "auswertung/meldungen/StationAlerts.h"
#include "db/MyConnection.h"
#include "db/YesNo.h"
#include "platform/Clock.h"
#include "tests/auswertung/MailSink.h"
#include "tests/support/Seed.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Builds a local date and time with zero seconds.
QDateTime at(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

}  // namespace

TEST(ReportSchedule, ReadsDaysAndTimes)
{
    // Each case is a schedule text, whether it must name exactly one day (as the weekly report
    // does), the expected days as Monday=1 … Sunday=7, and the time.
    struct Case {
        const char *text;
        bool oneDay;
        QList<int> days;  // empty: refused
        QTime time;
    };
    // A bare time means every day. Lists and ranges combine, with the days sorted and lowercase
    // accepted, so "sa-so,Mo" gives 1, 6, 7. Refused: hour 25, minute 60, a dot as separator, a
    // range that wraps past Sunday, an unknown or half-written day, and more or fewer than one day
    // when oneDay is set.
    const QList<Case> cases = {
        {"06:30", false, {1, 2, 3, 4, 5, 6, 7}, QTime(6, 30)},
        {"Mo-Fr 06:30", false, {1, 2, 3, 4, 5}, QTime(6, 30)},
        {"Mo,Mi,Fr 7:15", false, {1, 3, 5}, QTime(7, 15)},
        {"sa-so,Mo 05:00", false, {1, 6, 7}, QTime(5, 0)},
        {"Montag 07:00", true, {1}, QTime(7, 0)},
        {"Do 23:59", true, {4}, QTime(23, 59)},
        {"25:00", false, {}, {}},
        {"06:60", false, {}, {}},
        {"6.30", false, {}, {}},
        {"Fr-Mo 06:30", false, {}, {}},
        {"Xy 06:30", false, {}, {}},
        {"Mo- 06:30", false, {}, {}},
        {"Mo-Fr 07:00", true, {}, {}},
        {"07:00", true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.days.isEmpty()) {
            EXPECT_THROW(ReportTime::Parse(QString::fromUtf8(c.text), c.oneDay), std::invalid_argument);
            continue;
        }
        const ReportTime t = ReportTime::Parse(QString::fromUtf8(c.text), c.oneDay);
        EXPECT_EQ(t.days, c.days);
        EXPECT_EQ(t.time, c.time);
    }
    // Empty text is no error: it gives a time that is switched off.
    EXPECT_FALSE(ReportTime::Parse(QString(), false).Enabled());
}

TEST(ReportSchedule, DueOnceItsMomentHasComeAndOncePerDayOrWeek)
{
    // The morning summary is due on a listed day once its time has come, if it was not already
    // sent that day.
    const ReportTime morning = ReportTime::Parse(QStringLiteral("Mo-Fr 06:30"), false);
    const QDate wednesday(2026, 12, 16), tuesday(2026, 12, 15), saturday(2026, 12, 19);
    struct MorningCase {
        QDateTime now;
        QDate lastSent;
        bool due;
    };
    // Just before 06:30 it is not yet due. From 06:30 it is due with nothing sent. At 17:00 it is
    // still due when the last send was the day before, which is how a missed moment is caught up.
    // After sending it that morning it is not due again. Saturday is not listed, so nothing is due
    // even though the last send lies days back.
    for (const MorningCase &c : QList<MorningCase>{
             {QDateTime(wednesday, QTime(6, 29, 59)), QDate(), false},
             {QDateTime(wednesday, QTime(6, 30)), QDate(), true},
             {QDateTime(wednesday, QTime(17, 0)), tuesday, true},  // the service was down at 06:30
             {QDateTime(wednesday, QTime(6, 31)), wednesday, false},
             {QDateTime(saturday, QTime(7, 0)), tuesday, false},
         }) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ReportSchedule::MorningDue(morning, c.now, c.lastSent), c.due);
    }

    // The weekly report (Wednesday 07:00 here) compares lastWeek, the Monday of the week it last
    // went out, with the current week.
    const ReportTime weekly = ReportTime::Parse(QStringLiteral("Mi 07:00"), true);
    const QDate monday(2026, 12, 14), mondayBefore(2026, 12, 7);
    struct WeekCase {
        QDateTime now;
        QDate lastWeek;
        bool due;
    };
    // It is not due before this week's Wednesday 07:00. Once that moment has passed it stays due,
    // even on Saturday, until this week's Monday is recorded. With nothing recorded it is due.
    for (const WeekCase &c : QList<WeekCase>{
             {QDateTime(tuesday, QTime(8, 0)), mondayBefore, false},
             {QDateTime(wednesday, QTime(6, 59)), mondayBefore, false},
             {QDateTime(wednesday, QTime(7, 0)), mondayBefore, true},
             {QDateTime(saturday, QTime(12, 0)), mondayBefore, true},  // down from Wednesday to Saturday
             {QDateTime(saturday, QTime(12, 0)), monday, false},
             {QDateTime(wednesday, QTime(7, 0)), QDate(), true},
         }) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ReportSchedule::WeeklyDue(weekly, c.now, c.lastWeek), c.due);
    }
}

// Where the state of sent mails is kept: next to the settings file by default, in the directory
// from STATE_DIRECTORY when that is set, and at an explicit Zustandsdatei path above both.
TEST(ReportSchedule, TheSettingsFileNamesTimesRecipientsAndWhereTheStateIsKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Auswertung.ini"));
    const auto load = [&](const QByteArray &meldungen) {
        QFile f(path);
        // Truncate makes each load see only the [Meldungen] text passed in.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write("[Datenbank]\nBenutzer=leser\n[Meldungen]\n" + meldungen);
        f.close();
        return AuswertungSettings::Load(path);
    };
    // The environment is process-wide, so the variable is cleared before the default case and
    // cleared again at the end to keep other tests free of it.
    qunsetenv("STATE_DIRECTORY");
    AuswertungSettings s = load("Morgenzusammenfassung=Mo-Fr 06:30\nWochenbericht=Mo 07:00\nEmpfaenger_Morgen=schicht@example.com\n");
    EXPECT_EQ(s.mail.morning.days, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(s.mail.weekly.days, QList<int>{1});
    EXPECT_EQ(s.mail.RecipientsFor(QStringLiteral("Morgen")), QStringList{QStringLiteral("schicht@example.com")});
    EXPECT_EQ(s.mail.stateFile, path + QStringLiteral(".zustand"));

    qputenv("STATE_DIRECTORY", "/var/lib/schwellwacht-auswertung");
    EXPECT_EQ(load("").mail.stateFile, QStringLiteral("/var/lib/schwellwacht-auswertung/Meldungen.zustand"));
    EXPECT_EQ(load("Zustandsdatei=/srv/z\n").mail.stateFile, QStringLiteral("/srv/z"));
    qunsetenv("STATE_DIRECTORY");

    // Refused: a weekly report with more than one day, a time that cannot be read, and a recipient
    // in display-name form. Each throws SettingsError.
    for (const char *bad :
         {"Wochenbericht=Mo-Fr 07:00\n", "Morgenzusammenfassung=halb sieben\n", "Empfaenger_Morgen=Otto <a@example.com>\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(load(bad), SettingsError);
    }
}

// The attachment name carries CR, LF, a colon, a space, an at sign and a quote. Each becomes one
// underscore in the rendered name, so no extra header line and no closing quote can appear.
TEST(MailMessage, AnAttachmentGoesAsMultipartAndItsNameCannotAddAHeader)
{
    MailMessage m;
    m.from = QStringLiteral("schwellwacht@example.com");
    m.to = {QStringLiteral("koordinator@example.com")};
    m.subject = QStringLiteral("Wochenbericht");
    m.body = QStringLiteral("Zahlen im Anhang.\nZweite Zeile: Prüfung");
    m.date = at(2026, 12, 14, 7, 0);
    m.id = QStringLiteral("abc-1");
    // The data begins with a UTF-8 byte order mark and contains a line shaped like this message's
    // own boundary (its id is abc-1). Base64 encoding keeps that line from ending the part. The
    // 5000 bytes force the content over many lines.
    QByteArray data("\xEF\xBB\xBFGrund;KW 50/2026\r\n--=_schwellwacht_abc-1\r\n");
    data += QByteArray(5000, 'x');
    m.attachments << MailAttachment{QStringLiteral("Bericht\r\nBcc: fremd@example.org\".csv"), "text/csv; charset=UTF-8", data};

    const QByteArray raw = m.Render();
    EXPECT_FALSE(raw.contains("\r\nBcc:"));
    EXPECT_FALSE(raw.contains("fremd@example.org\""));
    const ReceivedMail decoded = MailSink::Decode(raw);
    // The body's LF line breaks come back as CRLF.
    EXPECT_EQ(decoded.body, QStringLiteral("Zahlen im Anhang.\r\nZweite Zeile: Prüfung"));
    ASSERT_EQ(decoded.attachments.keys(), QStringList{QStringLiteral("Bericht__Bcc__fremd_example.org_.csv")});
    EXPECT_EQ(decoded.attachments.first(), data);
    // No line of the rendered mail may exceed 998 characters, the mail line limit.
    for (const QByteArray &line : raw.split('\n'))
        EXPECT_LE(line.size(), 998);

    // What a mail program reads: Python's own parser.
    QProcess python;
    // The script prints each attachment's filename with its decoded length, and the plain text
    // body otherwise. The CRs are stripped from its output before comparing.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"), QStringLiteral("import email,sys\n"
                                              "m=email.message_from_bytes(sys.stdin.buffer.read())\n"
                                              "for p in m.walk():\n"
                                              "  if p.get_filename(): print(p.get_filename(), len(p.get_payload(decode=True)))\n"
                                              "  elif p.get_content_type()=='text/plain': print(p.get_payload(decode=True).decode())\n")});
    python.write(raw);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).remove(QLatin1Char('\r')),
              QStringLiteral("Zahlen im Anhang.\nZweite Zeile: Prüfung\nBericht__Bcc__fremd_example.org_.csv %1\n").arg(data.size()));
}

namespace {

// One database serves the whole suite. Each test gets a fresh temporary folder, its own MailSink
// with a new port and certificate, and a state file of its own.
class ReportMailsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("berichte")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        // The server is not started here: each test calls Start itself, so a test can also run
        // with no server listening.
        ASSERT_TRUE(folder.isValid());
        s_db->ResetData();
        // These tables are emptied explicitly so that rows from earlier tests do not enter the
        // counts.
        for (const char *table : {"ABWESENHEITEN", "ABTEILUNG_VERANTWORTUNG", "ESD_STATIONEN", "ESD_STATIONEN_VERLAUF"})
            s_db->Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Row 1 is nobody (the grid never lists it): the people seeded below come after it.
        s_db->Exec(
            QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, ESD_MESSUNG) VALUES (1, 1, 1, 'J')"));
        s_db->Configure(&connection);
        // Settings come from the sink, so the client's login, recipients and CA file match the
        // server.
        sink = std::make_unique<MailSink>(folder.path());
        settings.mail = sink->Settings();
        // Every StationAlerts built within one test shares this file, which is how a restart of
        // the service is reproduced.
        settings.mail.stateFile = folder.filePath(QStringLiteral("Meldungen.zustand"));
    }
    // The fixed clock is undone so later tests see real time.
    void TearDown() override { Clock::ResetForTesting(); }

    int employee(const QString &name, const QString &department, const QDateTime &lastPass = {})
    {
        EmployeeSeed e;
        e.nachname = name;
        e.vorname = QStringLiteral("V");
        e.abteilung = department;
        // Without a valid lastPass, no last measurement is seeded.
        if (lastPass.isValid())
            e.lastMeasured = lastPass;
        return SeedEmployee(*s_db, e);
    }
    void responsible(const QString &department, const QString &name, const QString &email)
    {
        // The department is seeded or looked up, and its returned id ties the responsible person
        // to it.
        s_db->Exec(QStringLiteral("INSERT INTO ABTEILUNG_VERANTWORTUNG (ABTEILUNG_ID, VERANTWORTLICH, EMAIL) VALUES (?, ?, ?)"),
                   {SeedDepartment(*s_db, department), name, email});
    }
    // INAKTIV 'J' marks an absence as withdrawn; the default 'N' keeps it in force.
    void absence(int id, const QDate &von, const QDate &bis, const QString &inaktiv = QStringLiteral("N"))
    {
        s_db->Exec(QStringLiteral("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES (?, ?, ?, 'Urlaub', ?)"),
                   {id, von, bis, inaktiv});
    }
    void verdict(int id, const QDateTime &when, bool passed)
    {
        // A failed verdict carries error code " 8" and a 'no' in MESSWERTE_OK; a passed one has an
        // empty code.
        s_db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, FEHLERCODE, MESSWERTE_OK) "
                                  "VALUES (?, ?, 'login', ?, ?)"),
                   {when, id, passed ? QStringLiteral("") : QStringLiteral(" 8"), YesNo(passed)});
    }
    // One look of the service at the moment: a fresh service each time when restarted.
    void lookAt(StationAlerts &alerts, const QDateTime &moment)
    {
        // The service reads the fixed clock, so one RunOnce behaves as if it ran at that moment.
        Clock::SetFixedForTesting(moment);
        alerts.RunOnce(connection);
    }

    static TestDatabase *s_db;
    QTemporaryDir folder;
    TMyConnection connection;
    std::unique_ptr<MailSink> sink;
    AuswertungSettings settings;
};

TestDatabase *ReportMailsTest::s_db = nullptr;

}  // namespace

TEST_F(ReportMailsTest, TheMorningSummaryGoesToEachResponsiblePersonOncePerDayAbsentPeopleApart)
{
    const QDate wednesday(2026, 12, 16);
    // Montage, worked through: Adler passed today, Bauer only yesterday, Clausen failed today,
    // Dorn absent through tomorrow, Ernst's absence is withdrawn, Fuchs's ended yesterday, and
    // Jung is absent but came in and failed. Dorn alone is absent, leaving 6 to check, of whom 5
    // have not passed. Adler is the one who has.
    const int adler = employee(QStringLiteral("Adler"), QStringLiteral("Montage"), QDateTime(wednesday, QTime(6, 10)));
    employee(QStringLiteral("Bauer"), QStringLiteral("Montage"), QDateTime(wednesday.addDays(-1), QTime(6, 10)));
    const int clausen = employee(QStringLiteral("Clausen"), QStringLiteral("Montage"));
    const int dorn = employee(QStringLiteral("Dorn"), QStringLiteral("Montage"));
    const int ernst = employee(QStringLiteral("Ernst"), QStringLiteral("Montage"));
    const int fuchs = employee(QStringLiteral("Fuchs"), QStringLiteral("Montage"));
    employee(QStringLiteral("Gerber"), QStringLiteral("Lager"));
    const int haas = employee(QStringLiteral("Haas"), QStringLiteral("Versand"));
    const int ilse = employee(QStringLiteral("Ilse"), QStringLiteral("Montage2"));
    verdict(adler, QDateTime(wednesday, QTime(6, 10)), true);
    verdict(clausen, QDateTime(wednesday, QTime(6, 12)), false);
    absence(dorn, wednesday.addDays(-1), wednesday.addDays(1));
    absence(ernst, wednesday, wednesday, QStringLiteral("J"));     // withdrawn
    absence(fuchs, wednesday.addDays(-5), wednesday.addDays(-1));  // over yesterday
    absence(haas, wednesday, wednesday);
    absence(ilse, wednesday, wednesday);
    // Came in spite of the absence and failed: as on the start page, not absent.
    const int jung = employee(QStringLiteral("Jung"), QStringLiteral("Montage"));
    absence(jung, wednesday, wednesday);
    verdict(jung, QDateTime(wednesday, QTime(6, 20)), false);
    responsible(QStringLiteral("Montage"), QStringLiteral("Petra Huber"), QStringLiteral("huber@example.com"));
    // The same person is responsible for both Montage departments, with an address that differs
    // only in case. Both departments end up in one mail to the lowercase address.
    responsible(QStringLiteral("Montage2"), QStringLiteral("Petra Huber"), QStringLiteral("Huber@example.com"));
    // An address that would add a recipient is not used: that department goes to the coordinator.
    responsible(QStringLiteral("Versand"), QStringLiteral("Otto"), QStringLiteral("otto@example.com>, fremd@example.org"));
    settings.mail.morning = ReportTime::Parse(QStringLiteral("Mo-Fr 06:30"), false);
    ASSERT_TRUE(sink->Start());

    {
        StationAlerts alerts(settings);
        // At 06:29 nothing goes out. The two looks after 06:30 within one service send a single
        // pair of mails.
        lookAt(alerts, QDateTime(wednesday, QTime(6, 29)));
        EXPECT_TRUE(sink->Mails().isEmpty());
        lookAt(alerts, QDateTime(wednesday, QTime(6, 31)));
        lookAt(alerts, QDateTime(wednesday, QTime(6, 32)));
    }
    QList<ReceivedMail> mails = sink->Mails();
    // One mail goes to the responsible person for Montage and Montage2. The other goes to the
    // coordinator for Lager, which has no responsible person, and for Versand, whose responsible
    // address was refused.
    ASSERT_EQ(mails.size(), 2);
    // The order of the stored files is not fixed, so the mails are told apart by envelope
    // recipient.
    const ReceivedMail &huber = mails[0].envelopeTo == QLatin1String("huber@example.com") ? mails[0] : mails[1];
    const ReceivedMail &coordinator = &huber == &mails[0] ? mails[1] : mails[0];
    EXPECT_EQ(huber.envelopeTo, QStringLiteral("huber@example.com"));
    // The subject counts 5, the not-passed people in the departments of this mail only.
    EXPECT_EQ(huber.subject, QStringLiteral("Schwellwacht: Morgenübersicht 16.12.2026 – 5 noch nicht bestanden"));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Montage (verantwortlich: Petra Huber): 5 von 6 noch nicht bestanden, 1 abwesend")))
        << huber.body.toStdString();
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Bauer, V – nicht getestet")));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Clausen, V – nur nicht bestanden")));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Ernst, V")));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Fuchs, V")));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Jung, V – nur nicht bestanden")));
    EXPECT_FALSE(huber.body.contains(QStringLiteral("Adler")));
    // The absent are named apart, without the kind of their absence (nobody may read it here).
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Dorn, V – abwesend (bis 17.12.2026)"))) << huber.body.toStdString();
    EXPECT_FALSE(huber.body.contains(QStringLiteral("Urlaub")));
    EXPECT_TRUE(huber.body.contains(QStringLiteral("Montage2 (verantwortlich: Petra Huber): niemand zu prüfen, 1 abwesend.")))
        << huber.body.toStdString();
    EXPECT_EQ(coordinator.envelopeTo, QStringLiteral("koordinator@example.com"));
    EXPECT_TRUE(coordinator.body.contains(QStringLiteral("Lager: 1 von 1 noch nicht bestanden")));
    EXPECT_TRUE(coordinator.body.contains(QStringLiteral("Gerber, V – nicht getestet")));
    EXPECT_TRUE(coordinator.body.contains(QStringLiteral("Versand: niemand zu prüfen, 1 abwesend."))) << coordinator.body.toStdString();
    // The last day shown is the absence's own BIS: Haas's absence is only today.
    EXPECT_TRUE(coordinator.body.contains(QStringLiteral("Haas, V – abwesend (bis 16.12.2026)")));
    for (const ReceivedMail &m : mails)
        EXPECT_FALSE(m.envelopeTo.contains(QStringLiteral("fremd")));

    // The service restarted the same day: nothing again. The next morning: the next summary.
    {
        // A new StationAlerts reads the state file, so a restart at 09:00 sends nothing more. The
        // next day's 06:30 brings a new pair, and 06:35 nothing further.
        StationAlerts restarted(settings);
        lookAt(restarted, QDateTime(wednesday, QTime(9, 0)));
        EXPECT_EQ(sink->Mails().size(), 2);
        lookAt(restarted, QDateTime(wednesday.addDays(1), QTime(6, 30)));
        EXPECT_EQ(sink->Mails().size(), 4);
        lookAt(restarted, QDateTime(wednesday.addDays(1), QTime(6, 35)));
    }
    EXPECT_EQ(sink->Mails().size(), 4);
    // The state file records the day of the last morning summary that was sent.
    EXPECT_EQ(ReportState::Read(settings.mail.stateFile).morningSent, wednesday.addDays(1));
}

TEST_F(ReportMailsTest, ASummaryTheMailServerDidNotTakeIsSentAfterARestartAndOnlyOnce)
{
    const QDate monday(2026, 12, 14);
    employee(QStringLiteral("Gerber"), QStringLiteral("Lager"));
    // The sink is not started, so nothing listens on its port.
    settings.mail.morning = ReportTime::Parse(QStringLiteral("06:30"), false);
    {
        StationAlerts alerts(settings);  // no mail server
        lookAt(alerts, QDateTime(monday, QTime(6, 30)));
        lookAt(alerts, QDateTime(monday, QTime(6, 31)));
        // The failed summary is built once and kept waiting within this service instead of being
        // rebuilt on each look.
        EXPECT_EQ(alerts.WaitingMails(), 1);  // built once, kept
    }
    // Nothing is recorded as sent, so a restarted service still finds the summary due.
    EXPECT_FALSE(ReportState::Read(settings.mail.stateFile).morningSent.isValid());

    ASSERT_TRUE(sink->Start());
    {
        StationAlerts restarted(settings);
        // The summary is built anew after the restart: its "Stand" time is the 07:40 look, not the
        // first attempt's.
        lookAt(restarted, QDateTime(monday, QTime(7, 40)));
        lookAt(restarted, QDateTime(monday, QTime(7, 41)));
    }
    {
        // A third start on the same morning finds the summary recorded as sent, so the total stays
        // one mail.
        StationAlerts again(settings);
        lookAt(again, QDateTime(monday, QTime(8, 0)));
    }
    const QList<ReceivedMail> mails = sink->Mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, QStringLiteral("Schwellwacht: Morgenübersicht 14.12.2026 – 1 noch nicht bestanden"));
    EXPECT_TRUE(mails[0].body.contains(QStringLiteral("Stand 14.12.2026 07:40")));
}

// "krank" is health data: a mail names the kind of an absence only when every one of its
// recipients is among those who manage absences (Abwesenheitsart=, the Verwalter's side);
// everyone else reads "abwesend" with the last day.
TEST_F(ReportMailsTest, TheKindOfAnAbsenceIsOnlyInTheMailsOfThoseWhoMayReadIt)
{
    const QDate monday(2026, 12, 14);
    const int becker = employee(QStringLiteral("Becker"), QStringLiteral("Montage"));
    const int brandt = employee(QStringLiteral("Brandt"), QStringLiteral("Lager"));
    // Becker (Montage, under Huber) and Brandt (Lager, coordinator) are both absent with kind
    // 'krank' on the report day.
    s_db->Exec(QStringLiteral("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART) VALUES (?, ?, ?, 'krank'), (?, ?, ?, 'krank')"),
               {becker, monday, monday.addDays(3), brandt, monday.addDays(-1), monday.addDays(2)});
    responsible(QStringLiteral("Montage"), QStringLiteral("Petra Huber"), QStringLiteral("huber@example.com"));
    settings.mail.morning = ReportTime::Parse(QStringLiteral("06:30"), false);
    // The allowed reader is given in different case from the coordinator's address, so matching
    // ignores case.
    settings.mail.absenceKindReaders = {QStringLiteral("Koordinator@example.com")};
    ASSERT_TRUE(sink->Start());
    {
        StationAlerts alerts(settings);
        lookAt(alerts, QDateTime(monday, QTime(6, 30)));
    }
    QList<ReceivedMail> mails = sink->Mails();
    ASSERT_EQ(mails.size(), 2);
    const ReceivedMail &leser = mails[0].envelopeTo == QLatin1String("huber@example.com") ? mails[0] : mails[1];
    const ReceivedMail &verwalter = &leser == &mails[0] ? mails[1] : mails[0];
    // Huber's mail shows only the last day, and the coordinator's mail also shows the kind.
    EXPECT_TRUE(leser.body.contains(QStringLiteral("Becker, V – abwesend (bis 17.12.2026)"))) << leser.body.toStdString();
    EXPECT_FALSE(leser.body.contains(QStringLiteral("krank")));
    EXPECT_EQ(verwalter.envelopeTo, QStringLiteral("koordinator@example.com"));
    EXPECT_TRUE(verwalter.body.contains(QStringLiteral("Brandt, V – abwesend (krank bis 16.12.2026)"))) << verwalter.body.toStdString();

    // A mail with one recipient who may not read it names no kind: the coordinator beside
    // someone else.
    settings.mail.recipients << QStringLiteral("schicht@example.com");
    {
        StationAlerts alerts(settings);
        lookAt(alerts, QDateTime(monday.addDays(1), QTime(6, 30)));
    }
    mails = sink->Mails();
    ASSERT_EQ(mails.size(), 4);
    for (const ReceivedMail &m : mails.mid(2))
        EXPECT_FALSE(m.body.contains(QStringLiteral("krank"))) << m.envelopeTo.toStdString();
    EXPECT_TRUE(mails[2].body.contains(QStringLiteral("abwesend (bis"))) << mails[2].body.toStdString();

    // The settings file names them; an address that could add a recipient is refused.
    MailSettings read;
    // Read returns true for a key it knows. Addresses are compared without regard to case. An
    // empty recipient list is never allowed. An address with an angle bracket and CRLF throws
    // invalid_argument.
    EXPECT_TRUE(read.Read(QStringLiteral("Abwesenheitsart"), QStringLiteral("personal@example.com, LEITUNG@example.com")));
    EXPECT_TRUE(read.MayReadAbsenceKinds({QStringLiteral("leitung@example.com"), QStringLiteral("Personal@example.com")}));
    EXPECT_FALSE(read.MayReadAbsenceKinds({QStringLiteral("leitung@example.com"), QStringLiteral("huber@example.com")}));
    EXPECT_FALSE(read.MayReadAbsenceKinds({}));
    EXPECT_THROW(read.Read(QStringLiteral("Abwesenheitsart"), QStringLiteral("a@example.com>\r\nBcc: b@example.com")),
                 std::invalid_argument);
}

TEST_F(ReportMailsTest, TheWeeklyReportCarriesTheAuswertungFiguresAsCsvOncePerWeek)
{
    // The report on Monday 07:00 covers the previous week, KW 50. Gerber failed in KW 49, failed
    // and then passed in KW 50, and failed again on the report's own Monday. Haas passed only in
    // KW 49. Ilg is absent up to the previous Sunday.
    const int gerber = employee(QStringLiteral("Gerber"), QStringLiteral("Lager"), at(2026, 12, 9, 7, 0));
    const int haas = employee(QStringLiteral("=Haas"), QStringLiteral("Versand"), at(2026, 12, 1, 7, 0));
    absence(employee(QStringLiteral("Ilg"), QStringLiteral("Versand")), QDate(2026, 12, 10), QDate(2026, 12, 13));  // over the last day
    verdict(gerber, at(2026, 11, 30, 7, 0), false);                                                                 // KW 49
    verdict(gerber, at(2026, 12, 8, 7, 0), false);                                                                  // KW 50
    verdict(gerber, at(2026, 12, 9, 7, 0), true);
    verdict(haas, at(2026, 12, 1, 7, 0), true);
    verdict(gerber, at(2026, 12, 14, 6, 0), false);  // the report's own week: not yet counted
    settings.mail.weekly = ReportTime::Parse(QStringLiteral("Mo 07:00"), true);
    // A per-kind recipient list for "Woche" replaces the coordinator, so the envelope names only
    // that address.
    settings.mail.perKind.insert(QStringLiteral("Woche"), {QStringLiteral("qm@example.com")});
    ASSERT_TRUE(sink->Start());

    {
        StationAlerts alerts(settings);
        lookAt(alerts, at(2026, 12, 14, 6, 59));
        EXPECT_TRUE(sink->Mails().isEmpty());
        lookAt(alerts, at(2026, 12, 14, 7, 0));
        lookAt(alerts, at(2026, 12, 14, 7, 5));
    }
    {
        StationAlerts restarted(settings);
        // A restart on Wednesday of the same week finds this week's report recorded, so only one
        // report exists.
        lookAt(restarted, at(2026, 12, 16, 12, 0));
    }
    QList<ReceivedMail> mails = sink->Mails();
    ASSERT_EQ(mails.size(), 1);
    const ReceivedMail &report = mails[0];
    EXPECT_EQ(report.envelopeTo, QStringLiteral("qm@example.com"));
    EXPECT_EQ(report.subject, QStringLiteral("Schwellwacht: Wochenbericht KW 50/2026"));
    // KW 50 has Gerber's two verdicts, one failed. The 12 weeks add Gerber's and Haas's KW 49
    // verdicts, giving 4 verdicts with 2 failed. The Monday 06:00 verdict falls in the report's
    // own week and is left out.
    EXPECT_TRUE(report.body.contains(QStringLiteral("KW 50/2026: 2 Urteile, davon 1 nicht bestanden."))) << report.body.toStdString();
    EXPECT_TRUE(report.body.contains(QStringLiteral("12 Wochen: 4 Urteile, davon 2 nicht bestanden.")));
    EXPECT_TRUE(report.body.contains(QStringLiteral("(bis 13.12.2026): 1 gelistete Mitarbeiter."))) << report.body.toStdString();
    ASSERT_EQ(report.attachments.keys(), QStringList{QStringLiteral("Auswertung-2026-KW50.csv")});
    const QByteArray csv = report.attachments.first();
    EXPECT_TRUE(
        csv.startsWith("\xEF\xBB\xBF"
                       "Auswertung;21.09.2026;bis;13.12.2026;alle Abteilungen\r\n"))
        << csv.left(200).toStdString();
    EXPECT_TRUE(csv.contains("\r\nUrteile;4;nicht bestanden;2\r\n"));
    EXPECT_TRUE(csv.contains("\r\nGrund;KW 39/2026;KW 40/2026;"));
    EXPECT_TRUE(csv.contains(";KW 50/2026;Summe\r\n"));
    // The twelve week columns run from KW 39 to KW 50, so ten zeros come before KW 49 and KW 50.
    // Lager has 1+1 failed (sum 2) and 1+2 verdicts in all (sum 3). Versand has Haas's single KW
    // 49 verdict.
    EXPECT_TRUE(csv.contains("\r\nLager;nicht bestanden;0;0;0;0;0;0;0;0;0;0;1;1;2\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\nLager;alle;0;0;0;0;0;0;0;0;0;0;1;2;3\r\n"));
    EXPECT_TRUE(csv.contains("\r\nVersand;alle;0;0;0;0;0;0;0;0;0;0;1;0;1\r\n"));
    // Without a pass from 07.12. to 13.12.: Haas, whose name a spreadsheet must not calculate.
    EXPECT_TRUE(csv.contains("\r\n'=Haas;V;;Versand;01.12.2026 07:00:00\r\n")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("Gerber;V;"));
    // Ilg, absent on the report's last day, is listed apart and not counted.
    EXPECT_TRUE(
        csv.contains("\r\nAbwesend am 13.12.2026 (nicht mitgezählt)\r\nName;Vorname;Personalnummer;Abteilung;"
                     "Letzte bestandene Prüfung;bis\r\nIlg;V;;Versand;nie;13.12.2026\r\n"))
        << csv.toStdString();
    // Ilg appears only in the absent list, not among the people without a pass.
    EXPECT_EQ(csv.count("Ilg;"), 1);

    // The next week's report.
    {
        StationAlerts nextWeek(settings);
        // The following Monday brings the second report, and the state records that Monday as the
        // week sent.
        lookAt(nextWeek, at(2026, 12, 21, 7, 30));
    }
    EXPECT_EQ(sink->Mails().size(), 2);
    EXPECT_EQ(ReportState::Read(settings.mail.stateFile).weekSent, QDate(2026, 12, 21));
}
