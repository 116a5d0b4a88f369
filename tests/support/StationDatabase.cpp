/*
 * Keeps one GoogleTest global environment per program. In SetUp it creates the TestDatabase and
 * the StationGlobals and points FDM->MyCon at the database; in TearDown it removes them in reverse
 * order. g_environment is created on the first call only, and StationDatabase registers it when
 * needed before returning its database.
 */
#include "tests/support/StationDatabase.h"

#include "config/uFDM.h"
#include "tests/support/StationGlobals.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

class StationDatabaseEnvironment : public ::testing::Environment {
public:
    explicit StationDatabaseEnvironment(QString tag) : m_tag(std::move(tag)) {}

    void SetUp() override
    {
        m_db = std::make_unique<TestDatabase>(m_tag);
        m_globals.emplace();
        // Runs after the globals are made, because it writes into FDM->MyCon.
        m_db->Configure(FDM->MyCon);
    }
    void TearDown() override
    {
        // The globals go first, the reverse of SetUp, so they are gone before their database is
        // dropped.
        m_globals.reset();
        m_db.reset();
    }
    TestDatabase &Db() { return *m_db; }

private:
    QString m_tag;
    std::unique_ptr<TestDatabase> m_db;
    std::optional<StationGlobals> m_globals;
};

StationDatabaseEnvironment *g_environment = nullptr;

}  // namespace

bool UseStationDatabase(const QString &tag)
{
    if (!g_environment) {
        g_environment = new StationDatabaseEnvironment(tag);
        ::testing::AddGlobalTestEnvironment(g_environment);  // GoogleTest owns it
    }
    return true;
}

TestDatabase &StationDatabase(const QString &tag)
{
    UseStationDatabase(tag);
    // m_db exists only between the environment's SetUp and TearDown, so this is usable inside
    // tests only.
    return g_environment->Db();
}
