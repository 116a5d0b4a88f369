// The web overview's statements on the real server: who is listed (the kiosk grid's own
// rule), the log filters and totals, paging by position, the export in chunks, literal
// search texts, the counts per day, the lost link and the statement time-out.

#include "auswertung/AuswertungApp.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "auswertung/queries/ReadQuery.h"
#include "auswertung/queries/ReaderConnection.h"
#include "db/MyConnection.h"
#include "db/YesNo.h"
#include "platform/Exceptions.h"
#include "tests/support/Seed.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// One TestDatabase serves the whole suite through a static pointer; each test resets its data in
// SetUp and gets its own connection, and the helpers below seed employees and verdict rows.
class AuswertungQueriesTest : public ::testing::Test {
protected:
    // Built once per suite and deleted in TearDownTestSuite; tests share it, so they depend on
    // SetUp resetting the data rather than on a fresh database.
    static void SetUpTestSuite() { s_db = new TestDatabase(QStringLiteral("auswertung")); }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }

    void SetUp() override
    {
        // Reset comes before Configure, so every test starts from the same seeded rows before the
        // fixture's connection is pointed at this database.
        s_db->ResetData();
        s_db->Configure(&m_connection);
    }

    // Inserts one measurement row; the bool goes through YesNo into MESSWERTE_OK, the error code
    // defaults to empty as for a pass, and the row's name defaults to "login" unless a test
    // searches by it.
    void verdict(int employee, const QDateTime &at, bool passed, const QString &code = QStringLiteral(""),
                 const QString &name = QStringLiteral("login"))
    {
        s_db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, FEHLERCODE, MESSWERTE_OK) "
                                  "VALUES (?, ?, ?, ?, ?)"),
                   {at, employee, name, code, YesNo(passed)});
    }

    // Seeds one employee with given surname and department; active and measured unless told
    // otherwise, and lastMeasured is only set when a valid time is passed, so the default {}
    // leaves the seed's own value.
    int employee(const QString &name, const QString &department, const QDateTime &lastPass = {},
                 const QString &inaktiv = QStringLiteral("N"), const QString &esd = QStringLiteral("J"))
    {
        EmployeeSeed e;
        e.nachname = name;
        e.vorname = QStringLiteral("V");
        e.abteilung = department;
        e.inaktiv = inaktiv;
        e.esdMessung = esd;
        if (lastPass.isValid())
            e.lastMeasured = lastPass;
        return SeedEmployee(*s_db, e);
    }

    static TestDatabase *s_db;
    TMyConnection m_connection;
    // A fixed day keeps the date windows independent of the real clock; at(2, 8) is 2025-06-16
    // 08:00.
    const QDate today = QDate(2025, 6, 18);
    QDateTime at(int daysBack, int hour) const { return QDateTime(today.addDays(-daysBack), QTime(hour, 0)); }
};

TestDatabase *AuswertungQueriesTest::s_db = nullptr;

TEST_F(AuswertungQueriesTest, TodayListsWhomTheKioskGridLists)
{
    // Row id 1 is active and measured, yet the expected list below leaves it out, so id 1 is never
    // listed.
    s_db->Exec(
        QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, ABTEILUNG_ID, ESD_MESSUNG) VALUES (1, 1, 1, 'J')"));
    const int listed = employee(QStringLiteral("Gelistet"), QStringLiteral("Lager"));
    // Each of these five employees is excluded for one reason: inactive, not measured, no
    // department, or a department marked inactive.
    employee(QStringLiteral("Inaktiv"), QStringLiteral("Lager"), {}, QStringLiteral("J"));
    employee(QStringLiteral("OhneTest"), QStringLiteral("Lager"), {}, QStringLiteral("N"), QStringLiteral("N"));
    employee(QStringLiteral("OhneAbteilung"), QString());
    SeedDepartment(*s_db, QStringLiteral("Alt"), QStringLiteral("J"));
    employee(QStringLiteral("AlteAbteilung"), QStringLiteral("Alt"));
    // A second department row of the same name: the grid shows both together.
    s_db->Exec(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES ('Lager', 'J')"));
    // The highest id is the row just inserted, the inactive second "Lager".
    const int twin = s_db->Scalar(QStringLiteral("SELECT MAX(ABTEILUNG_ID) FROM VORGABEN_ABTEILUNG")).toInt();
    const int second = employee(QStringLiteral("Zweite"), QStringLiteral("Lager"));
    // Zweite now hangs on the inactive twin row and is still expected in the list, since another
    // row with the same name is active.
    s_db->Exec(QStringLiteral("UPDATE MITARBEITER SET ABTEILUNG_ID = ? WHERE MITARBEITER_ID = ?"), {twin, second});
    // Two failures today and a pass yesterday: only today counts, giving verdicts 2, failed 2 and
    // last verdict 08:00.
    verdict(listed, at(0, 7), false, QStringLiteral(" 8"));
    verdict(listed, at(0, 8), false, QStringLiteral(" 8"));
    verdict(listed, at(1, 8), true);

    AuswertungQueries queries(m_connection);
    const QList<TodayEmployee> listedToday = queries.Today(today, AbsenceKind::Shown);
    QStringList names;
    for (const TodayEmployee &e : listedToday)
        names << e.nachname;
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("Gelistet"), QStringLiteral("Zweite")}));
    for (const TodayEmployee &e : listedToday) {
        if (e.id != listed)
            continue;
        EXPECT_EQ(e.verdicts, 2);
        EXPECT_EQ(e.failed, 2);
        EXPECT_EQ(e.lastVerdict, at(0, 8));
    }
    // "Lager" appears once although two rows carry the name, and the inactive "Alt" is left out.
    EXPECT_EQ(queries.Departments(), QStringList({QStringLiteral("Lager")}));
}

