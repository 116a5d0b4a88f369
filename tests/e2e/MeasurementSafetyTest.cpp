// Verdicts that a factory must never lose or file under the wrong name: the whole station
// offscreen, the simulated tester on a real pseudo-terminal, the private MariaDB server.

#include "tests/e2e/StationFixture.h"

#include "app/StationServices.h"
#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFehlermeldung.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tests/support/RecordingPresenter.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

namespace {

class MeasurementSafety : public StationTest {
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        ASSERT_TRUE(FDM->MitDB_Verbinden());
        FMain->Timer1->stop();  // the tests run the reloads themselves
        FMain->Timer2->stop();
    }

    static QString journal() { return Services().Verdicts.JournalPath(); }
    static QString runJournalTool(const QStringList &args, int *exitCode = nullptr)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("SCHWELLWACHT_BIN_DIR") + QStringLiteral("/schwellwacht-journal"), args);
        EXPECT_TRUE(tool.waitForFinished(10000));
        if (exitCode)
            *exitCode = tool.exitCode();
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    }
};

}  // namespace

TEST_F(MeasurementSafety, AGuestsVerdictCountsOnlyAfterTheNameIsConfirmedWithEnter)
{
    const int guest = SeedPerson(QStringLiteral("Gast"), QStringLiteral("Gast1"));
    FMain->Lade_MA_Abteilung(QString());
    Settle();
    Tap(guest);
    FMessung->edName->setFocus();
    QApplication::setActiveWindow(FMessung);

    TypeOnKeyboard(QStringLiteral("ma"));
    EXPECT_EQ(FMessung->edName->text(), QStringLiteral("ma"));
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
    Send({QStringLiteral("gut")});
    EXPECT_EQ(Rows(), 0);

    TypeOnKeyboard(QStringLiteral("x"));
    FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());
    EXPECT_FALSE(FMessung->lblTester->isVisible());
    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("max"));
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(guest));
}

// Enter freezes the guest's name: what the screen shows after Enter is what is stored,
// whatever is typed afterwards; a name of blanks is no name.
TEST_F(MeasurementSafety, AGuestsNameIsFrozenByEnterAndABlankNameIsNoName)
{
    struct Case {
        const char *what;
        QString typed;   // before the first Enter
        QString after;   // keys after it: b = backspace, anything else typed; E = Enter
        QString stored;  // empty: nothing may be measured
    };
    const QList<Case> cases = {
        {"edited after Enter", QStringLiteral("anna"), QStringLiteral("bbbbzorroE"), QStringLiteral("anna")},
        {"erased after Enter and Enter again", QStringLiteral("anna"), QStringLiteral("bbbbE"), QStringLiteral("anna")},
        {"blanks only", QStringLiteral("   "), QString(), QString()},
    };
    const int guest = SeedPerson(QStringLiteral("Gast"), QStringLiteral("Gast1"));
    FMain->Lade_MA_Abteilung(QString());
    Settle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db->Exec(QStringLiteral("DELETE FROM ESD_MESSWERTE_KENNUNG"));
        db->Exec(QStringLiteral("DELETE FROM ESD_MESSWERTE_SCHUHE"));
        Tap(guest);
        FMessung->edName->setFocus();
        QApplication::setActiveWindow(FMessung);
        TypeOnKeyboard(c.typed);
        FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
        for (QChar key : c.after) {
            if (key == QLatin1Char('b'))
                FMessung->TouchKeyboard1->Key(QStringLiteral("Backspace"))->click();
            else if (key == QLatin1Char('E'))
                FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
            else
                TypeOnKeyboard(QString(key));
            QCoreApplication::processEvents();
        }
        Send({QStringLiteral("gut")});
        if (c.stored.isEmpty()) {
            EXPECT_FALSE(FMessung->NameConfirmed());
            EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
            EXPECT_TRUE(FMessung->panTastatur->isVisible());
            EXPECT_EQ(Rows(), 0);
        } else {
            ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
            EXPECT_EQ(FMessung->lblName->text(), c.stored);
            EXPECT_EQ(Column(QStringLiteral("NAME")), c.stored);
        }
        FMessung->actCloseExecute();
    }
}

