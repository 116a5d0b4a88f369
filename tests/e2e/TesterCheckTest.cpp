// "Prüfgerät prüfen" at the running station: the banner held, a personnel number on the
// on-screen keyboard, the simulated tester on a real pseudo-terminal sending readings in
// and out of tolerance, and the check in its own tables of the real database (kept on the
// station while the server is away) — never among the employees' verdicts.

#include "tests/e2e/StationFixture.h"

#include "app/StationServices.h"
#include "app/StationWiring.h"
#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "platform/ComPort.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tester/TesterPort.h"
#include "tests/support/FullDisk.h"
#include "verification/TesterCheckWindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <optional>

namespace {

class TesterCheck : public StationTest {
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        db->Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
        db->Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
        FDM->Pruefgeraet.Pruefer = {QStringLiteral("4711")};
        FDM->Station_Name = QStringLiteral("Tor 3");
        Services().Verifications.SetOutboxFolderForTesting(QDir(folder.path()).filePath(QStringLiteral("Pruefungen")));
    }

    static TTesterCheckWindow &Window()
    {
        EXPECT_NE(TesterCheckWindow(), nullptr);
        return *TesterCheckWindow();
    }
    static void Type(const QString &text)
    {
        TTesterCheckWindow &w = Window();
        for (QChar c : text) {
            w.findChild<TTouchKeyboard *>()->Key(QString(c))->click();
            QCoreApplication::processEvents();
        }
        w.findChild<TTouchKeyboard *>()->Key(QStringLiteral("Enter"))->click();
        QCoreApplication::processEvents();
    }
    // Sends simulator commands and waits until the check's port has handled every byte.
    void SendToCheck(const QStringList &commands)
    {
        TApdComPort &port = Window().TesterPort().Port();
        const qint64 written = output->Written();
        const qint64 dispatched = port.BytesDispatched();
        for (const QString &command : commands)
            ASSERT_TRUE(tester->Execute(command).isEmpty()) << command.toStdString();
        const qint64 sent = output->Written() - written;
        // The check closes its port with the last reading; what follows stays unread.
        ASSERT_TRUE(WaitFor([&] { return !port.IsOpen() || port.BytesDispatched() - dispatched >= sent; }));
    }
    int Checks(const QString &where = QString()) const { return db->Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG"), where); }
};

}  // namespace

