#include "db/ParameterScan.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

struct ScanCase {
    const char *statement;
    const char *positional;
    QStringList names;
};

}  // namespace

TEST(ParameterScan, OnlyTheStatementsOwnMarkersAreParameters)
{
    const std::vector<ScanCase> cases = {
        {"SELECT * FROM T WHERE A = :Id AND B = :id", "SELECT * FROM T WHERE A = ? AND B = ?", {"Id"}},
        {"SELECT ':Nein', \":Nein\", `:Nein` FROM T WHERE A = :Ja", "SELECT ':Nein', \":Nein\", `:Nein` FROM T WHERE A = ?", {"Ja"}},
        // An escaped quote goes on as a doubled one: the same character for the server.
        {"SELECT 'it''s :x', 'a\\':y', \"b\\\":z\" FROM T WHERE A=:Ja", "SELECT 'it''s :x', 'a'':y', \"b\"\":z\" FROM T WHERE A=?", {"Ja"}},
        {"SELECT 'C:\\\\', :A", "SELECT 'C:\\\\', ?", {"A"}},
        // Comments stay, without anything Qt could read as a marker or a quote.
        {"SELECT :A -- :Kommentar's\r\n, :B", "SELECT ? --  Kommentar s\r\n, ?", {"A", "B"}},
        {"SELECT :A # :Kommentar\n, :B", "SELECT ? #  Kommentar\n, ?", {"A", "B"}},
        {"SELECT /* :Kommentar \"\n :noch */ :A", "SELECT /*  Kommentar  \n  noch */ ?", {"A"}},
        // Neighbours of a comment stay apart: no "--" followed by a blank appears.
        {"SELECT 5--/* :c */1, :A", "SELECT 5--/*  c */1, ?", {"A"}},
        // "--" without a blank after it is two minus signs, not a comment.
        {"SELECT 1--:A", "SELECT 1--?", {"A"}},
        {"SELECT 1 --\n:A", "SELECT 1 --\n?", {"A"}},
        // Text that MySQL runs inside "/*!" keeps its markers.
        {"SELECT /*! :A */ 1", "SELECT /*! ? */ 1", {"A"}},
        // A backslash is no escape in a quoted name.
        {"SELECT `a\\` AS :x", "SELECT `a\\` AS ?", {"x"}},
        {"SELECT a::b, :c, :1", "SELECT a::b, ?, ?", {"c", "1"}},
        // Unterminated quotes and comments run to the end of the text.
        {"SELECT ':A", "SELECT ':A", {}},
        {"SELECT /* :A", "SELECT /*  A", {}},
        {"SELECT :Ä1_x", "SELECT ?", {"Ä1_x"}},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.statement);
        const ScannedStatement scanned = ScanParameters(QString::fromUtf8(c.statement));
        EXPECT_EQ(scanned.text, QString::fromUtf8(c.positional));
        EXPECT_EQ(scanned.names, c.names);
        EXPECT_EQ(int(scanned.order.size()), int(scanned.text.count(QLatin1Char('?'))));
    }
}
