/*
 * End-to-end tests that drive the measurement screen the way the station does: a test seeds a
 * person, taps them, feeds device lines through Send, then checks the screen's labels, memo and
 * images, the stored row (Rows, Column), the error overlay and the close timer. Tap opens the
 * screen and, for a valid named person, the tester port; Send lines are read only while that port
 * is open. Idle timing is tested by advancing Clock by hand and calling IdleCheck directly rather
 * than waiting. ServerAway and ServerBack switch the database's reachability within a test, and a
 * test that taps more than once closes the screen between taps.
 */
#include "tests/e2e/StationFixture.h"

#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFehlermeldung.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tests/support/RecordingPresenter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Fixture that needs a working database connection before any test body runs.
class MeasurementScreen : public StationTest {
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        // A fatal assertion in SetUp skips the test body, so no test runs against a missing
        // database.
        ASSERT_TRUE(FDM->MitDB_Verbinden());
    }

    // The memo is split on newlines, so a text that starts with a newline yields an empty first
    // element; for example "\nSchuh Links: …" becomes {"", "Schuh Links: …"}, and an empty memo
    // becomes {""}.
    QStringList memoLines() const { return FMessung->memFehler->toPlainText().split(QLatin1Char('\n')); }
};

}  // namespace

// A failed verdict: the stored row carries the code and values, the memo lists one reason per code
// bit, and the screen closes after five seconds.
TEST_F(MeasurementScreen, FailedVerdictListsReasonsStoresAndWaitsFiveSeconds)
{
    const int id = SeedPerson(QStringLiteral("Engel"), QStringLiteral("vengel"));
    Tap(id);
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("Engel Vera"));
    EXPECT_FALSE(FMessung->panTastatur->isVisible());
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());

    Send({QStringLiteral("links OVR"), QStringLiteral("fehler 5")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("MESSWERTE_OK")), QStringLiteral("N"));
    // The stored code is the text after the keyword, with the separating space, so "fehler 5" is
    // stored as " 5".
    EXPECT_EQ(Column(QStringLiteral("FEHLERCODE")), QStringLiteral(" 5"));
    EXPECT_EQ(Column(QStringLiteral("MESSWERT_SCHUH_L")), QStringLiteral(" OVR"));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("vengel"));
    EXPECT_EQ(memoLines(), (QStringList{QString(), QStringLiteral("Schuh Links: Widerstand zu tief"),
                                        QStringLiteral("Handgelenkband: Widerstand zu tief)")}));
    EXPECT_TRUE(FMessung->imgSchlecht->isVisible());
    EXPECT_TRUE(FMessung->imgSchuh_L_schlecht->isVisible());
    EXPECT_TRUE(FMessung->Timer1->isActive());
    EXPECT_EQ(FMessung->Timer1->interval(), 5000);
    // A failed verdict leaves the person's last-measurement date unset.
    EXPECT_TRUE(db->Scalar(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).isNull());
}

// "zufrueh" stores code -10, clears the shoe value sent before it and raises the overlay asking
// for a longer press.
TEST_F(MeasurementScreen, EarlyReleaseRaisesTheOverlayAndStoresMinusTen)
{
    Tap(SeedPerson(QStringLiteral("Fuchs"), QStringLiteral("vfuchs")));
    Send({QStringLiteral("links 1.0E6"), QStringLiteral("zufrueh")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("FEHLERCODE")), QStringLiteral(" -10"));
    EXPECT_EQ(Column(QStringLiteral("MESSWERT_SCHUH_L")), QString());  // the reset emptied it
    EXPECT_EQ(FMessung->memFehler->toPlainText(), QStringLiteral("Bitte länger gedrückt halten!"));
    EXPECT_TRUE(Fehlermeldung->isVisible());
    EXPECT_EQ(Fehlermeldung->lblText1->text(), QStringLiteral("Die Taste wurde zuwenig lange gedrückt!"));
    EXPECT_EQ(Fehlermeldung->lblText2->text(), QStringLiteral("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"));
}

