/*
 * Tests of TMyQuery and TMyConnection against a real test database: statement text kept as lines,
 * named parameters matched without regard to case, fields looked up by name or position, blobs,
 * walking rows, transactions, LAST_INSERT_ID() and server errors. One TestDatabase serves the
 * whole suite, and SetUp resets its rows and points the fixture's own connection at it, so every
 * test starts from the same data. Each test follows one order: set the SQL, set the parameters,
 * then Open for rows or ExecSQL for a statement without a result.
 */
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

class QueryLayer : public ::testing::Test {
protected:
    // The database is created once per suite and deleted after the last test; only the rows are
    // reset between tests.
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("query")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Configure(&con);
    }

    static TestDatabase *db;
    TMyConnection con;
};
TestDatabase *QueryLayer::db = nullptr;

}  // namespace

TEST_F(QueryLayer, StatementTextIsAListOfLinesReadBackWithLineBreaks)
{
    TMyQuery q(&con);
    q.SQL.Add(QStringLiteral("SELECT ABTEILUNG"));
    q.SQL.Add(QStringLiteral("FROM VORGABEN_ABTEILUNG"));
    // Text joins the lines with CRLF and ends the last line with one as well.
    EXPECT_EQ(q.SQL.Text(), QStringLiteral("SELECT ABTEILUNG\r\nFROM VORGABEN_ABTEILUNG\r\n"));
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 1);
    q.SQL.SetText(q.SQL.Text());  // even the same text closes the query
    EXPECT_FALSE(q.Active());
    // Setting the CRLF-terminated text back gives two lines again: the final line break adds no
    // empty third line.
    EXPECT_EQ(q.SQL.Count(), 2);
}

TEST_F(QueryLayer, ParametersMatchRegardlessOfCaseAndTravelTyped)
{
    TMyQuery q(&con);
    q.SQL.SetText(
        QStringLiteral("INSERT INTO KONTAKTDATEN SET NACHNAME = :Name, VORNAME = :name, FIRMA = \":Kein\", "
                       "GEBURTSTAG = :Tag"));
    // :Name and :name are one parameter because names ignore case, and ":Kein" sits inside double
    // quotes, so only Name and Tag remain.
    EXPECT_EQ(q.ParamCount(), 2);
    // Quotes, a backslash, LIKE wildcards, a semicolon and a comment marker must all reach the
    // server as plain text; the PLZ count at the end shows that no second statement ran.
    const QString tricky = QStringLiteral("a\"b'c\\d%_; DROP TABLE PLZ; --");
    q.ParamByName(QStringLiteral("NAME")).SetAsString(tricky);
    // A date as early as the year 1000 is sent typed and comes back at the field check as
    // "01.01.1000".
    q.ParamByName(QStringLiteral("tag")).SetAsDate(QDate(1000, 1, 1));
    q.ExecSQL();
    // New text brings new parameters; this update touches the single row inserted above.
    q.SQL.SetText(QStringLiteral("UPDATE KONTAKTDATEN SET ABTEILUNG = :Zeit"));
    q.ParamByName(QStringLiteral("ZEIT")).SetAsDateTime(QDateTime(QDate(2026, 12, 13), QTime(7, 8, 9)));
    q.ExecSQL();

    q.SQL.SetText(QStringLiteral("SELECT * FROM KONTAKTDATEN WHERE NACHNAME = :N"));
    q.ParamByName(QStringLiteral("n")).SetAsString(tricky);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("nachname")).AsString(), tricky);
    // VORNAME holds the same value because :name was bound through the one parameter named "NAME".
    EXPECT_EQ(q.FieldByName(QStringLiteral("VORNAME")).AsString(), tricky);
    EXPECT_EQ(q.FieldByName(QStringLiteral("FIRMA")).AsString(), QStringLiteral(":Kein"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("GEBURTSTAG")).AsString(), QStringLiteral("01.01.1000"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("ABTEILUNG")).AsString(), QStringLiteral("2026-12-13 07:08:09"));
    EXPECT_EQ(db->Count(QStringLiteral("PLZ")), 1);
}

TEST_F(QueryLayer, UnknownParameterOrFieldRaises)
{
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("SELECT :A AS X"));
    try {
        // An unknown parameter name raises EDatabaseError, checked here through the Exception base
        // and its ClassName.
        q.ParamByName(QStringLiteral("B"));
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EDatabaseError"));
    }
    // "a" finds :A, as lookups ignore case.
    q.ParamByName(QStringLiteral("a")).SetAsString(QStringLiteral("1"));
    q.Open();
    EXPECT_THROW(q.FieldByName(QStringLiteral("Y")), EDatabaseError);
}

