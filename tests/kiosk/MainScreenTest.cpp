/*
 * Drives the kiosk's main form against a test database, through its buttons and timers. Each test
 * seeds departments and employees, shows the form, then presses buttons, runs the timers, and
 * reads captions, slot names, frame colours, photos, the status line and the recorded message
 * boxes. The database is shared by the suite and emptied in SetUp. The station globals are rebuilt
 * per test with a fixed clock and a measurement factory that keeps the last instance in `messung`.
 * Database work is answered through settle(), so each action that loads is followed by it before
 * the screen is read. Tests that loop over cases call TearDown and SetUp themselves so each case
 * starts fresh.
 */
#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/MyConnection.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tests/kiosk/WatchedMessung.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The fixed "now" of every test; a slot's frame is green only for a measurement on this calendar
// day.
const QDateTime kNow(QDate(2026, 12, 13), QTime(10, 0));

class MainScreen : public ::testing::Test {
protected:
    // The database is created once for the suite and deleted after it; SetUp only resets its data.
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("kiosk")); }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override
    {
        // Data is reset before the globals are built, so the form never sees rows left by an
        // earlier test.
        db->ResetData();
        // Ids 0 and 1 never appear on the kiosk; start the employees above them.
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        // The factory returns each new WatchedMessung and also keeps it in `messung`, so a test
        // can read which employee was started.
        globals.emplace(StationGlobals::Options{kNow, [this] { return messung = new WatchedMessung(); }});
        // The settings point at the test database and at this test's temporary folder; the welcome
        // tests put their logo file there and name it relatively.
        UseSettingsFor(FDM, *db, folder.path());
    }
    // Ends this test's station globals so that a following SetUp, including one called inside a
    // case loop, builds them afresh.
    void TearDown() override { globals.reset(); }

    QPushButton *button(const QString &name) const { return FindControl<QPushButton>(FMain, name); }
    // Caption of department button n, from 1 to 6.
    QString caption(int n) const { return button(QStringLiteral("btnAbteilung%1").arg(n))->text(); }
    QStringList captions() const
    {
        QStringList list;
        for (int n = 1; n <= 6; ++n)
            list << caption(n);
        return list;
    }
    QLabel *label(int n) const { return FindControl<QLabel>(FMain, QStringLiteral("lblUser%1").arg(n)); }
    TPictureBox *image(int n) const { return FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    QWidget *panel(int n) const { return FindControl(FMain, QStringLiteral("panUser%1").arg(n)); }
    // The frame colour is read from the panel's "colour" property, not from its palette.
    QColor colour(int n) const { return panel(n)->property("colour").value<QColor>(); }
    // Names of the slots in use, in slot order.
    QStringList shown() const
    {
        QStringList names;
        // All 24 slots are checked; hidden labels are left out, so gaps close up in the result.
        for (int n = 1; n <= 24; ++n) {
            if (!label(n)->isHidden())
                names << label(n)->text();
        }
        return names;
    }
    void press(const QString &name)
    {
        button(name)->click();
        settle();
    }
    // Lets the database worker answer everything asked so far, and the boxes show.
    static void settle() { SettleStation(10000); }
    static void formShow()
    {
        FMain->FormShow();
        settle();
    }
    static void reload()
    {
        // An empty department name is the periodic reload of the active department, which stays on
        // the current page.
        FMain->Lade_MA_Abteilung(QString());
        settle();
    }
    static void tick()
    {
        // One Timer1 tick as the timer would fire it, followed by settling.
        FMain->Timer1Timer();
        settle();
    }
    // Every employee gets the first name "V", so slot labels read "<Nachname> V". A null date
    // means never measured, and a null photo leaves the column empty.
    void employee(const QString &nachname, const QString &abteilung, QVariant datum = QVariant(), QVariant foto = QVariant())
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = abteilung;
        e.lastMeasured = datum;
        e.foto = foto;
        SeedEmployee(*db, e);
    }

    static TestDatabase *db;
    QTemporaryDir folder;
    std::optional<StationGlobals> globals;
    WatchedMessung *messung = nullptr;
};
TestDatabase *MainScreen::db = nullptr;

}  // namespace

