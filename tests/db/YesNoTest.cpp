#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/YesNo.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

struct FlagCase {
    const char *name;
    QString stored;
    bool yes;
    bool no;
};

// NULL reads as an empty text (a flag of a row a LEFT JOIN did not find).
const FlagCase kFlags[] = {
    {"J", QStringLiteral("J"), true, false},         {"N", QStringLiteral("N"), false, true},
    {"lower j", QStringLiteral("j"), false, false},  {"lower n", QStringLiteral("n"), false, false},
    {"space J", QStringLiteral(" J"), false, false}, {"J space", QStringLiteral("J "), false, false},
    {"blank", QStringLiteral(""), false, false},     {"NULL", QString(), false, false},
    {"JA", QStringLiteral("JA"), false, false},
};

}  // namespace

TEST(YesNo, WritesACapitalJOrN)
{
    EXPECT_EQ(YesNo(true), QStringLiteral("J"));
    EXPECT_EQ(YesNo(false), QStringLiteral("N"));
    EXPECT_TRUE(IsYes(YesNo(true)));
    EXPECT_TRUE(IsNo(YesNo(false)));
}

TEST(YesNo, OnlyACapitalJIsYesAndOnlyACapitalNIsNo)
{
    for (const FlagCase &c : kFlags) {
        EXPECT_EQ(IsYes(c.stored), c.yes) << c.name;
        EXPECT_EQ(IsNo(c.stored), c.no) << c.name;
    }
}

// What a flag column of the server holds, read through the station's query layer, is yes
// exactly where the server's own comparison with 'J' says so.
TEST(YesNo, ReadsAFlagColumnAsTheServerComparesIt)
{
    TestDatabase db(QStringLiteral("yesno"));
    TMyConnection con;
    db.Configure(&con);
    TMyQuery q(&con);
    q.SQL.SetText(QStringLiteral("CREATE TEMPORARY TABLE FLAGS (NR INT, FLAG CHAR(1) COLLATE utf8mb4_bin NULL)"));
    q.ExecSQL();
    q.SQL.SetText(QStringLiteral("INSERT INTO FLAGS VALUES (1, 'J'), (2, 'N'), (3, 'j'), (4, ''), (5, NULL), (6, 'n')"));
    q.ExecSQL();
    q.SQL.SetText(QStringLiteral("SELECT FLAG, COALESCE(FLAG = 'J', 0) AS JA, COALESCE(FLAG = 'N', 0) AS NEIN FROM FLAGS ORDER BY NR"));
    q.Open();
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        const QString flag = q.FieldByName(QStringLiteral("FLAG")).AsString();
        EXPECT_EQ(IsYes(flag), q.FieldByName(QStringLiteral("JA")).AsInteger() == 1) << flag.toStdString();
        EXPECT_EQ(IsNo(flag), q.FieldByName(QStringLiteral("NEIN")).AsInteger() == 1) << flag.toStdString();
    }
    EXPECT_EQ(rows, 6);
}
