// How the schema tool cuts a step or a backup into statements, and what a step's checksum
// covers.

#include "platform/Exceptions.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/SqlScript.h"
#include "tools/datenbank/UserRights.h"

#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// Keeps only each statement's Text from SqlScript::Split, dropping its line number, so a case can
// be compared with a plain list of strings.
QStringList texts(const QString &script)
{
    QStringList out;
    for (const SqlScript::Statement &statement : SqlScript::Split(script))
        out << statement.Text;
    return out;
}

}  // namespace

// Each case pairs a script with the statement texts Split must return. The cases cover these
// points: comments before a statement are dropped, but a comment inside one is kept; semicolons
// inside quoted texts, backquoted names and comments end nothing, and neither do doubled or
// backslash-escaped quotes; DELIMITER switches the terminator for trigger bodies; a last statement
// needs no terminator; and "--" directly followed by a character is not a comment.
TEST(SqlScript, SplitsWhereTheClientSplits)
{
    // what is streamed on failure, so the message names the case that broke.
    struct Case {
        const char *what;
        QString script;
        QStringList statements;
    };
    const std::vector<Case> cases = {
        {"two statements, comments before them dropped",
         QStringLiteral("-- header\nCREATE TABLE A (X INT);\n# other\n/* block ; */ INSERT INTO A VALUES (1);\n"),
         {QStringLiteral("CREATE TABLE A (X INT)"), QStringLiteral("INSERT INTO A VALUES (1)")}},
        {"semicolons inside texts, names and comments",
         QStringLiteral(
             "INSERT INTO A VALUES ('a;b', \"c;d\", 'it''s; ok', 'back\\\\;x', 'esc\\';y'); SELECT `we;ird` -- end; here\nFROM A;"),
         {QStringLiteral("INSERT INTO A VALUES ('a;b', \"c;d\", 'it''s; ok', 'back\\\\;x', 'esc\\';y')"),
          QStringLiteral("SELECT `we;ird` -- end; here\nFROM A")}},
        {"a text across lines",
         QStringLiteral("INSERT INTO A VALUES ('one;\ntwo');\nDO 1;"),
         {QStringLiteral("INSERT INTO A VALUES ('one;\ntwo')"), QStringLiteral("DO 1")}},
        {"DELIMITER for bodies with semicolons",
         QStringLiteral(
             "DELIMITER ;;\nCREATE TRIGGER T BEFORE INSERT ON A FOR EACH ROW BEGIN SET @a = 1; SET @b = 2; END;;\nDELIMITER ;\nDO 2;"),
         {QStringLiteral("CREATE TRIGGER T BEFORE INSERT ON A FOR EACH ROW BEGIN SET @a = 1; SET @b = 2; END"), QStringLiteral("DO 2")}},
        {"a last statement without delimiter", QStringLiteral("DO 1;\nDO 2\n"), {QStringLiteral("DO 1"), QStringLiteral("DO 2")}},
        {"--x is no comment", QStringLiteral("SELECT 1 --1;\n"), {QStringLiteral("SELECT 1 --1")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(texts(c.script), c.statements) << c.what;
}

// Feeding the script to a Scanner line by line, then Finish and Take, must give the same texts as
// Split on the whole script, even where a comment or a quoted text spans a line break.
TEST(SqlScript, LineByLineEqualsAtOnceAndKeepsLineNumbers)
{
    const QString script = QStringLiteral("-- a\n\nCREATE TABLE A (\n  X INT -- the x; really\n);\nINSERT INTO A VALUES ('x\ny;');\n");
    SqlScript::Scanner scanner;
    for (const QString &line : script.split(QLatin1Char('\n')))
        scanner.AddLine(line + QLatin1Char('\n'));
    scanner.Finish();
    const QList<SqlScript::Statement> byLine = scanner.Take();
    const QList<SqlScript::Statement> atOnce = SqlScript::Split(script);
    ASSERT_EQ(byLine.size(), 2);
    ASSERT_EQ(atOnce.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(byLine.at(i).Text, atOnce.at(i).Text);
    EXPECT_EQ(atOnce.at(0).Line, 3);
    EXPECT_EQ(atOnce.at(1).Line, 6);
}

// A changed comment or layout is the same step; a changed statement is another one.
TEST(SchemaSteps, ChecksumCoversStatementsNotCommentsOrBlanks)
{
    // The second script rewrites the comment, spaces and line breaks outside quotes, adds a
    // trailing comment and drops the final newline, yet must give the same checksum.
    const QString base = QStringLiteral("-- adds X\nALTER TABLE A ADD COLUMN X INT;\nUPDATE A SET X = 1 WHERE Y = 'a  b';\n");
    const QString sum = SchemaSteps::Make(1, QStringLiteral("a.sql"), base).Checksum;
    EXPECT_EQ(sum, SchemaSteps::Make(1, QStringLiteral("a.sql"),
                                     QStringLiteral("-- adds the column X (typo mended)\nALTER   TABLE A\n  ADD COLUMN X INT; -- why\n"
                                                    "UPDATE A SET X = 1 WHERE Y = 'a  b';"))
                       .Checksum);
    // Each variant changes one thing: the column type, the two spaces inside the quoted 'a  b', or
    // the second statement left out. Each must give another checksum, so whitespace inside a text
    // counts.
    for (const QString &changed : {QStringLiteral("ALTER TABLE A ADD COLUMN X BIGINT;\nUPDATE A SET X = 1 WHERE Y = 'a  b';"),
                                   QStringLiteral("ALTER TABLE A ADD COLUMN X INT;\nUPDATE A SET X = 1 WHERE Y = 'a b';"),
                                   QStringLiteral("ALTER TABLE A ADD COLUMN X INT;")})
        EXPECT_NE(sum, SchemaSteps::Make(1, QStringLiteral("a.sql"), changed).Checksum) << changed.toStdString();
}

TEST(SchemaSteps, ShippedStepsAreTheListInOrder)
{
    const QList<SchemaStep> &steps = SchemaSteps::Shipped();
    ASSERT_GE(steps.size(), 4);
    EXPECT_EQ(steps.first().File, QStringLiteral("schema.sql"));
    for (int i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps.at(i).Number, i + 1);
        // Statements exactly for a file; a step of the program has none to run.
        EXPECT_NE(steps.at(i).Statements.isEmpty(), steps.at(i).Program.isEmpty()) << steps.at(i).File.toStdString();
        EXPECT_EQ(steps.at(i).Checksum.size(), 64);
    }
}

// A plain word in the list is a step the program does itself; a word it does not know
// refuses the whole list rather than being skipped.
TEST(SchemaSteps, APlainWordIsAStepOfTheProgram)
{
    // read returns the same statement whatever file name it is asked for, so only the list decides
    // which steps come out.
    const auto read = [](const QString &) { return QStringLiteral("CREATE TABLE IF NOT EXISTS T (A INT);"); };
    const QList<SchemaStep> steps = SchemaSteps::FromList(QStringLiteral("a.sql\nvorschaubilder\n"), read);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_TRUE(steps.at(0).Program.isEmpty());
    EXPECT_EQ(steps.at(1).Program, QStringLiteral("vorschaubilder"));
    EXPECT_EQ(steps.at(1).File, QStringLiteral("vorschaubilder"));
    EXPECT_TRUE(steps.at(1).Statements.isEmpty());
    EXPECT_EQ(steps.at(1).Checksum.size(), 64);
    // "vorschau" is not a word the program knows, so FromList throws for the whole list instead of
    // returning the a.sql step alone.
    EXPECT_THROW(SchemaSteps::FromList(QStringLiteral("a.sql\nvorschau\n"), read), Exception);
}

// NeedsOf names the privilege and table a statement needs and whether it creates a trigger. The
// cases show that a leading comment, backquotes, IF NOT EXISTS, IGNORE and OR REPLACE do not hide
// the table, and that SET and EXECUTE need nothing listed.
TEST(UserRights, StatementsNameTheirPrivileges)
{
    struct Case {
        QString statement;
        QList<NeededPrivilege> needs;
        bool trigger;
    };
    const auto need = [](const char *privilege, const char *table = "") {
        return NeededPrivilege{QString::fromLatin1(privilege), QString::fromLatin1(table)};
    };
    const std::vector<Case> cases = {
        {QStringLiteral("CREATE TABLE IF NOT EXISTS A (X INT)"), {need("CREATE", "A")}, false},
        {QStringLiteral("-- why\nCREATE OR REPLACE TRIGGER T BEFORE UPDATE ON MITARBEITER FOR EACH ROW SET NEW.A = 1"),
         {need("TRIGGER", "MITARBEITER")},
         true},
        {QStringLiteral("ALTER TABLE `MITARBEITER` ADD COLUMN IF NOT EXISTS A INT"), {need("ALTER", "MITARBEITER")}, false},
        {QStringLiteral("CREATE INDEX IF NOT EXISTS I ON ESD_MESSWERTE_SCHUHE (A)"), {need("INDEX", "ESD_MESSWERTE_SCHUHE")}, false},
        {QStringLiteral("INSERT IGNORE INTO PLZ (PLZ_ID) VALUES (1)"), {need("INSERT", "PLZ")}, false},
        {QStringLiteral("UPDATE MITARBEITER SET FOTO_MD5 = MD5(FOTO)"), {need("UPDATE", "MITARBEITER")}, false},
        {QStringLiteral("SET @x = (SELECT 1)"), {}, false},
        {QStringLiteral("EXECUTE s"), {}, false},
    };
    for (const Case &c : cases) {
        const StatementNeeds needs = NeedsOf(c.statement);
        EXPECT_EQ(needs.Privileges, c.needs) << c.statement.toStdString();
        EXPECT_EQ(needs.CreatesTrigger, c.trigger) << c.statement.toStdString();
    }
}

TEST(UserRights, RefusalNamesWhatIsMissingAndTheStatementsThatAllowIt)
{
    // These rights have no TRIGGER privilege, and the binary log is on with neither SUPER nor
    // trust in function creators, so the trigger statement is refused for two reasons.
    UserRights rights;
    rights.Grantee = QStringLiteral("'adm'@'%'");
    rights.Database = {QStringLiteral("SELECT"), QStringLiteral("ALTER"), QStringLiteral("CREATE")};
    rights.BinaryLog = true;
    const QStringList statements{QStringLiteral("ALTER TABLE MITARBEITER ADD COLUMN X INT"),
                                 QStringLiteral("CREATE TRIGGER T BEFORE INSERT ON MITARBEITER FOR EACH ROW SET NEW.X = 1")};
    // The first argument labels the step in the message, and the database name is backquoted in
    // the suggested GRANT.
    const QString refusal = Refusal(QStringLiteral("Schritt 4 (x.sql)"), statements, rights, QStringLiteral("SCHWELLWACHT"));
    EXPECT_TRUE(refusal.contains(QStringLiteral("GRANT TRIGGER ON `SCHWELLWACHT`.* TO 'adm'@'%';"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("SET GLOBAL log_bin_trust_function_creators = 1;"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("An der Datenbank wurde nichts geändert."))) << refusal.toStdString();

    rights.Database << QStringLiteral("TRIGGER");
    rights.Global << QStringLiteral("SUPER");
    // With TRIGGER granted, SUPER alone settles the binary log; once SUPER is removed,
    // TrustFunctionCreators does the same.
    EXPECT_EQ(Refusal(QStringLiteral("x"), statements, rights, QStringLiteral("SCHWELLWACHT")), QString());
    rights.Global.clear();
    rights.TrustFunctionCreators = true;
    EXPECT_EQ(Refusal(QStringLiteral("x"), statements, rights, QStringLiteral("SCHWELLWACHT")), QString());
}