TEST_F(AuswertungQueriesTest, FiltersNarrowTheLogAndItsTotals)
{
    const int anna = employee(QStringLiteral("Adler"), QStringLiteral("Lager"));
    const int bernd = employee(QStringLiteral("Berg"), QStringLiteral("Prüffeld"));
    // Adler passes on even days back and fails with " 4" on odd ones; Berg passes every day at
    // 09:00.
    for (int back = 0; back < 10; ++back) {
        verdict(anna, at(back, 7), back % 2 == 0, back % 2 ? QStringLiteral(" 4") : QStringLiteral(""));
        verdict(bernd, at(back, 9), true);
    }
    verdict(bernd, at(0, 10), false, QStringLiteral(" 1"), QStringLiteral("Besucherin Zoë"));
    AuswertungQueries queries(m_connection);

    const auto totals = [&](const char *query) { return queries.Totals(LogFilter::FromFields(FormFields::Parse(query), today)); };
    EXPECT_EQ(totals("").all, 15);  // seven days of two, and the visitor
    // Days 0 to 6: Adler passes on 0, 2, 4, 6 (four) and Berg on all seven, making 11; the visitor
    // failed.
    EXPECT_EQ(totals("").passed, 11);
    EXPECT_EQ(totals("abteilung=Lager").all, 7);
    // Adler's failures on days 1, 3, 5 plus the visitor's.
    EXPECT_EQ(totals("ergebnis=nicht_bestanden").all, 4);
    // The decoded "zoë" matches "Zoë", so the name search ignores case and handles non-ASCII text.
    EXPECT_EQ(totals("name=zo%C3%AB").all, 1);
    // Adler's rows are named "login", so this hit comes from the employee's surname, not the row's
    // name.
    EXPECT_EQ(totals("name=Adl").all, 7);
    // Berg's seven passes plus the visitor row, which carries his id.
    EXPECT_EQ(totals(QStringLiteral("mitarbeiter=%1").arg(bernd).toLatin1()).all, 8);
    // Day 9 lies outside the default window, but an explicit range reaches it: one row from each
    // employee.
    EXPECT_EQ(totals("von=2025-06-09&bis=2025-06-09").all, 2);
    // The quoted text is taken as one literal department name, which matches nothing.
    EXPECT_EQ(totals("abteilung=Lager%27%20OR%20%271%27%3D%271").all, 0);

    const LogFilter filter = LogFilter::FromFields(FormFields(), today);
    // Newest first: the visitor at 10:00 today, then Berg at 09:00; the department comes from the
    // employee, not the row.
    const QList<LogRow> first = queries.LogPage(filter, 0, 4);
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first.at(0).name, QStringLiteral("Besucherin Zoë"));
    EXPECT_EQ(first.at(0).abteilung, QStringLiteral("Prüffeld"));
    EXPECT_EQ(first.at(1).zeit, at(0, 9));
    // Offset 12 of 15 rows leaves three.
    const QList<LogRow> last = queries.LogPage(filter, 12, 4);
    EXPECT_EQ(last.size(), 3);
    int all = 0;
    // The callback returns true on every call, so every row is visited.
    queries.LogAll(filter, [&](const LogRow &) { return ++all > 0; });
    EXPECT_EQ(all, 15);
}