TEST_F(MeasurementSafety, ATesterThatIsUnpluggedAndPluggedInAgainMeasuresWithoutANewTap)
{
    const QString link = QDir(folder.path()).filePath(QStringLiteral("testgeraet"));
    pty->MakeLink(link);
    FDM->COM_Geraet = link;
    const int id = SeedPerson(QStringLiteral("Lang"), QStringLiteral("vlang"));
    Tap(id);
    ASSERT_TRUE(FMessung->ApdComPort1->IsOpen());
    EXPECT_FALSE(FMessung->lblTester->isVisible());

    // Unplugged: the station notices and says so.
    tester.reset();
    output.reset();
    pty.reset();
    ASSERT_TRUE(WaitFor([] { return !FMessung->ApdComPort1->IsOpen(); }));
    EXPECT_TRUE(FMessung->lblTester->isVisible());
    EXPECT_TRUE(FMessung->lblTester->text().startsWith(QStringLiteral("Das Testgerät ist nicht verbunden.")));
    EXPECT_FALSE(Fehlermeldung->isVisible());  // quietly: the line says it

    // Plugged in again on the same path: back within a few seconds, no tap needed.
    pty = std::make_unique<PseudoTerminal>();
    pty->MakeLink(link);
    output = std::make_unique<PtyOutput>(*pty);
    tester = std::make_unique<TesterSimulator>(*output);
    tester->LinePauseMs = 0;
    ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }, 5000));
    EXPECT_FALSE(FMessung->lblTester->isVisible());
    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(id));
}

TEST_F(MeasurementSafety, ClosingTheOverlayTriesThePortAgainAtOnce)
{
    const QString link = QDir(folder.path()).filePath(QStringLiteral("spaeter"));
    FDM->COM_Geraet = link;  // nothing there yet
    Tap(SeedPerson(QStringLiteral("Moor"), QStringLiteral("vmoor")));
    ASSERT_TRUE(Fehlermeldung->isVisible());
    EXPECT_TRUE(FMessung->lblTester->isVisible());

    pty->MakeLink(link);
    Fehlermeldung->Image1Click();
    EXPECT_TRUE(FMessung->ApdComPort1->IsOpen());
    EXPECT_FALSE(FMessung->lblTester->isVisible());
}

TEST_F(MeasurementSafety, ComZeroAsksForThePortAndCancellingIsAFailureToOpen)
{
    FDM->COM_Port = QStringLiteral("0");
    FDM->COM_Geraet.clear();
    const int id = SeedPerson(QStringLiteral("Nagel"), QStringLiteral("vnagel"));

    Boxes().choice = -1;  // cancelled
    Tap(id);
    ASSERT_FALSE(Boxes().boxes.empty());
    EXPECT_TRUE(Boxes().boxes.back().text.startsWith(QStringLiteral("Es ist kein COM-Port eingestellt")))
        << Boxes().boxes.back().text.toStdString();
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
    EXPECT_TRUE(Fehlermeldung->isVisible());
    EXPECT_EQ(Fehlermeldung->lblText2->text(), QStringLiteral("Ev. stimmt die COM-Port Einstellung \"COM 0\" in der INI-Datei nicht."));
    const size_t asked = Boxes().boxes.size();
    // Asked once per measurement, not on every try of the second after.
    for (int tick = 0; tick < 2; ++tick) {
        Clock::AdvanceForTesting(TTesterPort::RetryPauseMs);
        FMessung->TesterPort().RetryTick();
        FMessung->repaint();
    }
    EXPECT_EQ(Boxes().boxes.size(), asked);
    FMessung->actCloseExecute();
}

TEST_F(MeasurementSafety, AVerdictThatWaitsForARowLockIsWrittenOnceTheLockIsGone)
{
    const int id = SeedPerson(QStringLiteral("Otto"), QStringLiteral("votto"));
    ShortLockWait();
    QSqlDatabase holder = QSqlDatabase::cloneDatabase(db->Admin(), QStringLiteral("lock-holder"));
    holder.setDatabaseName(db->Name());
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(holder.transaction());
    ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("SELECT * FROM MITARBEITER WHERE MITARBEITER_ID = %1 FOR UPDATE").arg(id)));

    Tap(id);
    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([] { return FMessung->imgGut->isVisible(); }));
    // The picture at once; the notice once the worker's wait for the lock has run out.
    EXPECT_TRUE(WaitFor([] { return FMessung->lblNotice->text().startsWith(QStringLiteral("Die Messung wurde lokal gespeichert")); }))
        << FMessung->lblNotice->text().toStdString();
    EXPECT_EQ(Rows(), 0);

    holder.rollback();
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 4000));

    FMain->Lade_MA_Abteilung(QString());
    Settle();  // the next reload reaches the server
    EXPECT_EQ(Rows(), 1);
    FMain->Lade_MA_Abteilung(QString());
    Settle();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(FMessung->SetAsideVerdicts(), 0);
    EXPECT_FALSE(FMain->StatusText().contains(QStringLiteral("abgelehnt")));
}