// A guest enters a name before measuring; until then the port stays closed and lines are not
// stored.
TEST_F(MeasurementScreen, GuestTypesANameFirstAndIsStoredUnderIt)
{
    const int guest = SeedPerson(QStringLiteral("Gast"), QStringLiteral("Gast2"));
    Tap(guest);
    EXPECT_TRUE(FMessung->panTastatur->isVisible());
    EXPECT_TRUE(FMessung->edName->text().isEmpty());
    EXPECT_EQ(FMessung->edName->maxLength(), 25);
    EXPECT_EQ(FMessung->edName->placeholderText(), QStringLiteral("Name oder Kürzel"));
    FMessung->PortRule();  // the first repaint closes the port until a name is given
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());

    FMessung->edName->setFocus();
    QTest::keyClick(FMessung->edName, Qt::Key_Return);  // empty: keeps the focus, nothing else
    EXPECT_TRUE(FMessung->panTastatur->isVisible());
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());

    // A line sent before the name is confirmed is not measured.
    Send({QStringLiteral("ok")});
    EXPECT_EQ(Rows(), 0);

    FMessung->edName->setFocus();
    QApplication::setActiveWindow(FMessung);
    TypeOnKeyboard(QStringLiteral("Besucher Max"));
    // The entry stores typed text in lower case.
    EXPECT_EQ(FMessung->edName->text(), QStringLiteral("besucher max"));
    FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
    EXPECT_FALSE(FMessung->panTastatur->isVisible());
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("besucher max"));
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());

    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("besucher max"));
    // The row keeps the guest's own id but the typed name.
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(guest));
}

// The main screen's timers are stopped first, so the test can see that closing by the cross starts
// them again and resets iRefresh.
TEST_F(MeasurementScreen, ClosingByTheCrossEndsTheMeasurement)
{
    FMain->Timer1->stop();
    FMain->Timer2->stop();
    Tap(SeedPerson(QStringLiteral("Graf"), QStringLiteral("vgraf")));
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());
    // The click signal is emitted directly, with the image as its sender argument.
    FMessung->Image4->clicked(FMessung->Image4);
    EXPECT_FALSE(FMessung->isVisible());
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
    EXPECT_FALSE(FMessung->Timer1->isActive());
    EXPECT_TRUE(FMain->Timer1->isActive());
    EXPECT_TRUE(FMain->Timer2->isActive());
    EXPECT_EQ(FMain->iRefresh, 0);
    // After the close no line reaches the database.
    Send({QStringLiteral("gut")});
    EXPECT_EQ(Rows(), 0);
}

// Runs once for a person with an empty login and once for an id that was never seeded; neither may
// open the port, store a row or show a message box.
TEST_F(MeasurementScreen, NobodyIsMeasuredUnderAnEmptyOrUnknownIdentity)
{
    for (int id : {SeedPerson(QStringLiteral("Ohne"), QString()), 4711}) {
        SCOPED_TRACE(id);
        Tap(id);
        EXPECT_TRUE(FMessung->lblNotice->text().contains(QStringLiteral("Es wird keine Messung gespeichert")))
            << FMessung->lblNotice->text().toStdString();
        EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
        Send({QStringLiteral("gut")});
        EXPECT_EQ(Rows(), 0);
        EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
        // Closed each time so the next Tap starts from a fresh screen.
        FMessung->actCloseExecute();
    }
}

TEST_F(MeasurementScreen, PortThatCannotBeOpenedShowsTheOverlay)
{
    FDM->COM_Geraet = QStringLiteral("/dev/gibt-es-nicht");
    Tap(SeedPerson(QStringLiteral("Hahn"), QStringLiteral("vhahn")));
    EXPECT_TRUE(Fehlermeldung->isVisible());
    EXPECT_EQ(Fehlermeldung->lblText1->text(), QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden."));
    EXPECT_EQ(Fehlermeldung->lblText2->text(), QStringLiteral("Ev. stimmt die COM-Port Einstellung \"COM 3\" in der INI-Datei nicht."));
    // A port that cannot be opened shows no error code on the overlay.
    EXPECT_TRUE(Fehlermeldung->lblErrorcode->text().isEmpty());
}

// With the server away the verdict is shown and kept locally; replaying writes it once, and a
// second replay writes nothing more.
TEST_F(MeasurementScreen, VerdictWhileTheServerIsAwayIsKeptAndWrittenLater)
{
    const int id = SeedPerson(QStringLiteral("Iltis"), QStringLiteral("viltis"));
    Tap(id);
    ServerAway();
    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([] { return FMessung->imgGut->isVisible(); }));
    EXPECT_TRUE(FMessung->lblNotice->text().startsWith(QStringLiteral("Die Messung wurde lokal gespeichert")));
    EXPECT_TRUE(FMessung->Timer1->isActive());
    EXPECT_EQ(Rows(), 0);

    ServerBack();
    FMessung->ReplayJournal();
    Settle();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(id));
    FMessung->ReplayJournal();
    Settle();
    EXPECT_EQ(Rows(), 1);
}