TEST_F(AuswertungQueriesTest, VerdictsByDayAndThoseWithoutAPass)
{
    const int anna = employee(QStringLiteral("Adler"), QStringLiteral("Lager"), at(0, 7));
    const int bernd = employee(QStringLiteral("Berg"), QStringLiteral("Lager"), at(10, 7));
    employee(QStringLiteral("Cramer"), QStringLiteral("Prüffeld"));
    verdict(anna, at(0, 7), true);
    verdict(anna, at(0, 6), false, QStringLiteral(" 36"));
    verdict(bernd, at(2, 6), false, QStringLiteral(" 36"));
    verdict(bernd, at(2, 7), false, QStringLiteral(" 36"));
    AuswertungQueries queries(m_connection);

    // Over the last seven days: Adler's one pass and one " 36" failure today, Berg's two " 36"
    // failures two days back; all in Lager.
    const QList<VerdictGroup> groups = queries.VerdictsByDay(today.addDays(-6), today, QString());
    int failed36 = 0, passed = 0;
    for (const VerdictGroup &g : groups) {
        EXPECT_EQ(g.abteilung, QStringLiteral("Lager"));
        if (g.passed)
            passed += g.count;
        else if (g.fehlercode == QLatin1String(" 36"))
            failed36 += g.count;
    }
    EXPECT_EQ(failed36, 3);
    EXPECT_EQ(passed, 1);
    // Cramer is the only one in Prüffeld and has no verdicts, so no groups.
    EXPECT_TRUE(queries.VerdictsByDay(today.addDays(-6), today, QStringLiteral("Prüffeld")).isEmpty());

    QStringList without;
    // Adler's last pass is today; Berg's is ten days back and his failures inside the window don't
    // count; Cramer has none.
    for (const EmployeeInfo &e : queries.WithoutPassSince(QDateTime(today.addDays(-6), QTime(0, 0)), QString(), today, AbsenceKind::Shown))
        without << e.nachname;
    EXPECT_EQ(without, QStringList({QStringLiteral("Berg"), QStringLiteral("Cramer")}));
}

TEST_F(AuswertungQueriesTest, ALinkTheServerDroppedIsReopenedForTheNextRead)
{
    employee(QStringLiteral("Adler"), QStringLiteral("Lager"));
    AuswertungQueries queries(m_connection);
    // This first read opens the link that the lookup below finds as the newest other session on
    // the test database.
    ASSERT_EQ(queries.Departments().size(), 1);
    const QVariant id = s_db->Scalar(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = ? AND ID <> CONNECTION_ID() "
                                                    "ORDER BY ID DESC LIMIT 1"),
                                     {s_db->Name()});
    ASSERT_TRUE(id.isValid());
    // Killing it from the test's own session drops the link under the queries object; the next
    // call must reconnect.
    s_db->Exec(QStringLiteral("KILL ?"), {id});
    EXPECT_EQ(queries.Departments(), QStringList({QStringLiteral("Lager")}));
}

TEST_F(AuswertungQueriesTest, AReadThatNeedsTheDroppedSessionFailsInsteadOfAnsweringFromANewOne)
{
    // Reads the current session id over the tested connection, stops after the first row, then
    // kills that session.
    auto dropSession = [&] {
        QVariant id;
        ReadQuery().Add(QStringLiteral("SELECT CONNECTION_ID()")).Run(m_connection, [&](const QSqlQuery &q) {
            id = q.value(0);
            return false;
        });
        s_db->Exec(QStringLiteral("KILL ?"), {id});
    };
    int answer = -1;
    auto readInt = [&](const QString &sql) {
        ReadQuery().Add(sql).Run(m_connection, [&](const QSqlQuery &q) {
            answer = q.value(0).toInt();
            return false;
        });
    };
    readInt(QStringLiteral("SELECT 1"));
    dropSession();
    // LAST_INSERT_ID belongs to the killed session, so a silently reopened link would give a wrong
    // answer; the read must throw instead.
    EXPECT_THROW(readInt(QStringLiteral("SELECT LAST_INSERT_ID()")), EMyError);
    {
        readInt(QStringLiteral("SELECT 1"));  // a new link
        // While a ReadView is alive, even a read that needs no session state fails after the drop.
        ReadView view(m_connection);
        dropSession();
        EXPECT_THROW(readInt(QStringLiteral("SELECT COUNT(*) FROM VORGABEN_ABTEILUNG")), EMyError);
    }
    // Once the view is gone, reads reconnect again.
    readInt(QStringLiteral("SELECT 5"));
    EXPECT_EQ(answer, 5);
}