TEST_F(QueryLayer, ColonsInCommentsAndLiteralsAreNoParameters)
{
    TMyQuery q(&con);
    // In SQL this is 'it\'s :x': the backslash-escaped quote must keep the literal open, or :x
    // would become a parameter and the rest of the line would be misread.
    q.SQL.Add(QStringLiteral("SELECT ABTEILUNG_ID, ':Text' AS Y, 'it\\'s :x' AS Z -- :Kommentar"));
    q.SQL.Add(QStringLiteral("FROM VORGABEN_ABTEILUNG # :Zeile"));
    q.SQL.Add(QStringLiteral("/* :Block */ WHERE ABTEILUNG_ID = :Id"));
    EXPECT_EQ(q.ParamCount(), 1);
    EXPECT_THROW(q.ParamByName(QStringLiteral("Kommentar")), EDatabaseError);
    q.ParamByName(QStringLiteral("ID")).SetAsString(QStringLiteral("1"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ABTEILUNG_ID")).AsInteger(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Y")).AsString(), QStringLiteral(":Text"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("Z")).AsString(), QStringLiteral("it's :x"));
}

TEST_F(QueryLayer, FirstOfEqualColumnNamesAndNullAsEmptyText)
{
    db->Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID, INAKTIV, NACHNAME) VALUES (5, 'N', 'Müller')"));
    db->Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, INAKTIV, FOTO) VALUES (7, 5, 'J', NULL)"));
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral(
        "SELECT * FROM MITARBEITER INNER JOIN (KONTAKTDATEN) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    // Both tables have INAKTIV, and SELECT * lists MITARBEITER's columns first, so the name finds
    // its 'J' and not the 'N' of KONTAKTDATEN.
    EXPECT_EQ(q.FieldByName(QStringLiteral("inaktiv")).AsString(), QStringLiteral("J"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NACHNAME")).AsString(), QStringLiteral("Müller"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FOTO")).IsNull());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FOTO")).IsBlob());
    // A NULL that is not a blob reads as an empty string.
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATUM_ESD_MESSUNG")).AsString(), QString());
    // Fields takes a position: column 0 is MITARBEITER_ID, 7, read as text.
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("7"));
}

TEST_F(QueryLayer, BlobBytesComeBackUnchanged)
{
    QByteArray bytes;
    // 3 MiB where i * 7 wraps through every byte value, zero included, so any byte that got
    // altered or cut off would change the result.
    for (int i = 0; i < 3 * 1024 * 1024; ++i)
        bytes.append(char(i * 7));
    db->Exec(QStringLiteral("INSERT INTO KONTAKTDATEN (KONTAKTDATEN_ID) VALUES (1)"));
    db->Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, FOTO) VALUES (2, 1, ?)"), {bytes});
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("SELECT FOTO FROM MITARBEITER"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Foto")).AsBytes(), bytes);
}

TEST_F(QueryLayer, WalksRowsWithFirstNextEof)
{
    // Rows 2 to 4 are added beside row 1 from the reset, which the filter below leaves out.
    for (int i = 2; i <= 4; ++i)
        db->Exec(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG_ID, ABTEILUNG) VALUES (?, ?)"),
                 {i, QStringLiteral("A%1").arg(i)});
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("SELECT ABTEILUNG FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID > 1 ORDER BY ABTEILUNG_ID"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
    QStringList seen;
    for (q.First(); !q.Eof(); q.Next())
        seen << q.FieldByName(QStringLiteral("ABTEILUNG")).AsString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")}));

    // After an empty result Eof is true at once and RecordCount is 0.
    q.SQL.SetText(QStringLiteral("SELECT * FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID > 100"));
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 0);
}

TEST_F(QueryLayer, TransactionRollsBackAndCommits)
{
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG SET ABTEILUNG = :Name"));
    con.StartTransaction();
    q.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("verworfen"));
    q.ExecSQL();
    con.Rollback();
    // db->Count reads on another connection, so it sees only what was committed.
    EXPECT_EQ(db->Count(QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG = 'verworfen'")), 0);

    con.StartTransaction();
    q.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("bleibt"));
    q.ExecSQL();
    con.Commit();
    EXPECT_EQ(db->Count(QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG = 'bleibt'")), 1);
}

TEST_F(QueryLayer, LastInsertIdOnTheSameConnection)
{
    // The next generated id becomes 17; LAST_INSERT_ID() belongs to the session, so both
    // statements run on the same connection con.
    db->Exec(QStringLiteral("ALTER TABLE VORGABEN_ABTEILUNG AUTO_INCREMENT = 17"));
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("Insert Into VORGABEN_ABTEILUNG Set INAKTIV = \"N\" "));
    q.ExecSQL();
    q.SQL.SetText(QStringLiteral("Select LAST_INSERT_ID()"));
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("17"));
}

TEST_F(QueryLayer, ServerErrorsRaiseEMyError)
{
    TMyQuery q(&con);
    // A missing table makes the server refuse; that raises EMyError, whose message names the
    // table, unlike the EDatabaseError raised for names the query itself cannot find.
    q.SQL.SetText(QStringLiteral("SELECT * FROM GIBT_ES_NICHT"));
    try {
        q.Open();
        FAIL() << "no failure";
    } catch (const Exception &e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EMyError"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("GIBT_ES_NICHT"))) << e.Message().toStdString();
    }
}