// A failed open on one measurement must not stop the next one from reading lines once the device
// path is valid again.
TEST_F(MeasurementScreen, AfterAPortFailureTheNextMeasurementStillReadsLines)
{
    const int id = SeedPerson(QStringLiteral("Jung"), QStringLiteral("vjung"));
    const QString device = FDM->COM_Geraet;
    FDM->COM_Geraet = QStringLiteral("/dev/gibt-es-nicht");
    Tap(id);
    EXPECT_TRUE(Fehlermeldung->isVisible());
    FMessung->actCloseExecute();

    FDM->COM_Geraet = device;  // the adapter is plugged in
    Tap(id);
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());
    Send({QStringLiteral("gut")});
    EXPECT_TRUE(WaitFor([&] { return Rows() == 1; }));
}

// With the database unreachable the notice names the database, not the person's entry, and the
// port stays closed.
TEST_F(MeasurementScreen, WithTheServerAwayTheScreenSaysSoInsteadOfBlamingTheEntry)
{
    const int id = SeedPerson(QStringLiteral("Klein"), QStringLiteral("vklein"));
    ServerAway();
    Tap(id);
    EXPECT_TRUE(FMessung->lblNotice->text().startsWith(QStringLiteral("Die Datenbank ist nicht erreichbar")))
        << FMessung->lblNotice->text().toStdString();
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
}

// Idle closing is measured from the tap: 110 s keeps the screen, 110 + 10 = 120 s closes it.
TEST_F(MeasurementScreen, LeftAloneWithoutALineItGoesBackToTheMainScreenAfterTwoMinutes)
{
    Tap(SeedPerson(QStringLiteral("Horn"), QStringLiteral("vhorn")));
    ASSERT_TRUE(FMessung->isVisible());
    Clock::AdvanceForTesting(110000);
    FMessung->IdleCheck();  // as the five-second timer does, at less than 116 s
    EXPECT_TRUE(FMessung->isVisible());
    Clock::AdvanceForTesting(10000);
    FMessung->IdleCheck();
    // The close can happen after IdleCheck returns, so the test waits up to two seconds.
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 2000));
    EXPECT_EQ(Rows(), 0);
}

