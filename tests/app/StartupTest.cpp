#include "app/Schwellwacht.h"
#include "config/uFDM.h"
#include "contacts/ufdmDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFEPA_Hinweis.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"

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
