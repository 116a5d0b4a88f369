// The main screen at the entrance: a badge reader typing into the window, the validity
// window of the frames, and what the status line says about the entrance settings.

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "kiosk/logic/BadgeReader.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "tests/kiosk/WatchedMessung.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"
#include "tests/support/TimedKeys.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));
const QString kStart = QStringLiteral("SMD / AOI");

class Entrance : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("entrance")); }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        now = kNow;
    }
    void TearDown() override { globals.reset(); }

    // The station with these entrance settings, shown as at its start.
    void start(const EntranceSettings &entrance)
    {
        globals.emplace(StationGlobals::Options{now, [this] { return messung = new WatchedMessung(); }});
        UseSettingsFor(FDM, *db, folder.path(), QString(), entrance);
        FMain->FormShow();
        settle();
    }
    static EntranceSettings withReader()
    {
        EntranceSettings s;
        s.Ausweisleser = true;
        return s;
    }
    static void settle() { SettleStation(10000); }
    int employee(const QString &nachname, const QString &abteilung, const QString &nummer, QVariant datum = QVariant())
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = abteilung;
        e.personalnummer = nummer;
        e.lastMeasured = datum;
        return SeedEmployee(*db, e);
    }

    // Key events into the main window, stamped as a reader types them: one key right after
    // the other, then Enter.
    static void typeAsReader(const QString &number)
    {
        TimedKeys::Type(mainWindow, number, TimedKeys::ReaderGapMs);
        settle();
    }
    // The same keys, stamped as a person types them.
    static void typeAsPerson(const QString &number)
    {
        TimedKeys::Type(mainWindow, number, TimedKeys::PersonGapMs);
        settle();
    }
    static QWidget *mainWindow() { return FMain; }
    static QLabel *badgeNotice() { return FindControl<QLabel>(FMain, QStringLiteral("lblBadge")); }
    QString notice() const { return badgeNotice()->isVisibleTo(FMain) ? badgeNotice()->text() : QString(); }
    QColor colour(int n) const { return FindControl(FMain, QStringLiteral("panUser%1").arg(n))->property("colour").value<QColor>(); }

    static TestDatabase *db;
    QTemporaryDir folder;
    QDateTime now;  // the station's clock from its start
    std::optional<StationGlobals> globals;
    WatchedMessung *messung = nullptr;
};
TestDatabase *Entrance::db = nullptr;

}  // namespace

