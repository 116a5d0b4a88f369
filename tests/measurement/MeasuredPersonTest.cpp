// Who a measurement is of: the last load's row, the server's answer, and the records that
// nothing may be stored under. Plain logic, no window and no server.

#include "measurement/logic/MeasuredPerson.h"

#include <gtest/gtest.h>

namespace {

// Builds Vera's row with the given id and login; matches goes into ContactMatches, and one case
// raises it to 2 so that the server finds her contact twice.
EmployeeRow Row(int id, const QString &login, const QString &nachname = QStringLiteral("Horn"), int matches = 1)
{
    EmployeeRow row;
    row.Id = id;
    row.Nachname = nachname;
    row.Vorname = QStringLiteral("Vera");
    row.Loginname = login;
    row.ContactMatches = matches;
    return row;
}

using Answer = TMeasuredPerson::Answer;

struct Case {
    const char *what;
    // nullopt means the person was not in the last load, so after Begin the measurement waits for
    // the server's answer.
    std::optional<EmployeeRow> lastLoad;
    bool answered;
    std::optional<EmployeeRow> server;
    Answer answer;
    // Empty only where Answered is expected to report no problem.
    QString problem;   // empty: none
    QString nachname;  // of the person measured afterwards; empty: nobody
};

}  // namespace

TEST(MeasuredPerson, TheServersAnswerConfirmsNamesOrFindsARecordNothingMayBeStoredUnder)
{
    // The first text is expected when nobody was listed and the server did not answer; the second
    // when the server answered with no row or with two contacts.
    const QString away = QStringLiteral("Die Datenbank ist nicht erreichbar, der Eintrag 7 kann nicht geladen werden.");
    const QString notOnce = QStringLiteral("Der Eintrag 7 wurde in der Datenbank nicht eindeutig gefunden.");
    const Case cases[] = {
        {"listed, the server has fresher names", Row(7, "vhorn"), true, Row(7, "vhorn", "Horn-Berg"), Answer::Refreshed, {}, "Horn-Berg"},
        {"listed, the server is away: measured all the same", Row(7, "vhorn"), false, std::nullopt, Answer::Unchanged, {}, "Horn"},
        {"not listed, the server names them", std::nullopt, true, Row(7, "vhorn"), Answer::ShownAnew, {}, "Horn"},
        {"not listed, the server is away", std::nullopt, false, std::nullopt, Answer::Problem, away, {}},
        {"the server finds no row", Row(7, "vhorn"), true, std::nullopt, Answer::Problem, notOnce, "Horn"},
        {"the server finds two contacts", Row(7, "vhorn"), true, Row(7, "vhorn", "Horn", 2), Answer::Problem, notOnce, "Horn"},
        {"the server has no login name", Row(7, "vhorn"), true, Row(7, ""), Answer::Problem,
         QStringLiteral("Für Vera Horn ist kein Anmeldename eingetragen."), "Horn"},
        {"listed as an employee, a guest by now", Row(7, "vhorn"), true, Row(7, "Gast2", "Gast"), Answer::ShownAnew, {}, "Gast"},
        {"a guest stays a guest: the typed name stays",
         Row(7, "Gast2", "Gast"),
         true,
         Row(7, "Gast2", "Gast"),
         Answer::Unchanged,
         {},
         "Gast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TMeasuredPerson person;
        // Every case uses id 7, matching every row the cases give, so only lastLoad, answered and
        // server vary.
        const quint64 serial = person.Begin(7, c.lastLoad);
        EXPECT_EQ(person.Waiting(), !c.lastLoad);
        EXPECT_EQ(person.Answered(serial, c.answered, c.server), c.answer);
        EXPECT_EQ(person.Problem(), c.problem);
        // A problem does not drop a row the last load gave: those cases still expect Horn, and
        // only an unlisted person with a silent server leaves nobody.
        EXPECT_EQ(person.Person() ? person.Person()->Nachname : QString(), c.nachname);
    }
}

TEST(MeasuredPerson, AnAnswerForAnEarlierMeasurementOrAfterAProblemChangesNothing)
{
    TMeasuredPerson person;
    const quint64 earlier = person.Begin(7, Row(7, "vhorn"));
    // The second Begin makes its own serial the current one, so the first serial is now stale.
    const quint64 now = person.Begin(8, std::nullopt);
    EXPECT_EQ(person.Answered(earlier, true, Row(7, "vhorn")), Answer::Ignored);
    EXPECT_TRUE(person.Waiting()) << "somebody else's answer names nobody";
    EXPECT_FALSE(person.Person());

    // A silent server for an unlisted person gives the problem that the late answer below then
    // cannot clear.
    EXPECT_EQ(person.Answered(now, false, std::nullopt), Answer::Problem);
    EXPECT_EQ(person.Answered(now, true, Row(8, "wberg")), Answer::Ignored) << "a late answer never clears a problem";
    EXPECT_FALSE(person.Problem().isEmpty());
    EXPECT_FALSE(person.Person());
}

TEST(MeasuredPerson, ARowOfTheLastLoadThatNothingMayBeStoredUnderIsAProblemFromTheStart)
{
    TMeasuredPerson person;
    // An empty login in the last load's row is reported by Begin itself, before any answer.
    const quint64 serial = person.Begin(7, Row(7, ""));
    EXPECT_EQ(person.Problem(), QStringLiteral("Für Vera Horn ist kein Anmeldename eingetragen."));
    // With a problem already set, even a good answer for the same serial is ignored.
    EXPECT_EQ(person.Answered(serial, true, Row(7, "vhorn")), Answer::Ignored);
    person.Begin(9, Row(9, "vhorn"));
    EXPECT_TRUE(person.Problem().isEmpty()) << "the next measurement starts clean";
    // End leaves nobody to store the measurement under.
    person.End();
    EXPECT_FALSE(person.Person());
}

TEST(MeasuredPerson, AGuestIsARecordWhoseLoginBeginsWithGastInThatCase)
{
    // The check is case-sensitive and anchored at the start: Gast1 counts, but gast1, GAST and
    // XGast do not, and neither does an empty login.
    const std::pair<const char *, bool> cases[] = {{"Gast", true},  {"Gast1", true},  {"gast1", false},
                                                   {"GAST", false}, {"XGast", false}, {"", false}};
    for (const auto &[login, guest] : cases)
        EXPECT_EQ(TMeasuredPerson::IsGuestLogin(QString::fromLatin1(login)), guest) << login;
}
