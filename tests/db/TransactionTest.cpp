#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "platform/Exceptions.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class Transaction : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("transaction")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Configure(&con);
    }

    void insert(int id)
    {
        TMyQuery q(&con);
        q.SQL.SetText(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG) VALUES (:Id, 'Lager')"));
        q.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
        q.ExecSQL();
    }
    // Seen from another connection, so only what was committed counts.
    static int committed(int id) { return db->Count(QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG_ID = %1").arg(id)); }

    // After the guard is gone the connection writes each statement on its own again: a
    // transaction left open on the server would hide this row from everybody else.
    void expectAutocommitAfterwards()
    {
        EXPECT_FALSE(con.InTransaction());
        insert(99);
        EXPECT_EQ(committed(99), 1);
    }

    static TestDatabase *db;
    TMyConnection con;
};
TestDatabase *Transaction::db = nullptr;

}  // namespace

TEST_F(Transaction, CommittedStatementsAreThereForEveryone)
{
    TTransaction transaction(con);
    insert(50);
    insert(51);
    EXPECT_EQ(committed(50), 0);
    transaction.Commit();
    EXPECT_EQ(committed(50), 1);
    EXPECT_EQ(committed(51), 1);
    expectAutocommitAfterwards();
}

TEST_F(Transaction, AFailingStatementInsideLeavesNothingBehind)
{
    QString failure;
    try {
        TTransaction transaction(con);
        insert(50);
        insert(50);  // the key is taken: the server refuses
        transaction.Commit();
    } catch (const EMyError &e) {
        failure = e.Message();
    }
    EXPECT_TRUE(failure.contains(QLatin1String("Duplicate entry"))) << failure.toStdString();
    EXPECT_EQ(committed(50), 0);
    expectAutocommitAfterwards();
}

TEST_F(Transaction, GoingWithoutCommitOrEndedEarlyWritesNothing)
{
    {
        TTransaction transaction(con);
        insert(50);
    }
    EXPECT_EQ(committed(50), 0);
    {
        TTransaction transaction(con);
        insert(51);
        transaction.Rollback();
        EXPECT_FALSE(con.InTransaction());
    }
    EXPECT_EQ(committed(51), 0);
    expectAutocommitAfterwards();
}

TEST_F(Transaction, ACommitThatDoesNotGoThroughIsReportedNotTakenAsSuccess)
{
    TMyQuery id(&con);
    id.SQL.SetText(QStringLiteral("SELECT CONNECTION_ID()"));
    id.Open();
    const QString connectionId = id.Fields(0).AsString();

    TTransaction transaction(con);
    insert(50);
    // The server ends the session between the last statement and the COMMIT.
    db->Exec(QStringLiteral("KILL CONNECTION %1").arg(connectionId));
    try {
        transaction.Commit();
        ADD_FAILURE() << "the commit was taken as a success";
    } catch (const EMyError &e) {
        EXPECT_FALSE(e.Message().trimmed().isEmpty());
        EXPECT_NE(e.ErrorCode(), 0);
    }
    EXPECT_EQ(committed(50), 0);
    expectAutocommitAfterwards();  // on a new link
}
