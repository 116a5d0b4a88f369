// On a server that writes a binary log, triggers may only be created with SUPER or with
// log_bin_trust_function_creators on. An upgrade by an account without either is refused
// before its first change, naming the statements that allow it, and the stations go on
// working on the old schema. The same for a missing TRIGGER privilege.

#include "tests/datenbank/SchemaFixture.h"
#include "tests/support/ScratchServer.h"

#include "db/MyConnection.h"
#include "tools/datenbank/SchemaUpgrade.h"
#include "tools/datenbank/SqlScript.h"

#include <gtest/gtest.h>

namespace {

// Progress callback for Upgrade; its messages are discarded.
void ignore(const QString &) {}

class BinaryLogUpgrade : public ::testing::Test {
protected:
    // Every test of the suite shares this server, which writes a binary log and starts without a
    // schema.
    static void SetUpTestSuite() { server = new ScratchServer({QStringLiteral("--log-bin"), QStringLiteral("--no-schema")}); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // An account with the given rights on the database only.
    static Account account(const TestDatabase &db, const QString &name, const QString &privileges)
    {
        const Account a{name, QStringLiteral("geheim-") + name};
        db.Exec(
            QStringLiteral("CREATE USER %1@'127.0.0.1' IDENTIFIED BY %2").arg(SqlScript::Literal(a.User), SqlScript::Literal(a.Password)));
        db.Exec(QStringLiteral("GRANT %1 ON %2.* TO %3@'127.0.0.1'")
                    .arg(privileges, SqlScript::Identifier(db.Name()), SqlScript::Literal(a.User)));
        return a;
    }

    static ScratchServer *server;
};
ScratchServer *BinaryLogUpgrade::server = nullptr;

}  // namespace

TEST_F(BinaryLogUpgrade, WithoutSuperItIsRefusedBeforeTheFirstChangeAndStationsStillWork)
{
    TestDatabase db(QStringLiteral("binlog"), TestDatabase::Contents::Empty, server->Address());
    // Confirms the binary log is on, since the refusal under test depends on it.
    ASSERT_EQ(db.Scalar(QStringLiteral("SELECT @@log_bin")).toInt(), 1);
    LoadHistoricSchema(db, HistoricForms().first());
    const SeededData data = SeedStationData(db);
    const Account admin = account(db, QStringLiteral("werkadmin"), QStringLiteral("ALL PRIVILEGES"));
    // Snapshots taken before the upgrade, compared afterwards to show it changed nothing.
    const QStringList structure = Structure(db);
    const QMap<QString, QString> contents = Contents(db);

    TMyConnection connection;
    db.Configure(&connection);
    connection.Username = admin.User;
    connection.Password = admin.Password;
    SchemaUpgrade upgrade(connection, db.Name());
    int statements = 0;
    // Counts statements just before they run; zero afterwards shows the refusal came before the
    // first change.
    upgrade.BeforeStatementForTesting = [&](const SchemaStep &, int) { ++statements; };
    try {
        upgrade.Upgrade(&ignore);
        ADD_FAILURE() << "the upgrade ran without SUPER";
    } catch (const ESchemaRefused &e) {
        const QString message = e.Message();
        EXPECT_TRUE(message.contains(QStringLiteral("Binärprotokoll"))) << message.toStdString();
        // The message must offer both remedies: the global setting and a grant of SUPER to the
        // account.
        EXPECT_TRUE(message.contains(QStringLiteral("  SET GLOBAL log_bin_trust_function_creators = 1;"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("GRANT SUPER ON *.* TO 'werkadmin'@'127.0.0.1';"))) << message.toStdString();
        // Every privilege but SUPER is there: no GRANT beside it.
        EXPECT_FALSE(message.contains(QStringLiteral("\n  GRANT "))) << message.toStdString();
    }
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(Structure(db), structure);
    EXPECT_EQ(Contents(db), contents);

    // The station runs with the owner's account on the unchanged old schema.
    const StationRun station = RunStation(db, data, Account{db.Address().user, db.Address().password});
    EXPECT_EQ(station.Listed, data.Listed().size());
    EXPECT_EQ(station.PhotosShown, data.Photos.size());
    EXPECT_EQ(station.Stored, StoreOutcome::Stored) << station.StoreError.toStdString();

    // With the statement the refusal named, the same account brings it up.
    db.Exec(QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 1"));
    // Turns the global setting back off even when an expectation fails, because later tests share
    // the server.
    const auto reset = qScopeGuard([&] { db.Exec(QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 0")); });
    // The same upgrade object that was refused now succeeds.
    upgrade.Upgrade(&ignore);
    EXPECT_TRUE(upgrade.Status().Current());
    // After the upgrade, every photo has its version.
    EXPECT_EQ(db.Count(QStringLiteral("MITARBEITER"), QStringLiteral("FOTO IS NOT NULL AND FOTO_MD5 IS NULL")), 0);
}

TEST_F(BinaryLogUpgrade, WithoutTheTriggerPrivilegeTheRefusalNamesTheGrant)
{
    TestDatabase db(QStringLiteral("ohnetrigger"), TestDatabase::Contents::Empty, server->Address());
    LoadHistoricSchema(db, HistoricForms().first());
    // Everything an upgrade needs except TRIGGER.
    const Account admin =
        account(db, QStringLiteral("halbadmin"), QStringLiteral("SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX, DROP"));
    // Turns the binary-log obstacle off, so only the missing TRIGGER privilege remains to be
    // reported.
    db.Exec(QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 1"));
    const auto reset = qScopeGuard([&] { db.Exec(QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 0")); });
    const QStringList structure = Structure(db);

    TMyConnection connection;
    db.Configure(&connection);
    connection.Username = admin.User;
    connection.Password = admin.Password;
    SchemaUpgrade upgrade(connection, db.Name());
    try {
        upgrade.Upgrade(&ignore);
        ADD_FAILURE() << "the upgrade ran without TRIGGER";
    } catch (const ESchemaRefused &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("  GRANT TRIGGER ON `%1`.* TO 'halbadmin'@'127.0.0.1';").arg(db.Name())))
            << e.Message().toStdString();
    }
    // The refused upgrade left the structure as it was.
    EXPECT_EQ(Structure(db), structure);
}