// overlayRequested is counted to tell which failed opens raised the overlay and which stayed
// quiet.
TEST_F(MeasurementScreen, APortThatDoesNotOpenShowsTheOverlayAgainOnEveryFailedTry)
{
    FDM->COM_Geraet = QStringLiteral("/dev/gibt-es-nicht");
    QSignalSpy overlays(FMessung, &TFMessung::overlayRequested);
    Tap(SeedPerson(QStringLiteral("Hahn"), QStringLiteral("vhahn")));
    ASSERT_TRUE(Fehlermeldung->isVisible());
    ASSERT_EQ(overlays.count(), 1);

    // Closing the overlay uncovers the screen, which tries again: still no port, so the
    // overlay is back.
    Fehlermeldung->Image1Click();
    EXPECT_TRUE(Fehlermeldung->isVisible());
    EXPECT_EQ(overlays.count(), 2);

    // The station's own tries in between are quiet; the line on the screen tells it.
    Clock::AdvanceForTesting(1000);
    // One second after the failed open a retry is due.
    ASSERT_TRUE(FMessung->TesterPort().RetryDue());
    FMessung->TesterPort().RetryTick();
    // The background retry only updates lblTester; it raises no overlay.
    EXPECT_FALSE(FMessung->TesterPort().RetryDue());  // it did try, and failed just now
    EXPECT_EQ(overlays.count(), 2);
    EXPECT_TRUE(FMessung->lblTester->isVisible());

    // A repaint a second after the last failure tries again and tells it again.
    Clock::AdvanceForTesting(1000);
    // A repaint a second after the last failure retries the open and raises the overlay again.
    FMessung->repaint();
    EXPECT_TRUE(WaitFor([&] { return overlays.count() == 3; }, 1000));
    EXPECT_TRUE(Fehlermeldung->isVisible());
    EXPECT_EQ(overlays.last().at(0).toString(), QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden."));
}

// Codes written as "$1F", "0x24" or "x5" yield the same reasons as decimal ones; "x5" gives the
// two reasons of decimal 5, while "$" alone yields no integer and an empty memo.
TEST_F(MeasurementScreen, HexadecimalCodesAreReadLikeDecimalOnes)
{
    struct Case {
        const char *line;
        QString stored;
        QStringList reasons;
    };
    const QString rightLow = QStringLiteral("Schuh Rechts: Widerstand zu tief");
    const QString rightHigh = QStringLiteral("Schuh Rechts: Widerstand zu hoch");
    const QString leftHigh = QStringLiteral("Schuh Links: Widerstand zu hoch");
    const QString leftLow = QStringLiteral("Schuh Links: Widerstand zu tief");
    const QString strapHigh = QStringLiteral("Handgelenkband: Widerstand zu hoch");
    const QString strapLow = QStringLiteral("Handgelenkband: Widerstand zu tief)");
    const std::vector<Case> cases = {
        {"ERG $1F", QStringLiteral(" $1F"), {QString(), rightLow, leftHigh, leftLow, strapHigh, strapLow}},
        {"ERG 0x24", QStringLiteral(" 0x24"), {QString(), rightHigh, leftLow}},
        {"ERG x5", QStringLiteral(" x5"), {QString(), leftLow, strapLow}},
        {"ERG $", QStringLiteral(" $"), {QString()}},  // no digits: no integer, no reasons
    };
    const int id = SeedPerson(QStringLiteral("Hexe"), QStringLiteral("vhexe"));
    int rows = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Tap(id);
        QStringList bytes;
        // Each byte of the line plus a carriage return is sent as two hex digits; "ERG $" becomes
        // "45 52 47 20 24 0d".
        for (char ch : QByteArray(c.line) + '\r')
            bytes << QStringLiteral("%1").arg(int(ch), 2, 16, QLatin1Char('0'));
        Send({QStringLiteral("roh ") + bytes.join(QLatin1Char(' '))});
        // The same person is measured in each case, so the row count grows by one per case.
        ASSERT_TRUE(WaitFor([&] { return Rows() == rows + 1; }));
        ++rows;
        EXPECT_EQ(Column(QStringLiteral("FEHLERCODE")), c.stored);
        EXPECT_EQ(Column(QStringLiteral("MESSWERTE_OK")), QStringLiteral("N"));
        EXPECT_EQ(memoLines(), c.reasons);
        EXPECT_TRUE(FMessung->imgSchlecht->isVisible());
        FMessung->actCloseExecute();
    }
}

// A screen that may store nothing closes within seven seconds without starting Timer1.
TEST_F(MeasurementScreen, AScreenThatMayStoreNothingClosesByItselfAndLeavesTheCloseTimerAlone)
{
    const int id = SeedPerson(QStringLiteral("Ilse"), QStringLiteral("vilse"));
    Tap(4711);
    ASSERT_TRUE(FMessung->lblNotice->text().contains(QStringLiteral("Es wird keine Messung gespeichert")));
    EXPECT_FALSE(FMessung->Timer1->isActive());
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 7000));

    // The next measurement counts down with the interval the last verdict left (none yet:
    // the two seconds of the start), from its first line.
    Tap(id);
    // The next screen's Timer1 starts only on the first line, with the two-second interval of the
    // start, since no verdict has set another.
    EXPECT_FALSE(FMessung->Timer1->isActive());
    Send({QStringLiteral("links 1.0E6")});
    EXPECT_TRUE(FMessung->Timer1->isActive());
    EXPECT_EQ(FMessung->Timer1->interval(), 2000);
}

// A key in the name entry keeps the screen open past two minutes; 110 s, a key, then 15 s more
// (125 s after the tap) keeps it, and 110 s of quiet after that closes it.
TEST_F(MeasurementScreen, AKeyOfTheNameEntryCountsAsSomebodyAtTheScreen)
{
    Tap(SeedPerson(QStringLiteral("Gast"), QStringLiteral("Gast3")));
    ASSERT_TRUE(FMessung->panTastatur->isVisible());
    FMessung->edName->setFocus();
    QApplication::setActiveWindow(FMessung);
    Clock::AdvanceForTesting(110000);
    TypeOnKeyboard(QStringLiteral("a"));
    Clock::AdvanceForTesting(15000);  // two minutes since the tap, not since the key
    FMessung->IdleCheck();
    EXPECT_TRUE(FMessung->isVisible());
    Clock::AdvanceForTesting(110000);
    FMessung->IdleCheck();
    EXPECT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 2000));
    EXPECT_EQ(Rows(), 0);
}