TEST_F(MeasurementSafety, ARefusedVerdictIsCountedOnTheMainScreenAndPutBackByTheTool)
{
    const int id = SeedPerson(QStringLiteral("Pohl"), QStringLiteral("vpohl"));
    db->Exec(
        QStringLiteral("CREATE TRIGGER MESSUNG_GESPERRT BEFORE INSERT ON ESD_MESSWERTE_SCHUHE FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Messungen gesperrt'"));
    Tap(id);
    Send({QStringLiteral("fehler 8")});
    ASSERT_TRUE(WaitFor([] { return FMessung->imgSchlecht->isVisible(); }));
    EXPECT_TRUE(WaitFor([] { return FMessung->lblNotice->text().startsWith(QStringLiteral("Die Datenbank hat die Messung abgelehnt.")); }))
        << FMessung->lblNotice->text().toStdString();
    FMessung->actCloseExecute();

    FMain->Lade_MA_Abteilung(QString());
    Settle();
    EXPECT_TRUE(
        FMain->StatusText().contains(QStringLiteral("1 Messung wurde von der Datenbank abgelehnt und wartet auf einen Administrator.")))
        << FMain->StatusText().toStdString();

    const QString listed = runJournalTool({QStringLiteral("--journal"), journal(), QStringLiteral("liste")});
    EXPECT_TRUE(listed.contains(QStringLiteral("\"vpohl\""))) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("Messungen gesperrt"))) << listed.toStdString();

    db->Exec(QStringLiteral("DROP TRIGGER MESSUNG_GESPERRT"));
    int exitCode = -1;
    const QString back =
        runJournalTool({QStringLiteral("--journal"), journal(), QStringLiteral("zurueck"), QStringLiteral("1")}, &exitCode);
    EXPECT_EQ(exitCode, 0) << back.toStdString();

    FMain->Lade_MA_Abteilung(QString());
    Settle();
    FMain->Lade_MA_Abteilung(QString());
    Settle();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Column(QStringLiteral("FEHLERCODE")), QStringLiteral(" 8"));
    EXPECT_FALSE(FMain->StatusText().contains(QStringLiteral("abgelehnt"))) << FMain->StatusText().toStdString();
}

TEST_F(MeasurementSafety, TwoEqualVerdictsWhileTheServerIsAwayBecomeTwoRows)
{
    const int id = SeedPerson(QStringLiteral("Quast"), QStringLiteral("vquast"));
    Tap(id);
    ServerAway();
    Clock::SetFixedForTesting(QDateTime::currentDateTime());  // both in the same second
    Send({QStringLiteral("fehler 5")});
    Send({QStringLiteral("fehler 5")});
    ASSERT_TRUE(WaitFor([] { return FMessung->imgSchlecht->isVisible(); }));
    EXPECT_EQ(Rows(), 0);

    ServerBack();
    FMessung->ReplayJournal();
    Settle();
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Rows(QStringLiteral("FEHLERCODE = ' 5' AND MITARBEITER_ID = %1").arg(id)), 2);
}

TEST_F(MeasurementSafety, APassAfterAFailureInTheSameMeasurementIsStoredWithoutTheCode)
{
    Tap(SeedPerson(QStringLiteral("Rau"), QStringLiteral("vrau")));
    Send({QStringLiteral("fehler 36"), QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
    EXPECT_EQ(Column(QStringLiteral("FEHLERCODE"), QStringLiteral("MESSWERTE_OK = 'J'")), QString());
    EXPECT_EQ(Column(QStringLiteral("FEHLERCODE"), QStringLiteral("MESSWERTE_OK = 'N'")), QStringLiteral(" 36"));
}
