#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "contacts/ufdmDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "kiosk/uFMain.h"
#include "measurement/logic/MeasurementStore.h"
#include "measurement/uMessung.h"
#include "notices/uFEPA_Hinweis.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"
#include "platform/Dialogs.h"
#include "tests/support/EventWait.h"
#include "tests/support/FreezingProxy.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

TEST(Startup, EveryGlobalExistsOnceAndIsFreedAtTheEnd)
{
    CreateGlobals();
    ASSERT_NE(FMain, nullptr);
    ASSERT_NE(FMessung, nullptr);
    ASSERT_NE(FDM, nullptr);
    ASSERT_NE(fdmKontakt, nullptr);
    ASSERT_NE(fdmDB_Key, nullptr);
    ASSERT_NE(Fehlermeldung, nullptr);
    ASSERT_NE(FEPA_Hinweis, nullptr);
    ASSERT_NE(FKurzmeldung, nullptr);
    // The data modules of contacts and key store run on the one connection.
    EXPECT_EQ(fdmKontakt->quKontakt->Connection(), FDM->MyCon);
    EXPECT_EQ(fdmDB_Key->quDB_Key->Connection(), FDM->MyCon);
    EXPECT_FALSE(FMessung->isVisible());
    EXPECT_FALSE(FEPA_Hinweis->isVisible());
    EXPECT_FALSE(Fehlermeldung->isVisible());
    DestroyGlobals();
    EXPECT_EQ(FMain, nullptr);
    EXPECT_EQ(FDM, nullptr);
    EXPECT_EQ(FKurzmeldung, nullptr);
}

TEST(Startup, WithoutSettingsFileTheStationStartsAndOnlySaysSo)
{
    StationGlobals::ResetBesideGlobals();
    CreateGlobals();
    FDM->SettingsPath = QStringLiteral("/nonexistent/Einstellungen.ini");
    FDM->MyCon->Port = 1;  // the design-time values would reach for a local server
    FMain->FormShow();
    FMain->Timer1Timer();
    Services().Worker.WaitForIdle(10000);
    QCoreApplication::processEvents();
    ASSERT_EQ(Boxes().boxes.size(), 1u) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Boxes().boxes[0].text.startsWith(QStringLiteral("Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!")));
    EXPECT_EQ(Boxes().boxes[0].caption, QStringLiteral("Teststation Personenerdung"));
    EXPECT_FALSE(FMain->StatusText().isEmpty());  // the outage shows on the screen instead
    DestroyGlobals();
    StationGlobals::ResetBesideGlobals();
}

// The station starts while its server is away, with verdicts from before in its journal:
// nothing waits for a person, the status line says what is wrong, and once the server
// answers the journal is written without anybody touching the station.
TEST(Startup, WhileTheServerIsAwayNothingWaitsForAPersonAndTheJournalGoesInOnItsOwn)
{
    TestDatabase db(QStringLiteral("startup"));
    db.Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME) VALUES (12, 1, 'mueller')"));
    FreezingProxy server(quint16(TestDatabase::Server().port));
    server.RefuseNew(true);  // away: every connection is closed at once
    QTemporaryDir folder;
    const QString journal = folder.filePath(QStringLiteral("Messungen-Journal.txt"));
    for (const QString &name : {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")}) {
        MeasurementVerdict verdict;
        verdict.Mitarbeiter_ID = QStringLiteral("12");
        verdict.Name = name;
        verdict.Measurement.bMesswert_OK = true;
        TMeasurementJournal(journal).Append(TMeasurementStore::Stamp(verdict));
    }

    StationGlobals globals;
    UseSettingsFor(FDM, db, folder.path(), QString(), EntranceSettings(), server.Port());
    Services().Verdicts.SetJournalPathForTesting(journal);
    FMain->FormShow();  // as at the first show of the main window

    WaitFor([] { return false; }, 3000);
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Dialogs::BoxOpen());
    EXPECT_TRUE(FMain->StatusText().contains(QStringLiteral("Keine Verbindung zur Datenbank"))) << FMain->StatusText().toStdString();
    EXPECT_EQ(Services().Verdicts.PendingCount(), 3);

    server.RefuseNew(false);
    EXPECT_TRUE(WaitFor([&] { return db.Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")) == 3; }, 30000));
    EXPECT_TRUE(WaitFor([] { return Services().Verdicts.PendingCount() == 0; }, 10000));
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
}