TEST_F(TesterCheck, TheBannerHeldOpensTheCheckAndOnlyAnAllowedNumberOrBadgeBeginsIt)
{
    // A finger on the banner, held still for three seconds.
    const QPointF spot(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, spot, FMain->Image2->mapToGlobal(spot), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(FMain->Image2, &press);
    ASSERT_TRUE(WaitFor([] { return TesterCheckWindow() && TesterCheckWindow()->isVisible(); }, 6000));
    QMouseEvent release(QEvent::MouseButtonRelease, spot, FMain->Image2->mapToGlobal(spot), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(FMain->Image2, &release);
    EXPECT_EQ(Window().pages->currentIndex(), 0);
    EXPECT_FALSE(FMain->Timer2->isActive()) << "the main screen waits as during a measurement";

    Type(QStringLiteral("999"));
    EXPECT_EQ(Window().pages->currentIndex(), 0);
    EXPECT_EQ(Window().lblRefused->text(), QStringLiteral("Die Personalnummer 999 ist nicht zum Prüfen des Prüfgeräts freigegeben."));
    // What was typed is shown as its letters; Qt would take "<b>…" for markup on its own.
    EXPECT_EQ(Window().lblRefused->textFormat(), Qt::PlainText);
    EXPECT_FALSE(Window().TesterPort().IsOpen());

    // The badge of an allowed person, read while the screen asks, counts as the number.
    FMain->BadgeRead(QStringLiteral("4711"));
    EXPECT_EQ(Window().pages->currentIndex(), 1);
    EXPECT_TRUE(Window().TesterPort().IsOpen());
    FMain->BadgeRead(QStringLiteral("999"));
    EXPECT_EQ(Window().pages->currentIndex(), 1) << "a badge during the check changes nothing";
    Window().btnClose->click();
    EXPECT_FALSE(Window().isVisible());
    EXPECT_FALSE(Window().TesterPort().IsOpen()) << "the measurement's port is free again";
    EXPECT_TRUE(FMain->Timer2->isActive());
    EXPECT_EQ(Checks(), 0) << "a check broken off stores nothing";
}

TEST_F(TesterCheck, ReadingsInAndOutOfToleranceAreStoredPerChannelAndNeverAsAVerdict)
{
    emit FMain->verificationRequested();
    Type(QStringLiteral("4711"));
    ASSERT_TRUE(Window().TesterPort().IsOpen());
    EXPECT_TRUE(Window().lblInstruction->text().contains(QStringLiteral("750 kΩ an „Schuh links“")));

    // Each press of the tester reports every channel: the reference sits at one of them.
    SendToCheck({QStringLiteral("links 7.6E5"), QStringLiteral("rechts OVR"), QStringLiteral("armband OVR"), QStringLiteral("fehler 34")});
    EXPECT_EQ(Window().Check()->Current(), 1);
    EXPECT_EQ(Window().findChild<QLabel *>(QStringLiteral("lblVerdict1"))->text(), QStringLiteral("in Ordnung"));
    SendToCheck({QStringLiteral("links OVR"), QStringLiteral("rechts 9.2E5"), QStringLiteral("armband OVR"), QStringLiteral("fehler 10")});
    EXPECT_EQ(Window().findChild<QLabel *>(QStringLiteral("lblVerdict2"))->text(), QStringLiteral("außerhalb der Toleranz"));
    SendToCheck({QStringLiteral("links OVR"), QStringLiteral("rechts OVR"), QStringLiteral("armband 3.4E7"), QStringLiteral("fehler 40")});
    ASSERT_TRUE(Window().Finished().has_value());
    EXPECT_TRUE(Window().lblResult->text().startsWith(QStringLiteral("Prüfung nicht bestanden")));
    EXPECT_EQ(Window().btnClose->text(), QStringLiteral("Fertig"));

    ASSERT_TRUE(WaitFor([&] { return Checks() == 1; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Window().lblStored->text() == QStringLiteral("Die Prüfung ist in der Datenbank gespeichert."); }));
    EXPECT_EQ(Checks(QStringLiteral("STATION = 'Tor 3' AND PRUEFER = '4711' AND BESTANDEN = 'N'")), 1);
    EXPECT_EQ(db->Count(QStringLiteral("ESD_PRUEFGERAET_MESSWERTE"),
                        QStringLiteral("(KANAL = 'Schuh links' AND MESSWERT = '7.6E5' AND BESTANDEN = 'J') OR "
                                       "(KANAL = 'Schuh rechts' AND MESSWERT = '9.2E5' AND BESTANDEN = 'N') OR "
                                       "(KANAL = 'Armband' AND MESSWERT = '3.4E7' AND BESTANDEN = 'J')")),
              3);
    EXPECT_EQ(Rows(), 0) << "no line of the check is an employee's verdict";
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER"), QStringLiteral("DATUM_ESD_MESSUNG IS NOT NULL")), 0);
}

TEST_F(TesterCheck, ACheckWhileTheServerIsAwayIsKeptAndStoredWhenItAnswers)
{
    ServerAway();
    emit FMain->verificationRequested();
    Type(QStringLiteral("4711"));
    SendToCheck({QStringLiteral("links 7.5E5"), QStringLiteral("ok")});
    SendToCheck({QStringLiteral("rechts 7.5E5"), QStringLiteral("ok")});
    SendToCheck({QStringLiteral("armband 3.5E7"), QStringLiteral("ok")});
    ASSERT_TRUE(Window().Finished().has_value());
    EXPECT_TRUE(Window().lblResult->text().startsWith(QStringLiteral("Prüfung bestanden")));
    ASSERT_TRUE(
        WaitFor([&] { return Window().lblStored->text().startsWith(QStringLiteral("Die Datenbank ist gerade nicht erreichbar")); }, 10000));
    EXPECT_EQ(Services().Verifications.PendingCount(), 1);
    Window().btnClose->click();

    ServerBack();
    emit FMain->serverAnswered();
    ASSERT_TRUE(WaitFor([&] { return Checks(QStringLiteral("BESTANDEN = 'J'")) == 1; }, 10000));
    // The kept file goes right after the commit, on the writer's thread.
    EXPECT_TRUE(WaitFor([&] { return Services().Verifications.PendingCount() == 0; }, 10000));
    EXPECT_EQ(Rows(), 0);
}

// The disk full and the server away: the finished check is only in memory, and the screen
// says so (never "auf der Station gesichert"), asks not to switch off, and the main screen
// counts it. Once the disk has room, it goes into the outbox and the screen says that; when
// the server answers, it is stored once.
TEST_F(TesterCheck, ACheckTheDiskCannotTakeIsCalledHeldCountedAndKeptOnceThereIsRoom)
{
    ServerAway();
    std::optional<FullDisk> disk(std::in_place);
    emit FMain->verificationRequested();
    Type(QStringLiteral("4711"));
    SendToCheck({QStringLiteral("links 7.5E5"), QStringLiteral("ok")});
    SendToCheck({QStringLiteral("rechts 7.5E5"), QStringLiteral("ok")});
    SendToCheck({QStringLiteral("armband 3.5E7"), QStringLiteral("ok")});
    ASSERT_TRUE(Window().Finished().has_value());
    const QString stored = Window().lblStored->text();
    // Before or after the first write has answered (the server's refusal comes quickly).
    EXPECT_TRUE(stored.contains(QStringLiteral("Die Prüfung konnte nicht auf der Festplatte gesichert werden"))) << stored.toStdString();
    ASSERT_TRUE(
        WaitFor([&] { return Window().lblStored->text().startsWith(QStringLiteral("Die Datenbank ist gerade nicht erreichbar")); }, 10000));
    for (const QString &text : {stored, Window().lblStored->text()}) {
        EXPECT_FALSE(text.contains(QStringLiteral("auf der Station gesichert"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Bitte die Station nicht ausschalten"))) << text.toStdString();
    }
    EXPECT_TRUE(FMain->StatusText().contains(
        QStringLiteral("1 Prüfung des Prüfgeräts konnte nicht auf der Festplatte gesichert werden und wird im Speicher gehalten")))
        << FMain->StatusText().toStdString();

    disk.reset();
    Services().Verifications.WriteNow();  // what the next try does, without its 10 s
    ASSERT_TRUE(WaitFor([&] { return Window().lblStored->text().contains(QStringLiteral("auf der Station gesichert")); }, 10000))
        << Window().lblStored->text().toStdString();
    EXPECT_EQ(QDir(QDir(folder.path()).filePath(QStringLiteral("Pruefungen"))).entryList({QStringLiteral("*.json")}, QDir::Files).size(),
              1);
    EXPECT_FALSE(FMain->StatusText().contains(QStringLiteral("Prüfung des Prüfgeräts"))) << FMain->StatusText().toStdString();

    ServerBack();
    emit FMain->serverAnswered();
    ASSERT_TRUE(
        WaitFor([&] { return Window().lblStored->text() == QStringLiteral("Die Prüfung ist in der Datenbank gespeichert."); }, 10000));
    EXPECT_EQ(Checks(), 1);
    EXPECT_TRUE(WaitFor([&] { return Services().Verifications.PendingCount() == 0; }, 10000));
}