TEST_F(MainScreen, DepartmentBarWithDifferentCounts)
{
    struct Case {
        int departments;
        QStringList afterLoad;
        int forward;
        QStringList afterPaging;
    };
    auto names = [](int from, int to) {
        QStringList list;
        for (int i = from; i <= to; ++i)
            list << QStringLiteral("Abteilung %1").arg(i);
        return list;
    };
    const QString e;
    // Six buttons throughout. With 8 departments three forward presses stop at 3 to 8; with 12,
    // nine presses stop at 7 to 12; with six or fewer paging changes nothing.
    const std::vector<Case> cases = {
        // Buttons without a department show nothing (never the shared action's caption).
        {0, {e, e, e, e, e, e}, 1, {e, e, e, e, e, e}},
        {4, names(1, 4) + QStringList{e, e}, 1, names(1, 4) + QStringList{e, e}},
        {6, names(1, 6), 1, names(1, 6)},
        {8, names(1, 6), 3, names(3, 8)},
        {12, names(1, 6), 9, names(7, 12)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.departments);
        // Each case needs an empty database and a new form.
        TearDown();
        SetUp();
        for (const QString &name : names(1, c.departments))
            SeedDepartment(*db, name);
        // The extra department with "J" is not counted and never gets a button, as the expected
        // captions and counts show.
        SeedDepartment(*db, QStringLiteral("Alt"), QStringLiteral("J"));
        formShow();
        EXPECT_EQ(captions(), c.afterLoad);
        EXPECT_EQ(FMain->iglob_Anzahl_Abteilungen, c.departments);
        for (int i = 0; i < c.forward; ++i)
            press(QStringLiteral("Button2"));
        EXPECT_EQ(captions(), c.afterPaging);
        // No message box for any count, including no departments at all.
        EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(MainScreen, PressAfterPagingSelectsTheShownDepartment)
{
    for (int i = 1; i <= 8; ++i)
        SeedDepartment(*db, QStringLiteral("Abteilung %1").arg(i));
    employee(QStringLiteral("Dritte"), QStringLiteral("Abteilung 3"));
    formShow();
    // Two forward presses over 8 departments give offset 2, so button 1 now shows "Abteilung 3".
    press(QStringLiteral("Button2"));
    press(QStringLiteral("Button2"));
    press(QStringLiteral("btnAbteilung1"));
    EXPECT_EQ(FMain->sglobAktive_Abteilung, QStringLiteral("Abteilung 3"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Dritte V")});
    // Paging leaves the grid and the active department alone.
    press(QStringLiteral("Button8"));
    EXPECT_EQ(FMain->sglobAktive_Abteilung, QStringLiteral("Abteilung 3"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Dritte V")});
}

TEST_F(MainScreen, StartsWithSmdAoiAndTheFirstTickSelectsItAgain)
{
    employee(QStringLiteral("Aoi"), QStringLiteral("SMD / AOI"));
    employee(QStringLiteral("Lager"), QStringLiteral("Lager"));
    formShow();
    // At start-up the form selects "SMD / AOI" without any press.
    EXPECT_EQ(FMain->sglobAktive_Abteilung, QStringLiteral("SMD / AOI"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});

    // "Lager" sits on the second button.
    press(QStringLiteral("btnAbteilung2"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Lager V")});
    // The first tick ends the start-up (bStart false) and selects "SMD / AOI" again, dropping the
    // user's choice.
    tick();
    EXPECT_FALSE(FMain->bStart);
    EXPECT_EQ(FMain->sglobAktive_Abteilung, QStringLiteral("SMD / AOI"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});
}

TEST_F(MainScreen, FramesPhotosAndNamesOfTheSlots)
{
    const QString dep = QStringLiteral("SMD / AOI");
    // One employee each: measured in the first minute of today, in the last minute of yesterday,
    // tomorrow, never, and one with bytes that are no JPEG.
    employee(QStringLiteral("A-Heute"), dep, QDateTime(QDate(2026, 12, 13), QTime(0, 1)), MakeJpeg(640, 480));
    employee(QStringLiteral("B-Gestern"), dep, QDateTime(QDate(2026, 12, 12), QTime(23, 59)));
    employee(QStringLiteral("C-Morgen"), dep, QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    employee(QStringLiteral("D-Nie"), dep);
    employee(QStringLiteral("E-Kaputt"), dep, QVariant(), QByteArray("keine JPEG-Daten"));
    formShow();

    EXPECT_EQ(shown().size(), 5);
    // Only the measurement from today gives green; yesterday, tomorrow, never and the broken photo
    // are all red.
    EXPECT_EQ(colour(1), QColor(0, 128, 0));
    for (int n = 2; n <= 5; ++n)
        EXPECT_EQ(colour(n), QColor(255, 0, 0)) << n;
    // The 640×480 JPEG is shown scaled to 180×225.
    EXPECT_EQ(image(1)->Picture().size(), QSize(180, 225));
    // No photo in the database shows the placeholder imglWorstCase[2].
    EXPECT_EQ(image(4)->Picture(), FMain->imglWorstCase[2]);
    EXPECT_TRUE(panel(5)->isVisibleTo(FMain));
    EXPECT_EQ(image(5)->Picture(), FMain->imglWorstCase[2]);  // never an earlier person's photo

    // Only the broken JPEG raises a box: a warning whose text ends with "EJPEG: " and the
    // decoder's reason.
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    EXPECT_EQ(Boxes().boxes[0].kind, Dialogs::Kind::Warning);
    EXPECT_TRUE(Boxes().boxes[0].text.startsWith(
        QStringLiteral("Fehler beim laden Bildes aus der Datenbank!\r\n\r\nSollte der Fehler weiterhin auftreten, muss das Bild neu "
                       "hochgeladen werden.\r\n\r\nEJPEG: ")))
        << Boxes().boxes[0].text.toStdString();
    // The same broken photo is not reported again on every reload.
    reload();
    EXPECT_EQ(Boxes().boxes.size(), 1u);
}

// A name is laid out as the letters it has: markup in it is neither obeyed nor swallowed
// (QLabel would take "<script>…" or "&lt;" for rich text and show nothing or something else).
TEST_F(MainScreen, NamesThatLookLikeMarkupAreShownAsTheirLetters)
{
    const QString dep = QStringLiteral("SMD / AOI");
    const QStringList names{QStringLiteral("<script>alert(1)</script>"), QStringLiteral("<b>Fett</b>"), QStringLiteral("O\"Neill &lt;3"),
                            QStringLiteral("<img src=\"/etc/passwd\">"), QStringLiteral("Ünal 😀")};
    for (const QString &name : names)
        employee(name, dep);
    formShow();

    ASSERT_EQ(shown().size(), names.size());
    for (int n = 1; n <= names.size(); ++n) {
        QLabel *slot = label(n);
        // chopped(2) removes the " V" of the first name, leaving the stored surname to compare.
        EXPECT_TRUE(names.contains(slot->text().chopped(2))) << slot->text().toStdString();
        // Plain text needs the full width of its letters; as markup it would need far less.
        EXPECT_GE(slot->sizeHint().width(), slot->fontMetrics().horizontalAdvance(slot->text()) * 9 / 10) << slot->text().toStdString();
    }
}

TEST_F(MainScreen, TapOnSlotFiveStartsTheFifthEmployee)
{
    QList<int> ids;
    for (const char *name : {"Adler", "Bauer", "Cramer", "Dietz", "Engel", "Fuchs"}) {
        EmployeeSeed e;
        e.nachname = QString::fromLatin1(name);
        e.abteilung = QStringLiteral("SMD / AOI");
        // SeedEmployee returns the new id, so ids[4] belongs to the fifth employee, "Engel", who
        // sits in slot 5.
        ids << SeedEmployee(*db, e);
    }
    formShow();
    // Emits the click signal with the image itself as sender, as a tap would.
    image(5)->clicked(image(5));
    ASSERT_EQ(messung->started.size(), 1u);
    EXPECT_EQ(messung->started[0], ids[4]);
    // Starting a measurement stops both timers and sets the welcome countdown back to 30.
    EXPECT_FALSE(FMain->Timer1->isActive());
    EXPECT_FALSE(FMain->Timer2->isActive());
    EXPECT_EQ(FMain->iTimer_PageWechsel, 30);
}

TEST_F(MainScreen, EveryFifthTickReloadsAndEmptiesSlotsOfPeopleWhoLeft)
{
    const QString dep = QStringLiteral("SMD / AOI");
    employee(QStringLiteral("Eins"), dep);
    employee(QStringLiteral("Zwei"), dep);
    employee(QStringLiteral("Drei"), dep);
    formShow();
    tick();  // completes the start-up
    // The reload counter starts from 0, so four ticks leave the grid alone and the fifth reloads.
    FMain->iRefresh = 0;
    // Marks "Drei" inactive and adds "Acht"; neither change may show before the reload.
    db->Exec(QStringLiteral(
        "UPDATE MITARBEITER SET INAKTIV = 'J' WHERE KONTAKTDATEN_ID = (SELECT KONTAKTDATEN_ID FROM KONTAKTDATEN WHERE NACHNAME = 'Drei')"));
    employee(QStringLiteral("Acht"), dep);
    for (int n = 1; n <= 4; ++n)
        tick();
    // After four ticks the inactive "Drei" is still shown and "Acht" is not.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Drei V"), QStringLiteral("Eins V"), QStringLiteral("Zwei V")}));
    tick();
    // The fifth tick reloads: sorted by name, "Acht" takes the first slot and "Drei" is gone.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("Acht V"), QStringLiteral("Eins V"), QStringLiteral("Zwei V")}));
    // Slot 4 holds no employee id; a Tag of 0 marks an empty slot.
    EXPECT_EQ(image(4)->Tag, 0);
    // The reload sets the counter back to 0.
    EXPECT_EQ(FMain->iRefresh, 0);
}

TEST_F(MainScreen, MoreThan24EmployeesArePaged)
{
    for (int i = 1; i <= 30; ++i)
        employee(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SMD / AOI"));
    formShow();
    // 30 employees: 24 on page one and 30 − 24 = 6 on page two.
    EXPECT_EQ(shown().size(), 24);
    EXPECT_TRUE(button(QStringLiteral("btnPageForward"))->isVisibleTo(FMain));
    button(QStringLiteral("btnPageForward"))->click();
    // Read without settle(): turning the page needs no database answer.
    EXPECT_EQ(shown().size(), 6);
    EXPECT_EQ(shown().first(), QStringLiteral("Name25 V"));
    reload();  // a periodic reload stays on the page
    EXPECT_EQ(shown().first(), QStringLiteral("Name25 V"));
    press(QStringLiteral("btnAbteilung1"));  // a selection starts on the first page
    // Pressing a department button returns to page index 0 even for the same department.
    EXPECT_EQ(FMain->GridPages().Page(), 0);
}

TEST_F(MainScreen, AnIdWithoutAUniqueContactStaysEmptyAndIsReportedOnce)
{
    const QString dep = QStringLiteral("SMD / AOI");
    employee(QStringLiteral("Anders"), dep);
    employee(QStringLiteral("Bekannt"), dep);
    // After this change Anders's id has no unique contact.
    db->Exec(QStringLiteral("UPDATE KONTAKTDATEN SET PLZ_ID = '99' WHERE NACHNAME = 'Anders'"));
    formShow();
    reload();
    // The slot stays hidden and its Tag 0, so a tap there opens nothing.
    EXPECT_TRUE(label(1)->isHidden());
    EXPECT_EQ(image(1)->Tag, 0);
    EXPECT_EQ(label(2)->text(), QStringLiteral("Bekannt V"));
    EXPECT_TRUE(Boxes().boxes.empty());
    // Two loads, yet the notice is in the status line once and no box is shown.
    EXPECT_EQ(FMain->StatusText().count(QStringLiteral("nicht eindeutig")), 1);
    // Once the data is mended the next load shows the employee and the notice is gone.
    db->Exec(QStringLiteral("UPDATE KONTAKTDATEN SET PLZ_ID = '1' WHERE NACHNAME = 'Anders'"));
    reload();
    EXPECT_EQ(label(1)->text(), QStringLiteral("Anders V"));
    EXPECT_FALSE(FMain->StatusText().contains(QStringLiteral("nicht eindeutig")));
}

TEST_F(MainScreen, ServerOutageIsShownOnceAndRetriedQuietly)
{
    employee(QStringLiteral("Eins"), QStringLiteral("SMD / AOI"));
    formShow();
    const ConnectionSettings working = Services().Worker.Settings();
    ConnectionSettings refused = working;
    // Nothing answers on port 1, so the next load fails as an outage.
    refused.Port = 1;
    Services().Worker.SetSettings(refused);
    reload();
    EXPECT_TRUE(FMain->StatusText().startsWith(QStringLiteral("Keine Verbindung zur Datenbank"))) << FMain->StatusText().toStdString();
    // German only: the driver's own text goes to the log.
    EXPECT_FALSE(FMain->StatusText().contains(QStringLiteral("connect"), Qt::CaseInsensitive));
    EXPECT_TRUE(Boxes().boxes.empty());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Eins V")});  // the grid stays as it was

    Services().Worker.SetSettings(working);
    reload();  // too early: not tried
    // The working settings are back, but the first retry waits 5 s, so the monitor still reports
    // the outage.
    EXPECT_TRUE(FMain->Outage().IsDown());
    Clock::AdvanceForTesting(5000);  // the retry waits on the monotonic clock
    reload();
    EXPECT_FALSE(FMain->Outage().IsDown());
    EXPECT_TRUE(FMain->StatusText().isEmpty());
}

TEST_F(MainScreen, WelcomePageOnTheThirtiethTick)
{
    formShow();
    for (int tick = 1; tick < 30; ++tick)
        FMain->Timer2Timer();
    // The countdown starts at 30: 29 Timer2 ticks keep the grid page (index 0).
    EXPECT_EQ(FMain->PageControl1->currentIndex(), 0);
    FMain->Timer2Timer();
    // The 30th tick switches to the welcome page (index 1), stops Timer2 and sets the countdown
    // back to 30.
    EXPECT_EQ(FMain->PageControl1->currentIndex(), 1);
    EXPECT_FALSE(FMain->Timer2->isActive());
    EXPECT_EQ(FMain->iTimer_PageWechsel, 30);
    press(QStringLiteral("btnAbteilung1"));  // a press brings the grid back
    EXPECT_EQ(FMain->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(FMain->Timer2->isActive());
}

TEST_F(MainScreen, WithoutTheSettingTheWelcomePageGreetsAsItAlwaysDid)
{
    formShow();
    // Without a [Willkommen] section the old fixed greeting is used and the logo label stays
    // hidden.
    EXPECT_EQ(FMain->WelcomeText(), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"));
    EXPECT_TRUE(FindControl<QLabel>(FMain, QStringLiteral("lblLogo"))->isHidden());
}

TEST_F(MainScreen, TheWelcomePageGreetsWithTheSitesTextAndShowsItsLogo)
{
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // A 400×100 picture saved into the settings folder, so "Logo=logo.png" finds it by its
    // relative name.
    ASSERT_TRUE(picture.save(QDir(folder.path()).filePath(QStringLiteral("logo.png"))));
    const QString greeting = QStringLiteral("Willkommen bei der Muster GmbH, Werk Süd – bitte vor dem Eintreten testen");
    QFile settings(FDM->SettingsPath);
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // A section is appended with CRLF line ends before formShow reads the settings.
    settings.write(QStringLiteral("\r\n[Willkommen]\r\nText=%1\r\nLogo=logo.png\r\n").arg(greeting).toUtf8());
    settings.close();
    // A screen smaller than the design size, so the long greeting must be fitted.
    FMain->resize(1024, 768);
    formShow();

    EXPECT_EQ(FMain->WelcomeText(), greeting);
    auto *logo = FindControl<QLabel>(FMain, QStringLiteral("lblLogo"));
    EXPECT_FALSE(logo->isHidden());
    ASSERT_FALSE(logo->pixmap().isNull());
    // In its place, its aspect kept.
    EXPECT_LE(logo->pixmap().width(), logo->width());
    EXPECT_LE(logo->pixmap().height(), logo->height());
    // 400 / 100 = 4, so a kept aspect gives a width about four times the height.
    EXPECT_NEAR(double(logo->pixmap().width()) / logo->pixmap().height(), 4.0, 0.1);
    // The long greeting fits its line on the small screen.
    auto *welcome = FindControl<QLabel>(FMain, QStringLiteral("Label1"));
    EXPECT_LE(QFontMetrics(welcome->font()).horizontalAdvance(greeting), welcome->width());
    EXPECT_TRUE(FMain->StatusText().isEmpty()) << FMain->StatusText().toStdString();
}

TEST_F(MainScreen, AWelcomeLogoThatCannotBeShownIsNamedInTheStatusLine)
{
    QFile settings(FDM->SettingsPath);
    ASSERT_TRUE(settings.open(QIODevice::Append));
    // Names a logo file that does not exist in the folder.
    settings.write("\r\n[Willkommen]\r\nLogo=fehlt.png\r\n");
    settings.close();
    formShow();
    EXPECT_TRUE(FindControl<QLabel>(FMain, QStringLiteral("lblLogo"))->isHidden());
    // The status line names the setting that failed; the greeting stays the default one.
    EXPECT_TRUE(FMain->StatusText().contains(QStringLiteral("[Willkommen] Logo"))) << FMain->StatusText().toStdString();
    EXPECT_EQ(FMain->WelcomeText(), QStringLiteral("Herzlich Willkommen bei der Kestrovan AG"));
}

TEST_F(MainScreen, HeaderDoubleClickShowsTheWelcomePageOnlyFromTheGrid)
{
    // Any countdown value is set back to 30 by the double click.
    FMain->iTimer_PageWechsel = 7;
    FMain->Image2DblClick();
    EXPECT_EQ(FMain->PageControl1->currentIndex(), 1);
    EXPECT_EQ(FMain->iTimer_PageWechsel, 30);
    // On the welcome page a second double click leaves the welcome page shown.
    FMain->Image2DblClick();
    EXPECT_EQ(FMain->PageControl1->currentIndex(), 1);
}

TEST_F(MainScreen, NightlyReloadOncePerNight)
{
    employee(QStringLiteral("Eins"), QStringLiteral("SMD / AOI"));
    formShow();
    // Skips the start-up handling so the tick takes the nightly path.
    FMain->bStart = false;
    employee(QStringLiteral("Zwei"), QStringLiteral("SMD / AOI"));
    // 01:30 in the night after the fixed day: the tick reloads once and sets the lock.
    Clock::SetFixedForTesting(QDateTime(QDate(2026, 12, 14), QTime(1, 30)));
    tick();
    EXPECT_TRUE(FMain->bSperre_MA_autoladen);
    EXPECT_EQ(shown().size(), 2);  // the night's reload ran
    employee(QStringLiteral("Drei"), QStringLiteral("SMD / AOI"));
    // Same night with the lock set: the new employee "Drei" does not appear.
    tick();
    EXPECT_EQ(shown().size(), 2);  // not again that night
    Clock::SetFixedForTesting(QDateTime(QDate(2026, 12, 14), QTime(3, 0)));
    // At 03:00 the lock is cleared for the next night.
    tick();
    EXPECT_FALSE(FMain->bSperre_MA_autoladen);
}

TEST_F(MainScreen, StartedAtHalfPastTwoWaitsForTheNextNight)
{
    employee(QStringLiteral("Eins"), QStringLiteral("SMD / AOI"));
    formShow();
    FMain->bStart = false;
    employee(QStringLiteral("Zwei"), QStringLiteral("SMD / AOI"));
    // 02:30 neither reloads nor sets the lock, so "Zwei" stays unseen.
    Clock::SetFixedForTesting(QDateTime(QDate(2026, 12, 14), QTime(2, 30)));
    tick();
    EXPECT_FALSE(FMain->bSperre_MA_autoladen);
    EXPECT_EQ(shown().size(), 1);
    // 01:00 in the following night reloads and sets the lock.
    Clock::SetFixedForTesting(QDateTime(QDate(2026, 12, 15), QTime(1, 0)));
    tick();
    EXPECT_TRUE(FMain->bSperre_MA_autoladen);
    EXPECT_EQ(shown().size(), 2);
}

TEST_F(MainScreen, EscapeTogglesTheAppBarAndOtherKeysHideIt)
{
    auto key = [](int k) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(FMain, &event);
    };
    // The first Escape shows the app bar and the second hides it.
    key(Qt::Key_Escape);
    EXPECT_TRUE(FMain->AppBar->isVisibleTo(FMain));
    key(Qt::Key_Escape);
    EXPECT_FALSE(FMain->AppBar->isVisibleTo(FMain));
    // Escape shows it again; any other key, here A, hides it.
    key(Qt::Key_Escape);
    key(Qt::Key_A);
    EXPECT_FALSE(FMain->AppBar->isVisibleTo(FMain));
}

TEST_F(MainScreen, NoOnTheCloseQuestionResumesTheReload)
{
    // The recorder answers No to the question box.
    Boxes().answerYes = false;
    // Timer2 is started first so that its state after the No can be checked.
    FMain->Timer2->start();
    FMain->actCloseExecute();
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    EXPECT_EQ(Boxes().boxes[0].kind, Dialogs::Kind::Question);
    EXPECT_EQ(Boxes().boxes[0].text, QStringLiteral("Wollen Sie das Programm wirklich beenden?"));
    EXPECT_EQ(Boxes().boxes[0].caption, QStringLiteral("Teststation Personenerdung"));
    // After No both timers run again, so the kiosk goes on reloading.
    EXPECT_TRUE(FMain->Timer1->isActive());
    EXPECT_TRUE(FMain->Timer2->isActive());
}

TEST_F(MainScreen, ABoxAtStartUpLeavesTheGridFilledAndTheCountdownPausedUntilItIsClosed)
{
    const QString dep = QStringLiteral("SMD / AOI");
    SeedDepartment(*db, QStringLiteral("Lager"));
    // Two broken photos with one good one in between, so two boxes would be queued at start-up.
    employee(QStringLiteral("A-Kaputt"), dep, QVariant(), QByteArray("keine JPEG-Daten"));
    employee(QStringLiteral("B-Gut"), dep, QVariant(), MakeJpeg(640, 480));
    employee(QStringLiteral("C-Kaputt"), dep, QVariant(), QByteArray("auch keine"));
    struct SeenWhileOpen {
        QStringList shown;
        QStringList captions;
        int page = -1;
        int countdown = -1;
        int boxesOpenAtOnce = 0;
    } seen;
    // Counts boxes that are open at the same moment, to show that boxes never stack.
    int open = 0;
    // The recorder calls this while a box is open; it runs a minute of both timers and notes what
    // the screen shows then.
    Boxes().whileOpen = [&](const Dialogs::Box &) {
        ++open;
        seen.boxesOpenAtOnce = std::max(seen.boxesOpenAtOnce, open);
        // A minute of the kiosk's timers while the box is up.
        for (int second = 0; second < 60; ++second) {
            FMain->Timer1Timer();
            FMain->Timer2Timer();
            settle();
        }
        seen.shown = shown();
        seen.captions = captions();
        seen.page = FMain->PageControl1->currentIndex();
        seen.countdown = FMain->iTimer_PageWechsel;
        --open;
    };
    formShow();
    // Settled three times so each queued box gets its turn.
    for (int i = 0; i < 3; ++i)
        settle();  // the queued boxes, one after the other

    // The grid was filled while the box was open, with broken photos still shown by name.
    EXPECT_EQ(seen.shown, (QStringList{QStringLiteral("A-Kaputt V"), QStringLiteral("B-Gut V"), QStringLiteral("C-Kaputt V")}));
    // The department bar was filled too.
    EXPECT_EQ(seen.captions.first(), QStringLiteral("Lager"));
    EXPECT_EQ(seen.page, 0);        // not the welcome page
    // The welcome countdown stayed at 30 through the minute of ticks.
    EXPECT_EQ(seen.countdown, 30);  // stood still
    EXPECT_EQ(seen.boxesOpenAtOnce, 1);
    // The two broken photos give the same text: one box, not a second one behind it.
    ASSERT_EQ(Boxes().boxes.size(), 1u);

    // Closed: the countdown goes on, and a reload does not bring the same boxes back.
    Boxes().whileOpen = nullptr;
    FMain->Timer2Timer();
    // Once closed, one tick counts down from 30 to 29.
    EXPECT_EQ(FMain->iTimer_PageWechsel, 29);
    reload();
    // A reload does not bring the broken photos' box back.
    EXPECT_EQ(Boxes().boxes.size(), 1u);
}

TEST_F(MainScreen, WhileTheServerIsAwayPagingAndDepartmentsWorkFromTheLastLoad)
{
    for (int i = 1; i <= 30; ++i)
        employee(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SMD / AOI"));
    employee(QStringLiteral("Lagerist"), QStringLiteral("Lager"));
    formShow();
    press(QStringLiteral("btnAbteilung2"));  // "Lager" (after "SMD / AOI")
    ASSERT_EQ(shown(), QStringList{QStringLiteral("Lagerist V")});
    press(QStringLiteral("btnAbteilung1"));
    ASSERT_EQ(shown().size(), 24);

    ConnectionSettings refused = Services().Worker.Settings();
    refused.Port = 1;
    Services().Worker.SetSettings(refused);
    reload();
    // Nothing answers on port 1; the load fails and the monitor reports the outage.
    ASSERT_TRUE(FMain->Outage().IsDown());

    button(QStringLiteral("btnPageForward"))->click();
    settle();
    EXPECT_EQ(shown().first(), QStringLiteral("Name25 V"));
    // Paging works from the last load: page 2 of 2 starts with Name25.
    EXPECT_EQ(FindControl<QLabel>(FMain, QStringLiteral("lblPage"))->text(), QStringLiteral("Seite 2 / 2"));
    press(QStringLiteral("btnAbteilung2"));
    // Switching to "Lager" also works from the last load, without a box.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Lagerist V")});
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(FMain->StatusText().contains(QStringLiteral("zuletzt geladenen Daten"))) << FMain->StatusText().toStdString();
}

TEST_F(MainScreen, AReloadThatFindsFewerOrNobodyEmptiesTheSlotsOfThoseWhoLeft)
{
    struct Case {
        const char *name;
        QStringList leaving;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"one leaves", {QStringLiteral("Zwei")}, {QStringLiteral("Drei V"), QStringLiteral("Eins V")}},
        // The query finds nobody: nobody may stay on a slot, and a tap there opens nothing.
        {"all leave", {QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (const char *name : {"Eins", "Zwei", "Drei"})
            employee(QString::fromLatin1(name), QStringLiteral("SMD / AOI"));
        formShow();
        ASSERT_EQ(shown().size(), 3);
        for (const QString &name : c.leaving)
            db->Exec(QStringLiteral("UPDATE MITARBEITER SET INAKTIV = 'J' WHERE KONTAKTDATEN_ID = "
                                    "(SELECT KONTAKTDATEN_ID FROM KONTAKTDATEN WHERE NACHNAME = ?)"),
                     {name});
        // Rows were marked inactive, so the reload finds fewer employees or none.
        reload();
        EXPECT_EQ(shown(), c.after);
        // Every slot after the last shown one holds no id and its panel is hidden; with nobody
        // left this covers slots 1 to 3.
        for (int n = int(c.after.size()) + 1; n <= 3; ++n) {
            EXPECT_EQ(image(n)->Tag, 0) << n;
            EXPECT_FALSE(panel(n)->isVisibleTo(FMain)) << n;
        }
    }
}

TEST_F(MainScreen, PhotosThatAreMissingEmptyOrNoPictureShowThePlaceholderAndOnlyAMissingOneIsQuiet)
{
    struct Case {
        const char *name;
        QVariant foto;
        QString reason;  // after "EJPEG: "; empty: no box
    };
    const std::vector<Case> cases = {
        {"NULL", QVariant(), QString()},
        {"empty", QByteArray(""), QStringLiteral("Das Foto enthält keine Daten (0 Bytes).")},
        {"no picture", QByteArray("keine JPEG-Daten"), QStringLiteral("Unable to read image data")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        employee(QStringLiteral("Ohnebild"), QStringLiteral("SMD / AOI"));
        // There is one employee, so this update without WHERE sets that person's photo.
        db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ?"), {c.foto});
        // Checks that the empty byte array is stored as empty and not as NULL, so the cases really
        // differ.
        ASSERT_EQ(db->Scalar(QStringLiteral("SELECT FOTO IS NULL FROM MITARBEITER")).toInt(), c.foto.isNull() ? 1 : 0);
        formShow();
        ASSERT_EQ(shown(), QStringList{QStringLiteral("Ohnebild V")});
        EXPECT_EQ(image(1)->Picture(), FMain->imglWorstCase[2]);
        if (!c.reason.isEmpty()) {
            ASSERT_EQ(Boxes().boxes.size(), 1u);
            EXPECT_EQ(Boxes().boxes[0].kind, Dialogs::Kind::Warning);
            EXPECT_EQ(Boxes().boxes[0].text, QStringLiteral("Fehler beim laden Bildes aus der Datenbank!\r\n\r\nSollte der Fehler "
                                                            "weiterhin auftreten, muss das Bild neu hochgeladen werden.\r\n\r\nEJPEG: ")
                                                 + c.reason);
        } else {
            EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
        }
        // Existing comment holds; the box count stays where the first load left it.
        reload();  // once per photo, not on every reload
        EXPECT_EQ(Boxes().boxes.size(), c.reason.isEmpty() ? 0u : 1u);
    }
}

TEST_F(MainScreen, ABrokenNewPhotoKeepsThePersonsEarlierPictureButNeverShowsAnotherPersons)
{
    // A dark cyan picture, so it cannot be mistaken for the placeholder.
    employee(QStringLiteral("Anna"), QStringLiteral("SMD / AOI"), QVariant(), MakeJpeg(640, 480, Qt::darkCyan));
    employee(QStringLiteral("Berta"), QStringLiteral("Lager"), QVariant(), QByteArray("keine JPEG-Daten"));
    formShow();
    const QImage annas = image(1)->Picture();
    ASSERT_EQ(annas.size(), QSize(180, 225));
    ASSERT_NE(annas, FMain->imglWorstCase[2]);

    // Anna's photo is replaced by bytes that are no picture: the slot keeps her own photo.
    db->Exec(
        QStringLiteral("UPDATE MITARBEITER SET FOTO = 'auch keine JPEG-Daten'"
                       " WHERE KONTAKTDATEN_ID = (SELECT KONTAKTDATEN_ID FROM KONTAKTDATEN WHERE NACHNAME = 'Anna')"));
    reload();
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    // The same cacheKey shows that the very image kept from before is shown, not just one with
    // equal pixels.
    EXPECT_EQ(image(1)->Picture().cacheKey(), annas.cacheKey());

    // The slot changes person, to one whose photo is no picture: the placeholder, never
    // Anna's photo under Berta's name.
    press(QStringLiteral("btnAbteilung2"));
    ASSERT_EQ(shown(), QStringList{QStringLiteral("Berta V")});
    EXPECT_EQ(image(1)->Picture(), FMain->imglWorstCase[2]);
    // Berta's photo is reported in a box of its own: 2 boxes in all.
    EXPECT_EQ(Boxes().boxes.size(), 2u);
}

TEST_F(MainScreen, ARefusedQueryIsReportedOnceAndWhatItLoadsFollowsOnceItWorks)
{
    struct Case {
        const char *what;
        QString table, column;  // renamed away for a while
        QStringList shownMeanwhile;
        QString captionMeanwhile;
    };
    const std::vector<Case> cases = {
        // The department list needs the column, the grid does not.
        {"department list", QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("INAKTIV"), {QStringLiteral("Eins V")}, QString()},
        {"grid", QStringLiteral("MITARBEITER"), QStringLiteral("ESD_MESSUNG"), {}, QStringLiteral("SMD / AOI")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Keeps the test database usable whatever happens below.
        struct ColumnBack {
            TestDatabase *db;
            QString table, column;
            bool renamed = false;
            void Rename(bool away)
            {
                // Away renames the column to the same name plus "_ALT"; back renames that name to
                // the column again.
                db->Exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                             .arg(table, away ? column : column + QStringLiteral("_ALT"), away ? column + QStringLiteral("_ALT") : column));
                renamed = away;
            }
            ~ColumnBack()
            {
                if (renamed)
                    Rename(false);
            }
        } back{db, c.table, c.column};
        employee(QStringLiteral("Eins"), QStringLiteral("SMD / AOI"));
        SeedDepartment(*db, QStringLiteral("Lager"));
        back.Rename(true);
        formShow();
        EXPECT_EQ(shown(), c.shownMeanwhile);
        EXPECT_EQ(caption(1), c.captionMeanwhile);
        // The error report with the server's text, not "no connection".
        ASSERT_EQ(Boxes().boxes.size(), 1u);
        // The server did answer, so it is an error box naming the column, not an outage.
        EXPECT_EQ(Boxes().boxes[0].kind, Dialogs::Kind::Error);
        EXPECT_TRUE(Boxes().boxes[0].text.contains(c.column)) << Boxes().boxes[0].text.toStdString();
        // The server is there: no outage, and no second box on the next reloads.
        reload();
        reload();
        EXPECT_EQ(Boxes().boxes.size(), 1u);
        EXPECT_FALSE(FMain->Outage().IsDown());
        EXPECT_TRUE(FMain->StatusText().isEmpty()) << FMain->StatusText().toStdString();

        back.Rename(false);
        reload();
        reload();  // the department list follows the first grid load that works
        EXPECT_EQ(shown(), QStringList{QStringLiteral("Eins V")});
        EXPECT_EQ(caption(1), QStringLiteral("SMD / AOI"));
        EXPECT_EQ(caption(2), QStringLiteral("Lager"));
    }
}

TEST_F(MainScreen, TheThirdDepartmentButtonWrapsALongNameOntoTwoLines)
{
    SeedDepartment(*db, QStringLiteral("Lager"));
    SeedDepartment(*db, QStringLiteral("Qualitätssicherung Warenausgang"));
    SeedDepartment(*db, QStringLiteral("Qualitätssicherung Wareneingang"));
    formShow();
    // At design size the third button has the width its wrapping is judged against.
    FMain->resize(TFMain::DesignWidth, TFMain::DesignHeight);
    // Lines of caption in a rendered button: bands of rows in which some pixel stands out
    // from the row's own background (the row's median), whatever the style's colours.
    auto lines = [](QPushButton *b) {
        const QImage picture = b->grab().toImage();
        int bands = 0;
        bool inBand = false;
        // A 4-pixel margin on every side leaves the button's border out of the count.
        for (int y = 4; y < picture.height() - 4; ++y) {
            std::vector<int> lightness;
            for (int x = 4; x < picture.width() - 4; ++x)
                lightness.push_back(QColor(picture.pixel(x, y)).lightness());
            std::vector<int> sorted = lightness;
            // nth_element finds the median lightness of the row without sorting it all; that
            // median is taken as the row's background.
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const int background = sorted[sorted.size() / 2];
            // A difference of more than 80 in lightness from the background counts as a text
            // pixel.
            const bool text = std::any_of(lightness.begin(), lightness.end(), [&](int l) { return std::abs(l - background) > 80; });
            // A band is counted where a text row follows a row without text: two lines with blank
            // rows between give 2.
            bands += text && !inBand;
            inBand = text;
        }
        return bands;
    };
    ASSERT_EQ(caption(2), QStringLiteral("Qualitätssicherung Warenausgang"));
    ASSERT_EQ(caption(3), QStringLiteral("Qualitätssicherung Wareneingang"));
    // The long name on the third button wraps onto two lines, while the same length on the second
    // stays on one.
    EXPECT_EQ(lines(button(QStringLiteral("btnAbteilung3"))), 2);
    EXPECT_EQ(lines(button(QStringLiteral("btnAbteilung2"))), 1);
}

TEST_F(MainScreen, NoticesTellWhatTheDepartmentOnScreenHoldsOnAllItsPagesEachOnce)
{
    for (int i = 1; i <= 30; ++i)
        employee(QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("SMD / AOI"));
    employee(QStringLiteral("Lagerist"), QStringLiteral("Lager"));
    employee(QStringLiteral("Lagerlos"), QStringLiteral("Lager"));
    // Name27 is the 27th by name and so on page two (27 > 24); Lagerlos is in "Lager". Both lose
    // their unique contact.
    db->Exec(QStringLiteral("UPDATE KONTAKTDATEN SET PLZ_ID = '99' WHERE NACHNAME IN ('Name27', 'Lagerlos')"));
    // The notice names the employee id, so the ids are read from the database.
    const int onPageTwo = db->Scalar(QStringLiteral("SELECT MITARBEITER_ID FROM MITARBEITER M JOIN KONTAKTDATEN K USING (KONTAKTDATEN_ID)"
                                                    " WHERE K.NACHNAME = 'Name27'"))
                              .toInt();
    const int inLager = db->Scalar(QStringLiteral("SELECT MITARBEITER_ID FROM MITARBEITER M JOIN KONTAKTDATEN K USING (KONTAKTDATEN_ID)"
                                                  " WHERE K.NACHNAME = 'Lagerlos'"))
                            .toInt();
    auto notices = [] {
        QStringList lines = FMain->StatusText().split(QLatin1Char('\n'));
        // Keeps only the status lines that are such notices.
        lines.removeIf([](const QString &line) { return !line.contains(QStringLiteral("nicht eindeutig")); });
        return lines;
    };
    auto notice = [](int id) { return QStringLiteral("Mitarbeiter %1 ist nicht eindeutig in der Datenbank zu finden.").arg(id); };
    formShow();
    press(QStringLiteral("btnAbteilung2"));  // "Lager", to know it from the last load
    press(QStringLiteral("btnAbteilung1"));
    ASSERT_EQ(FMain->GridPages().Page(), 0);
    EXPECT_EQ(notices(), QStringList{notice(onPageTwo)});  // on page 2, told on page 1

    // With the server away, the departments switch from the last load: the notices follow
    // the department on screen and never pile up.
    ConnectionSettings refused = Services().Worker.Settings();
    refused.Port = 1;
    Services().Worker.SetSettings(refused);
    reload();
    ASSERT_TRUE(FMain->Outage().IsDown());
    // Outage: "Lager" is shown from the last load, and only its own notice remains.
    press(QStringLiteral("btnAbteilung2"));
    EXPECT_EQ(notices(), QStringList{notice(inLager)});
    // Back and forth between the departments, the notice list ends as it began, with one line for
    // Name27.
    press(QStringLiteral("btnAbteilung2"));
    press(QStringLiteral("btnAbteilung1"));
    EXPECT_EQ(notices(), QStringList{notice(onPageTwo)});
}