namespace {

// Collects the measurement ids of a page in the order the rows came, so pages can be compared
// exactly.
QList<qint64> ids(const QList<LogRow> &rows)
{
    QList<qint64> out;
    for (const LogRow &row : rows)
        out << row.messungId;
    return out;
}

}  // namespace

TEST_F(AuswertungQueriesTest, PagesByPositionMatchPagesByOffsetAlsoWhereTimesAreEqual)
{
    const int anna = employee(QStringLiteral("Adler"), QStringLiteral("Lager"));
    // 23 verdicts on 9 distinct moments: several share their second.
    for (int i = 0; i < 23; ++i)
        verdict(anna, at(i % 3, 6 + i % 3), i % 4 != 0);
    AuswertungQueries queries(m_connection);
    const LogFilter filter = LogFilter::FromFields(FormFields(), today);
    constexpr int size = 5;

    QList<QList<qint64>> byOffset;
    // Offsets 0, 5, 10, 15, 20 give five pages, the last with three rows.
    for (int offset = 0; offset < 23; offset += size)
        byOffset << ids(queries.LogPage(filter, offset, size));
    ASSERT_EQ(byOffset.size(), 5);

    // Forward with "Weiter": each page starts after the last row of the one before.
    QList<LogRow> page = queries.LogPage(filter, 0, size);
    for (int n = 1; n < byOffset.size(); ++n) {
        // Time alone can't mark where a page ends when rows share a second; the id breaks the tie.
        page = queries.LogAfter(filter, LogPosition{page.last().zeit, page.last().messungId}, size);
        EXPECT_EQ(ids(page), byOffset.at(n)) << "Seite " << n + 1;
    }
    // Back with "Zurück", from the last page to the first.
    for (int n = int(byOffset.size()) - 2; n >= 0; --n) {
        // Runs from the fourth page down to the first, starting each time from the first row of
        // the page just shown.
        page = queries.LogBefore(filter, LogPosition{page.first().zeit, page.first().messungId}, size);
        EXPECT_EQ(ids(page), byOffset.at(n)) << "Seite " << n + 1;
    }
    // The oldest three rows come back newest first, the same as the last offset page.
    EXPECT_EQ(ids(queries.LogOldest(filter, 3)), byOffset.last());
    // A position round-trips through the link text.
    const LogPosition position{at(2, 8), 4711};
    const std::optional<LogPosition> back = LogPosition::FromText(position.ToText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->zeit, position.zeit);
    EXPECT_EQ(back->id, position.id);
    // Rejected: no id part, month 13, a time that isn't digits, and trailing text.
    for (const QString &bad : {QStringLiteral("20250618080000"), QStringLiteral("20251318080000-1"), QStringLiteral("x-1"),
                               QStringLiteral("20250618080000-1 OR 1=1")})
        EXPECT_FALSE(LogPosition::FromText(bad)) << bad.toStdString();
}

TEST_F(AuswertungQueriesTest, TheWholeLogComesInChunksWithoutGapsOrTwins)
{
    const int anna = employee(QStringLiteral("Adler"), QStringLiteral("Lager"));
    // Two full chunks plus seven, so LogAll must fetch at least three chunks, the last one
    // partial.
    const int rows = 2 * AuswertungQueries::ChunkRows + 7;
    // Ten verdicts per second, so chunk borders fall inside a second.
    s_db->Exec(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERTE_OK) "
                              "SELECT TIMESTAMP(?) - INTERVAL (seq DIV 10) SECOND, ?, 'login', 'J' FROM seq_1_to_%1")
                   .arg(rows),
               {at(0, 12), anna});
    AuswertungQueries queries(m_connection);
    const LogFilter filter = LogFilter::FromFields(FormFields(), today);
    QSet<qint64> seen;
    std::optional<LogRow> previous;
    bool ordered = true;
    queries.LogAll(filter, [&](const LogRow &row) {
        seen.insert(row.messungId);
        if (previous)
            ordered = ordered && (previous->zeit > row.zeit || (previous->zeit == row.zeit && previous->messungId > row.messungId));
        previous = row;
        return true;
    });
    EXPECT_EQ(seen.size(), rows);
    EXPECT_TRUE(ordered);
    int stoppedAfter = 0;
    // The third call returns false, and the counter staying at 3 shows that no row follows.
    queries.LogAll(filter, [&](const LogRow &) { return ++stoppedAfter < 3; });
    EXPECT_EQ(stoppedAfter, 3);
}

