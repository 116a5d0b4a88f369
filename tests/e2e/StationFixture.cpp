/*
 * Sets up and tears down the whole station under test. A suite shares one test database. Each test
 * gets a pseudo-terminal, named in the written settings as the station's device, plus a tester
 * simulator that writes into it through a byte-counting output, and the station globals. The
 * helpers drive the station by taps, badge keys, on-screen keys and tester lines, then wait until
 * the database worker and the grid's photos settle, so assertions see finished writes. ServerAway,
 * ServerBack and ShortLockWait change only the worker's connection settings.
 */
#include "tests/e2e/StationFixture.h"

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/MyConnection.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TimedKeys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

// Created once per suite and shared by every test of it; each SetUp resets its data.
TestDatabase *StationTest::db = nullptr;

void PtyOutput::Pause(int milliseconds)
{
    // qWait keeps processing events, so the station can read what was sent during a pause.
    QTest::qWait(milliseconds);
}

void StationTest::SetUpTestSuite()
{
    db = new TestDatabase(QStringLiteral("station"));
}
void StationTest::TearDownTestSuite()
{
    delete db;
}

void StationTest::SetUp()
{
    db->ResetData();
    // Set after each reset, so seeded employees get ids from 100 on in every test.
    db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
    pty = std::make_unique<PseudoTerminal>();
    output = std::make_unique<PtyOutput>(*pty);
    tester = std::make_unique<TesterSimulator>(*output);
    tester->LinePauseMs = 0;

    // The globals must exist before the settings are written, since UseSettingsFor works on FDM.
    globals.emplace();
    UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath());
    // The worker connects with what the settings file names, as at the station's start.
    FDM->PrepareConnection();
    // ServerBack restores exactly these settings.
    Services().Worker.SetSettings(WorkerSettingsOf(*FDM->MyCon));
    Services().Verdicts.SetJournalPathForTesting(QDir(folder.path()).filePath(QStringLiteral("journal.txt")));
}

void StationTest::Tap(int id)
{
    FMessung->Start(id);
    Settle();
}

void StationTest::Settle()
{
    EXPECT_TRUE(SettleStation(10000)) << "the database worker or the grid's photos still busy after 10 s";
}

void StationTest::ServerAway()
{
    ConnectionSettings settings = Services().Worker.Settings();
    settings.Port = 1;  // nothing listens: every connect is refused at once
    Services().Worker.SetSettings(settings);
}

void StationTest::ServerBack()
{
    Services().Worker.SetSettings(WorkerSettingsOf(*FDM->MyCon));
}

void StationTest::ShortLockWait()
{
    ConnectionSettings settings = Services().Worker.Settings();
    settings.InitStatements = {QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")};
    Services().Worker.SetSettings(settings);
}

void StationTest::TearDown()
{
    // Torn down in reverse order of creation: the station globals before the simulator and
    // pseudo-terminal.
    globals.reset();
    tester.reset();
    output.reset();
    pty.reset();
}

void StationTest::Send(const QStringList &commands)
{
    // Taken before sending, so only this call's bytes count: with 40 written and 40 dispatched
    // before, and 12 sent now, the wait ends at 52 dispatched.
    const qint64 written = output->Written();
    const qint64 dispatched = FMessung->ApdComPort1->BytesDispatched();
    for (const QString &command : commands) {
        const QString error = tester->Execute(command);
        // A failing line returns from Send at once, skipping the wait below.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    const qint64 sent = output->Written() - written;
    // A closed port reads nothing now (what was sent waits in the line for the next open).
    EXPECT_TRUE(
        WaitFor([&] { return !FMessung->ApdComPort1->IsOpen() || FMessung->ApdComPort1->BytesDispatched() - dispatched >= sent; }, 5000))
        << "the station read " << FMessung->ApdComPort1->BytesDispatched() - dispatched << " of " << sent << " bytes";
    // What the lines set off on the worker (a verdict's write) has answered, too.
    Settle();
}

int StationTest::SeedPerson(const QString &nachname, const QString &login)
{
    EmployeeSeed e;
    e.nachname = nachname;
    e.vorname = QStringLiteral("Vera");
    e.abteilung = QStringLiteral("SMD / AOI");
    e.loginname = login;
    return SeedEmployee(*db, e);
}

void StationTest::TypeBadge(const QString &number)
{
    TimedKeys::Type(
        [] {
            QWidget *focused = QApplication::focusWidget();
            // Keys go to the focused widget only if it lies in the main window; otherwise to FMain
            // itself.
            return focused && focused->window() == FMain ? focused : static_cast<QWidget *>(FMain);
        },
        number, TimedKeys::ReaderGapMs);
    Settle();
}

void StationTest::TypeOnKeyboard(const QString &text)
{
    for (QChar c : text) {
        // The space key is named "Space"; other characters are lower-cased to match key names, so
        // "A" clicks key "a".
        FMessung->TouchKeyboard1->Key(c == QLatin1Char(' ') ? QStringLiteral("Space") : QString(c).toLower())->click();
        FMessung->repaint();
        QCoreApplication::processEvents();
    }
}

int StationTest::Rows(const QString &where) const
{
    return db->Count(QStringLiteral("ESD_MESSWERTE_SCHUHE"), where);
}

QString StationTest::Column(const QString &column, const QString &where) const
{
    // Gives the newest matching measurement's value, by highest MESSUNG_ID; an empty where adds no
    // WHERE clause, and "A=1" becomes "WHERE A=1".
    return db
        ->Scalar(QStringLiteral("SELECT %1 FROM ESD_MESSWERTE_SCHUHE %2 ORDER BY MESSUNG_ID DESC LIMIT 1")
                     .arg(column, where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where))
        .toString();
}
