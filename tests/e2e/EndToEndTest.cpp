// The road of one measurement through the whole station: a tap on an employee's photo,
// the tester's lines on the serial line, the row in the database, the screen closing by
// itself and the employee's frame turning green.

#include "tests/e2e/StationFixture.h"

#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/ComPort.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tools/demodaten/DemoData.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

// Adds helpers that find an employee's photo and frame on the main window's grid of 24 slots by
// control name, and one routine that drives a passing measurement from the tap to the green frame.
class EndToEnd : public StationTest {
protected:
    TPictureBox *photo(int n) const { return FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    // The slot showing this employee on the current grid page.
    int slotOf(int id) const
    {
        // Hidden photos are skipped, so an old Tag left in an unused slot never matches; 0 means
        // the employee is not on the current page, which measurePassing rejects through ASSERT_GT.
        for (int n = 1; n <= 24; ++n) {
            if (!photo(n)->isHidden() && photo(n)->Tag == id)
                return n;
        }
        return 0;
    }
    // The frame's state is read from its "colour" property: red (255, 0, 0) before a pass and
    // green (0, 128, 0) after one.
    QColor frame(int n) const { return FindControl(FMain, QStringLiteral("panUser%1").arg(n))->property("colour").value<QColor>(); }

    void measurePassing(int slot)
    {
        ASSERT_GT(slot, 0);
        // Only a red slot is measured, so the green frame checked at the end can only come from
        // this measurement.
        ASSERT_EQ(frame(slot), QColor(255, 0, 0));
        const int id = photo(slot)->Tag;
        photo(slot)->clicked(photo(slot));
        // The measurement screen must be visible as soon as the signal returns, but its serial
        // port opens later, hence the wait that follows.
        ASSERT_TRUE(FMessung->isVisible());
        ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));

        // The clock starts just before the first line is sent, so the 1900 ms bound below checks
        // the two-second close counted from that line, with 100 ms of slack.
        QElapsedTimer clock;
        clock.start();
        Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 2.5E6"), QStringLiteral("armband 8.1E6"), QStringLiteral("ok")});
        ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
        EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(id));
        // Each stored reading keeps the space after its label: "links 1.2E6" is stored as "
        // 1.2E6".
        EXPECT_EQ(Column(QStringLiteral("MESSWERT_SCHUH_L")), QStringLiteral(" 1.2E6"));
        EXPECT_EQ(Column(QStringLiteral("MESSWERT_SCHUH_R")), QStringLiteral(" 2.5E6"));
        EXPECT_EQ(Column(QStringLiteral("MESSWERT_ARMBAND")), QStringLiteral(" 8.1E6"));
        EXPECT_EQ(Column(QStringLiteral("FEHLERCODE")), QString());
        EXPECT_EQ(Column(QStringLiteral("MESSWERTE_OK")), QStringLiteral("J"));
        EXPECT_TRUE(FMessung->imgGut->isVisible());

        // Closes itself two seconds after the first line and hands back a reloaded grid.
        ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 4000));
        // The grid is reloaded after the close, so slotOf looks the employee up again instead of
        // reusing the old slot.
        Settle();
        EXPECT_GE(clock.elapsed(), 1900);
        ASSERT_GT(slotOf(id), 0);
        EXPECT_EQ(frame(slotOf(id)), QColor(0, 128, 0));
        EXPECT_TRUE(FMain->Timer1->isActive());
        EXPECT_TRUE(FMain->Timer2->isActive());
        EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
    }
};

}  // namespace

TEST_F(EndToEnd, TapReadingsPassRowClosedGreenFrame)
{
    EmployeeSeed e;
    e.nachname = QStringLiteral("Köhler");
    e.vorname = QStringLiteral("Jürgen");
    e.abteilung = QStringLiteral("SMD / AOI");
    e.loginname = QStringLiteral("jkoehler");
    // The last measurement was yesterday, so the frame starts red as measurePassing requires.
    e.lastMeasured = QDateTime::currentDateTime().addDays(-1);
    const int id = SeedEmployee(*db, e);
    FMain->ShowMainWindow();
    FMain->FormShow();
    Settle();
    measurePassing(slotOf(id));
}

TEST_F(EndToEnd, OnTheDemoData)
{
    DemoDataOptions options;
    options.today = QDate::currentDate();
    options.largePhotos = 0;
    FillDemoData(db->Admin(), options);
    FMain->ShowMainWindow();
    FMain->FormShow();
    Settle();
    // Somebody in the start department who has not passed today (not the guest entry).
    int slot = 0;
    // The search stops at the first visible red slot whose label does not start with "Gast"; if
    // none is found, slot stays 0 and measurePassing fails at once.
    for (int n = 1; n <= 24 && slot == 0; ++n) {
        auto *label = FindControl<QLabel>(FMain, QStringLiteral("lblUser%1").arg(n));
        if (!label->isHidden() && frame(n) == QColor(255, 0, 0) && !label->text().startsWith(QLatin1String("Gast")))
            slot = n;
    }
    measurePassing(slot);
}

TEST_F(EndToEnd, WhileTheServerIsAwayAPassIsGreenAtOnceAndMarkedUntilItIsWritten)
{
    EmployeeSeed e;
    e.nachname = QStringLiteral("Lindner");
    e.vorname = QStringLiteral("Eva");
    e.abteilung = QStringLiteral("SMD / AOI");
    e.loginname = QStringLiteral("elindner");
    const int id = SeedEmployee(*db, e);
    FMain->ShowMainWindow();
    FMain->FormShow();
    Settle();
    const int slot = slotOf(id);
    ASSERT_GT(slot, 0);
    auto *waiting = FindControl<QLabel>(FMain, QStringLiteral("lblWartet%1").arg(slot));
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isVisible());

    // With the server away, no row is written, yet the frame turns green and the slot's lblWartet
    // label shows that the pass is still waiting.
    ServerAway();
    photo(slot)->clicked(photo(slot));
    ASSERT_TRUE(FMessung->isVisible());
    ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("Lindner Eva"));  // from the last load
    Send({QStringLiteral("ok")});
    ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 6000));
    Settle();
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(frame(slotOf(id)), QColor(0, 128, 0));  // the station knows the pass
    EXPECT_TRUE(waiting->isVisible());

    // The server is back; a person's press reloads at once, and the journal follows.
    ServerBack();
    // A department press reloads at once; the two Settle calls let the reload and the written
    // journal finish before the rows are counted.
    FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung1"))->click();
    Settle();
    Settle();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(id));
    EXPECT_EQ(frame(slotOf(id)), QColor(0, 128, 0));
    EXPECT_FALSE(waiting->isVisible());
}

TEST_F(EndToEnd, WhileTheServerIsAwayNobodyTheStationHasNotSeenIsMeasured)
{
    ServerAway();
    // 4711 belongs to no seeded employee, so the station has never loaded this person and must
    // refuse the measurement without opening the port.
    FMessung->Start(4711);
    Settle();
    EXPECT_TRUE(FMessung->lblNotice->text().startsWith(QStringLiteral("Die Datenbank ist nicht erreichbar")))
        << FMessung->lblNotice->text().toStdString();
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
}