TEST_F(AuswertungQueriesTest, PercentUnderscoreAndBackslashInASearchStandForThemselves)
{
    // Number 1 is the administrator, whom no search lists.
    employee(QStringLiteral("Administrator"), QStringLiteral("Lager"));
    // Each name is both the surname and the verdict row's name, so both searches see it.
    for (const QString &name : {QStringLiteral("Unter_Strich"), QStringLiteral("Prozent%Satz"), QStringLiteral("Back\\Slash"),
                                QStringLiteral("Ausruf!Zeichen"), QStringLiteral("Normal")})
        verdict(employee(name, QStringLiteral("Lager")), at(0, 7), true, QStringLiteral(""), name);
    AuswertungQueries queries(m_connection);
    const struct {
        QString text;
        QStringList found;
    } cases[] = {
        {QStringLiteral("_"), {QStringLiteral("Unter_Strich")}},
        {QStringLiteral("%"), {QStringLiteral("Prozent%Satz")}},
        {QStringLiteral("\\"), {QStringLiteral("Back\\Slash")}},
        {QStringLiteral("!"), {QStringLiteral("Ausruf!Zeichen")}},
        {QStringLiteral("!%"), {}},
        {QStringLiteral("r_S"), {QStringLiteral("Unter_Strich")}},
        {QStringLiteral("rm"), {QStringLiteral("Normal")}},
    };
    for (const auto &c : cases) {
        QStringList found;
        for (const EmployeeInfo &e : queries.FindEmployees(c.text, QString(), 50))
            found << e.nachname;
        EXPECT_EQ(found, c.found) << c.text.toStdString();
        LogFilter filter = LogFilter::FromFields(FormFields(), today);
        filter.name = c.text;
        // One verdict per listed person, so the log total must equal the number of names found.
        EXPECT_EQ(queries.Totals(filter).all, c.found.size()) << c.text.toStdString();
    }
}

TEST_F(AuswertungQueriesTest, AStatementPastItsTimeEndsWithAGermanMessageAndReadersCannotWrite)
{
    // The page shows the last days of the real clock.
    verdict(employee(QStringLiteral("Adler"), QStringLiteral("Lager")), QDateTime::currentDateTime().addSecs(-60), true);
    // A measurement table that takes far longer to count than the time allowed.
    s_db->Exec(
        QStringLiteral("CREATE OR REPLACE VIEW LANGSAM AS SELECT E.* FROM ESD_MESSWERTE_SCHUHE E "
                       "JOIN (SELECT MAX(seq % 7) AS N FROM seq_1_to_1000000000) S ON S.N >= 0"));
    // One second is the statement limit; Session applies these settings to the test connection
    // before the app reads through it.
    AuswertungSettings settings;
    settings.statementSeconds = 1;
    ReaderConnection::Session(settings, m_connection);
    // The app reads from the slow view LANGSAM in place of the measurement table.
    AuswertungApp app(settings, QStringLiteral("LANGSAM"));
    WebRequest request;
    request.path = QStringLiteral("/messungen");
    // A session cookie for "anna" gets the request past the login to the log page.
    request.headers.append({"Cookie", QByteArray(AuswertungApp::CookieName) + '=' + app.OpenSession(QStringLiteral("anna"))});
    const WebResponse response = app.Handle(request, &m_connection);
    // The cut-off statement becomes a 503 with a German text and an error header naming the
    // database.
    EXPECT_EQ(response.status, 503);
    EXPECT_TRUE(QString::fromUtf8(response.body).contains(QStringLiteral("nach einer Sekunde abgebrochen"))) << response.body.toStdString();
    EXPECT_EQ(response.Header("X-Schwellwacht-Fehler"), QByteArray("datenbank"));

    // The same connection still answers, and refuses to write.
    EXPECT_EQ(AuswertungQueries(m_connection).Departments(), QStringList({QStringLiteral("Lager")}));
    // A plain insert on the reader session must fail.
    QSqlQuery write(m_connection.Handle());
    EXPECT_FALSE(write.exec(QStringLiteral("INSERT INTO VORGABEN_ABTEILUNG (ABTEILUNG, INAKTIV) VALUES ('X', 'N')")));
    s_db->Exec(QStringLiteral("DROP VIEW LANGSAM"));
}

}  // namespace
