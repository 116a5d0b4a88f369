// A link the server drops between two statements: a plain read is run again on a new link;
// a statement whose answer is the lost session's (LAST_INSERT_ID(), FOUND_ROWS(), a user
// variable, anything inside a transaction) fails instead of answering from a new session.

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/ParameterScan.h"
#include "db/Transaction.h"
#include "platform/Exceptions.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each test starts from reset rows on con; dropSession then ends that session from the server's
// side.
class SessionLoss : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("sitzung")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Configure(&con);
    }

    // Both helpers build a fresh TMyQuery on con, so any session state belongs to the connection,
    // not to a query; read returns the first column of the first row as text.
    void exec(const QString &sql)
    {
        TMyQuery q(&con);
        q.SQL.SetText(sql);
        q.ExecSQL();
    }
    QString read(const QString &sql)
    {
        TMyQuery q(&con);
        q.SQL.SetText(sql);
        q.Open();
        return q.Fields(0).AsString();
    }
    // The server ends the station's session, as a restart or a network cut would.
    void dropSession()
    {
        // The id is read on con itself, so the KILL, sent over the fixture database's own link,
        // ends exactly the session con is using.
        const QString id = read(QStringLiteral("SELECT CONNECTION_ID()"));
        db->Exec(QStringLiteral("KILL CONNECTION %1").arg(id));
    }

    static TestDatabase *db;
    TMyConnection con;
};
TestDatabase *SessionLoss::db = nullptr;

// An insert with a generated id, which leaves a value for LAST_INSERT_ID() in the session.
const QString kInsert = QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES ('Lager', 'N')");

}  // namespace

TEST_F(SessionLoss, AReadOfTheLostSessionFailsInsteadOfAnsweringFromANewOne)
{
    struct Case {
        const char *what;
        QString before;
        QString read;
    };
    // Each case first sets state in the session and then reads it back; the spaced, lower-case
    // "found_rows ( )" must be recognised too.
    const Case cases[] = {
        {"LAST_INSERT_ID()", kInsert, QStringLiteral("Select LAST_INSERT_ID()")},
        {"user variable", QStringLiteral("SET @merk = 42"), QStringLiteral("SELECT @merk")},
        {"FOUND_ROWS()", QStringLiteral("SELECT SQL_CALC_FOUND_ROWS ABTEILUNG_ID FROM VORGABEN_ABTEILUNG LIMIT 0"),
         QStringLiteral("SELECT found_rows ( )")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Closing first gives every case a link of its own, since the previous case ended on a new
        // session.
        con.Close();
        exec(c.before);
        dropSession();
        try {
            const QString answer = read(c.read);
            ADD_FAILURE() << "answered from a new session: " << answer.toStdString();
        } catch (const EMyError &e) {
            // 2006 and 2013 are the MySQL client's codes for a server that has gone away and for a
            // connection lost during a query.
            EXPECT_TRUE(e.ErrorCode() == 2006 || e.ErrorCode() == 2013) << e.ErrorCode() << " " << e.Message().toStdString();
        }
        // Nor does the next statement of the kind quietly take a new session ...
        EXPECT_THROW(read(c.read), EMyError);
        // ... while a plain read opens one.
        EXPECT_EQ(read(QStringLiteral("SELECT 7")), QStringLiteral("7"));
    }
}

TEST_F(SessionLoss, APlainReadIsRunAgainOnANewLink)
{
    exec(kInsert);
    dropSession();
    // The insert was committed on its own before the kill, so the read, run again on a new link,
    // finds the row.
    EXPECT_EQ(read(QStringLiteral("SELECT COUNT(*) FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = 'Lager'")), QStringLiteral("1"));
}

TEST_F(SessionLoss, NothingInsideATransactionRunsAgainNorOutsideIt)
{
    // The read after the kill must throw; if it answered, the insert and commit that follow would
    // show whether later statements went through.
    try {
        TTransaction transaction(con);
        exec(kInsert);
        dropSession();
        read(QStringLiteral("SELECT COUNT(*) FROM VORGABEN_ABTEILUNG"));
        ADD_FAILURE() << "the read inside the lost transaction was answered";
        exec(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES ('Versand', 'N')"));
        transaction.Commit();
    } catch (const EMyError &) {
    }
    // Neither row exists: the session that held the open transaction ended without a commit.
    EXPECT_EQ(db->Count(QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG IN ('Lager', 'Versand')")), 0);
    // The guard ends the transaction while the exception unwinds, so the connection is no longer
    // in one.
    EXPECT_FALSE(con.InTransaction());
}

TEST_F(SessionLoss, TheStatementTextDecidesNotItsQuotedValuesOrComments)
{
    struct Case {
        const char *text;
        bool depends;
    };
    // Only the statement's own text counts: function names in any case and with blanks before the
    // parenthesis, user variables (backquoted too) and RELEASE_LOCK make it depend on the session;
    // @@ system variables, text inside quotes or comments, longer names that only start with such
    // a word, a column named ROW_COUNT and an @ inside a literal do not.
    const Case cases[] = {
        {"SELECT LAST_INSERT_ID()", true},
        {"select last_insert_id ()", true},
        {"INSERT INTO T (A, B) VALUES (LAST_INSERT_ID(), :Kennung)", true},
        {"SELECT @merk", true},
        {"SET @`merk` = 1", true},
        {"DO RELEASE_LOCK(:Name)", true},
        {"SELECT @@max_allowed_packet", false},
        {"SELECT 'LAST_INSERT_ID()', \"@merk\" FROM T", false},
        {"SELECT A FROM T -- LAST_INSERT_ID()\n", false},
        {"SELECT A /* @merk */ FROM T", false},
        {"SELECT LAST_INSERT_ID_SPALTE FROM T", false},
        {"SELECT T.ROW_COUNT FROM T", false},
        {"SELECT * FROM KONTAKTDATEN WHERE EMAIL = 'a@b.de'", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DependsOnSession(QString::fromUtf8(c.text)), c.depends) << c.text;
}