TEST_F(Entrance, ABadgeAtReaderPaceOpensTheRightEmployeeInAnyDepartment)
{
    const int adler = employee(QStringLiteral("Adler"), kStart, QStringLiteral("1001"));
    const int bauer = employee(QStringLiteral("Bauer"), kStart, QStringLiteral("1002"));
    const int lager = employee(QStringLiteral("Cramer"), QStringLiteral("Lager"), QStringLiteral("LG-2001"));
    start(withReader());
    ASSERT_TRUE(FMain->BadgeReaderOn());

    const std::pair<QString, int> badges[] = {{QStringLiteral("1002"), bauer},
                                              {QStringLiteral("LG-2001"), lager},  // not in the department shown
                                              {QStringLiteral("1001"), adler}};
    for (const auto &[number, id] : badges) {
        SCOPED_TRACE(number.toStdString());
        messung->started.clear();
        FMain->MeasurementClosed();  // the previous measurement is over
        typeAsReader(number);
        ASSERT_EQ(messung->started, std::vector<int>{id});
        // Exactly as a tap: both timers stopped, the countdown restarted.
        EXPECT_FALSE(FMain->Timer1->isActive());
        EXPECT_FALSE(FMain->Timer2->isActive());
        EXPECT_EQ(FMain->iTimer_PageWechsel, FMain->iWechselzeit);
        EXPECT_EQ(notice(), QString());
    }
    EXPECT_EQ(FMain->sglobAktive_Abteilung, kStart);  // the grid stays where it was
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(Entrance, SlowTypingALoneEnterAndEscapeBehaveAsBefore)
{
    employee(QStringLiteral("Adler"), kStart, QStringLiteral("1001"));
    start(withReader());

    typeAsPerson(QStringLiteral("1001"));
    QTest::keyClick(FMain, Qt::Key_Return);
    settle();
    EXPECT_TRUE(messung->started.empty());
    EXPECT_EQ(notice(), QString());

    // Escape still shows and hides the app bar, also in the middle of a reader's run.
    QTest::keyClick(FMain, Qt::Key_Escape);
    EXPECT_TRUE(FMain->AppBar->isVisibleTo(FMain));
    TimedKeys::Type(mainWindow, QStringLiteral("10"), TimedKeys::ReaderGapMs, false);
    TimedKeys::Key(mainWindow, Qt::Key_Escape, QStringLiteral("\x1b"), TimedKeys::ReaderGapMs);
    TimedKeys::Type(mainWindow, QStringLiteral("01"), TimedKeys::ReaderGapMs);
    settle();
    EXPECT_TRUE(messung->started.empty());
    EXPECT_FALSE(FMain->AppBar->isVisibleTo(FMain));  // the run's other keys hid it again
}

TEST_F(Entrance, AnUnknownOrAmbiguousBadgeGivesANoticeAndNothingElse)
{
    employee(QStringLiteral("Adler"), kStart, QStringLiteral("0815"));
    employee(QStringLiteral("Bauer"), QStringLiteral("Lager"), QStringLiteral("0815"));
    employee(QStringLiteral("Cramer"), kStart, QStringLiteral("AB12"));
    EmployeeSeed gone;
    gone.nachname = QStringLiteral("Ehemalig");
    gone.abteilung = kStart;
    gone.personalnummer = QStringLiteral("3003");
    gone.inaktiv = QStringLiteral("J");
    SeedEmployee(*db, gone);
    EmployeeSeed office = gone;
    office.nachname = QStringLiteral("Büro");
    office.personalnummer = QStringLiteral("4004");
    office.inaktiv = QStringLiteral("N");
    office.esdMessung = QStringLiteral("N");
    SeedEmployee(*db, office);
    SeedDepartment(*db, QStringLiteral("Alt"), QStringLiteral("J"));
    employee(QStringLiteral("Altmann"), QStringLiteral("Alt"), QStringLiteral("5005"));
    start(withReader());

    const std::pair<const char *, const char *> cases[] = {
        {"9999", "Ausweis unbekannt"},  {"0815", "Ausweis nicht eindeutig"}, {"ab12", "Ausweis unbekannt"},  // a badge matches exactly
        {"AB12 ", "Ausweis unbekannt"},  // no blank in a number: the run ends at the blank
        {"3003", "Ausweis unbekannt"},   // inactive
        {"4004", "Ausweis unbekannt"},   // takes no ESD test
        {"5005", "Ausweis unbekannt"},   // department not on the bar
    };
    for (const auto &[number, title] : cases) {
        SCOPED_TRACE(number);
        badgeNotice()->hide();
        typeAsReader(QString::fromLatin1(number));
        EXPECT_TRUE(messung->started.empty());
        if (QByteArray(number).endsWith(' ')) {
            EXPECT_EQ(notice(), QString());
            continue;
        }
        EXPECT_TRUE(notice().contains(QString::fromUtf8(title))) << notice().toStdString();
        EXPECT_TRUE(FMain->Timer1->isActive());
        EXPECT_TRUE(FMain->Timer2->isActive());
    }
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(Entrance, WithTheServerAwayTheLastLoadKnowsTheNumbersItShowed)
{
    const int adler = employee(QStringLiteral("Adler"), kStart, QStringLiteral("1001"));
    employee(QStringLiteral("Bauer"), QStringLiteral("Lager"), QStringLiteral("2001"));
    start(withReader());
    ConnectionSettings away = Services().Worker.Settings();
    away.Port = 1;  // nothing listens: every connect is refused at once
    Services().Worker.SetSettings(away);

    typeAsReader(QStringLiteral("1001"));
    EXPECT_EQ(messung->started, std::vector<int>{adler});
    messung->started.clear();
    FMain->MeasurementClosed();
    // Never loaded since the start: the station cannot tell.
    typeAsReader(QStringLiteral("2001"));
    EXPECT_TRUE(messung->started.empty());
    EXPECT_TRUE(notice().contains(QStringLiteral("Ausweis kann nicht geprüft werden"))) << notice().toStdString();
}

TEST_F(Entrance, WithoutTheSettingABadgeIsJustKeys)
{
    employee(QStringLiteral("Adler"), kStart, QStringLiteral("1001"));
    start(EntranceSettings());
    EXPECT_FALSE(FMain->BadgeReaderOn());
    typeAsReader(QStringLiteral("1001"));
    EXPECT_TRUE(messung->started.empty());
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(Services().Worker.Pending(), 0);
}

TEST_F(Entrance, TheValidityWindowColoursTheGrid)
{
    // Listed by surname: slot 1 to 4.
    employee(QStringLiteral("A"), kStart, QString(), kNow.addSecs(-23 * 3600));  // yesterday 11:00
    employee(QStringLiteral("B"), kStart, QString(), kNow.addSecs(-24 * 3600 - 60));
    employee(QStringLiteral("C"), kStart, QString(), QDateTime(kNow.date(), QTime(0, 1)));
    employee(QStringLiteral("D"), kStart, QString());
    const QColor green(0, 128, 0), red(255, 0, 0);

    EntranceSettings day;
    start(day);
    EXPECT_EQ(colour(1), red);
    EXPECT_EQ(colour(3), green);
    TearDown();

    EntranceSettings hours;
    hours.Gueltigkeit.Stunden = 24;
    start(hours);
    EXPECT_EQ(FMain->Gueltigkeit().Site().ValidHours(), 24);
    EXPECT_EQ(colour(1), green);
    EXPECT_EQ(colour(2), red);
    EXPECT_EQ(colour(3), green);
    EXPECT_EQ(colour(4), red);
    // Time goes on: A's pass runs out at 11:00.
    Clock::SetFixedForTesting(kNow.addSecs(3600 + 1));
    FMain->Lade_MA_Abteilung(QString());
    settle();
    EXPECT_EQ(colour(1), red);
    EXPECT_EQ(colour(3), green);
}

TEST_F(Entrance, AnUnusableEntranceSettingIsNamedInTheStatusLine)
{
    employee(QStringLiteral("A"), kStart, QString(), kNow.addSecs(-23 * 3600));
    EntranceSettings s;
    s.Gueltigkeit.Stunden = 500;  // written as it stands; the station refuses it
    start(s);
    EXPECT_TRUE(FMain->Gueltigkeit().Site().IsCalendarDay());
    EXPECT_TRUE(FMain->StatusText().contains(QStringLiteral("[Personenerdung] Gueltigkeit_Stunden"))) << FMain->StatusText().toStdString();
    EXPECT_EQ(colour(1), QColor(255, 0, 0));
}

// What a person at the door learns at once: a run longer than any badge number, and a
// badge of a department never loaded while the server is known to be away.
TEST_F(Entrance, ATooLongRunAndABadgeTheStationCannotCheckAreToldAtOnce)
{
    employee(QStringLiteral("Adler"), kStart, QStringLiteral("1001"));
    employee(QStringLiteral("Bauer"), QStringLiteral("Lager"), QStringLiteral("2001"));
    start(withReader());

    typeAsReader(QString(TBadgeReader::MaxLength + 1, QLatin1Char('7')));
    EXPECT_TRUE(messung->started.empty());
    EXPECT_TRUE(notice().contains(QStringLiteral("Ausweis nicht gelesen"))) << notice().toStdString();

    ConnectionSettings away = Services().Worker.Settings();
    away.Port = 1;
    Services().Worker.SetSettings(away);
    FMain->Lade_MA_Abteilung(QString());  // the reload fails: the server is known to be away
    settle();
    ASSERT_TRUE(FMain->Outage().IsDown());
    badgeNotice()->hide();
    TimedKeys::Type(mainWindow, QStringLiteral("2001"), TimedKeys::ReaderGapMs);
    EXPECT_EQ(Services().Worker.Pending(), 0);  // nobody waits for the server
    EXPECT_TRUE(notice().contains(QStringLiteral("Ausweis kann nicht geprüft werden"))) << notice().toStdString();
}
