#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "contacts/ufdmDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFEPA_Hinweis.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StationGlobals.h"

#include <QCoreApplication>
#include <QLabel>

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
    EXPECT_FALSE(FMain->lblStatus->text().isEmpty());  // the outage shows on the screen instead
    DestroyGlobals();
    StationGlobals::ResetBesideGlobals();
}
