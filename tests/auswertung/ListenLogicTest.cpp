// The lists that scale, without a database: the master-data list's filter read from a
// link (only known columns reach the order), a bulk change's action, Heute for one
// department, and the shared picture kept per department.

#include "auswertung/pages/HeuteFilter.h"
#include "auswertung/pages/RecentResult.h"
#include "auswertung/stammdaten/BulkChange.h"
#include "auswertung/stammdaten/PersonList.h"
#include "tests/support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

FormFields fieldsOf(const char *query)
{
    return FormFields::Parse(QByteArray(query));
}

}  // namespace

TEST(PersonListFilterTest, LinksAreReadAndWhatCannotBeUsedIsNamed)
{
    using Stand = PersonListFilter::Stand;
    using Choice = PersonListFilter::Choice;
    // The expected filter for each query. problems is the number of named problems, not their
    // text.
    const struct {
        const char *query;
        int abteilung;
        Stand stand;
        Choice foto, abwesend;
        const char *sort;
        bool down;
        int seite, nach, vor, problems;
    } cases[] = {
        {"", 0, Stand::Aktiv, Choice::Alle, Choice::Alle, "name", false, 1, 0, 0, 0},
        {"abteilung=7&stand=alle&foto=ja&abwesend=nein&sortierung=personalnummer&absteigend=1&seite=3&nach=412", 7, Stand::Alle, Choice::Ja,
         Choice::Nein, "personalnummer", true, 3, 412, 0, 0},
        {"stand=inaktiv&abteilung=alle&foto=alle", 0, Stand::Inaktiv, Choice::Alle, Choice::Alle, "name", false, 1, 0, 0, 0},
        // Links of the list before it paged.
        {"inaktive=1", 0, Stand::Alle, Choice::Alle, Choice::Alle, "name", false, 1, 0, 0, 0},
        // Nothing but a known column reaches the statement's order.
        {"sortierung=K.NACHNAME%3B%20DROP%20TABLE%20MITARBEITER", 0, Stand::Aktiv, Choice::Alle, Choice::Alle, "name", false, 1, 0, 0, 1},
        {"abteilung=x&stand=geloescht&foto=vielleicht&seite=-2&nach=abc", 0, Stand::Aktiv, Choice::Alle, Choice::Alle, "name", false, 1, 0,
         0, 5},
        // Both positions: the page after wins.
        {"nach=5&vor=9&seite=2", 0, Stand::Aktiv, Choice::Alle, Choice::Alle, "name", false, 2, 5, 0, 0},
    };
    // SCOPED_TRACE puts the query in every failure message from inside the loop.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        // The cases show the defaults: an empty query gives Aktiv, name ascending and page 1. An
        // unreadable value falls back to its default and adds one problem, five in the case with
        // five bad values. Old links with inaktive=1 read as Stand::Alle. Of nach and vor, only
        // nach is kept.
        const PersonListFilter f = PersonListFilter::FromFields(fieldsOf(c.query));
        EXPECT_EQ(f.abteilungId, c.abteilung);
        EXPECT_EQ(f.stand, c.stand);
        EXPECT_EQ(f.foto, c.foto);
        EXPECT_EQ(f.abwesend, c.abwesend);
        EXPECT_EQ(f.sortierung, QString::fromLatin1(c.sort));
        EXPECT_EQ(f.absteigend, c.down);
        EXPECT_EQ(f.seite, c.seite);
        EXPECT_EQ(f.nach, c.nach);
        EXPECT_EQ(f.vor, c.vor);
        // The problems are joined with | for the failure message.
        EXPECT_EQ(f.problems.size(), c.problems) << f.problems.join(QLatin1Char('|')).toStdString();
    }
}

TEST(PersonListFilterTest, TheLinkOfAFilterGivesTheSameFilterWithoutItsPage)
{
    const PersonListFilter f = PersonListFilter::FromFields(
        fieldsOf("suche=M%C3%BCller&abteilung=4&stand=alle&foto=nein&abwesend=ja&sortierung=abteilung&absteigend=1&seite=9&nach=3"));
    // Going through ToFields and back keeps every choice but the position. seite returns to 1 and
    // nach to 0.
    const PersonListFilter again = PersonListFilter::FromFields(f.ToFields());
    EXPECT_EQ(again.suche, QStringLiteral("Müller"));
    EXPECT_EQ(again.abteilungId, 4);
    EXPECT_EQ(again.stand, PersonListFilter::Stand::Alle);
    EXPECT_EQ(again.foto, PersonListFilter::Choice::Nein);
    EXPECT_EQ(again.abwesend, PersonListFilter::Choice::Ja);
    EXPECT_EQ(again.sortierung, QStringLiteral("abteilung"));
    EXPECT_TRUE(again.absteigend);
    EXPECT_EQ(again.seite, 1);
    EXPECT_EQ(again.nach, 0);
    // The filter alone (a bulk change of "alle Treffer") has no order.
    EXPECT_FALSE(f.FilterFields().Has(QStringLiteral("sortierung")));
    // FilterFields leaves out the order but keeps the department.
    EXPECT_EQ(PersonListFilter::FromFields(f.FilterFields()).abteilungId, 4);
}

TEST(BulkActionTest, WhatTheFormAsksForOrWhyItIsNoChange)
{
    // The kind is only checked for valid cases. For invalid ones that column is a placeholder.
    // Here ziel=1 is valid, while a missing or zero ziel, an end before the start, the art Kur,
    // and any unknown action are invalid.
    const struct {
        const char *query;
        bool valid;
        BulkAction::Kind kind;
    } cases[] = {
        {"aktion=abteilung&ziel=5", true, BulkAction::Kind::Abteilung},
        {"aktion=abteilung&ziel=1", true, BulkAction::Kind::Abteilung},
        {"aktion=abteilung", false, BulkAction::Kind::Abteilung},
        {"aktion=abteilung&ziel=0", false, BulkAction::Kind::Abteilung},
        {"aktion=abschalten", true, BulkAction::Kind::Abschalten},
        {"aktion=einschalten", true, BulkAction::Kind::Einschalten},
        {"aktion=abwesenheit&art=schulung&von=14.12.2026&bis=15.12.2026", true, BulkAction::Kind::Abwesenheit},
        {"aktion=abwesenheit&art=Schulung&von=15.12.2026&bis=14.12.2026", false, BulkAction::Kind::Abwesenheit},
        {"aktion=abwesenheit&art=Kur&von=14.12.2026&bis=14.12.2026", false, BulkAction::Kind::Abwesenheit},
        {"aktion=loeschen", false, BulkAction::Kind::Abteilung},
        {"", false, BulkAction::Kind::Abteilung},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        QStringList problems;
        const std::optional<BulkAction> action = BulkAction::FromFields(fieldsOf(c.query), problems);
        EXPECT_EQ(action.has_value(), c.valid);
        // A valid action comes with no problems, and an invalid one with at least one.
        EXPECT_EQ(problems.isEmpty(), c.valid) << problems.join(QLatin1Char('|')).toStdString();
        if (!action)
            continue;
        EXPECT_EQ(action->kind, c.kind);
        // The preview's confirmation carries the action as the same fields.
        FormFields again;
        // AddTo writes the action back as fields, and they must read back as the same kind,
        // department and absence.
        action->AddTo(again);
        QStringList none;
        const std::optional<BulkAction> read = BulkAction::FromFields(again, none);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->kind, action->kind);
        EXPECT_EQ(read->abteilungId, action->abteilungId);
        EXPECT_EQ(read->absence.Text(), action->absence.Text());
    }
}

TEST(HeuteFilterTest, OneDepartmentWithItsOwnCountsAndAllWhenItHasNobody)
{
    TodayOverview overview;
    DepartmentToday montage;
    montage.name = QStringLiteral("Montage");
    montage.passed = 3;
    montage.notTested = 2;
    DepartmentToday without;
    without.failedOnly = 1;
    without.absent = 4;
    overview.departments = {montage, without};
    overview.passed = 3;
    overview.failedOnly = 1;
    overview.notTested = 2;
    overview.absent = 4;

    bool found = false;
    const TodayOverview one = HeuteFilter::Only(overview, QStringLiteral("Montage"), found);
    EXPECT_TRUE(found);
    ASSERT_EQ(one.departments.size(), 1);
    // Here total is passed + failedOnly + notTested = 3 + 0 + 2 = 5, and absent is not part of it.
    EXPECT_EQ(one.total(), 5);
    EXPECT_EQ(one.absent, 0);
    const TodayOverview none = HeuteFilter::Only(overview, QStringLiteral("(ohne Abteilung)"), found);
    EXPECT_TRUE(found);
    // For the department without a name, total is 1 (failedOnly) while absent is 4.
    EXPECT_EQ(none.total(), 1);
    EXPECT_EQ(none.absent, 4);
    // An unknown department gives back the whole overview with found false.
    EXPECT_EQ(HeuteFilter::Only(overview, QStringLiteral("Lager"), found).departments.size(), 2);
    EXPECT_FALSE(found);
    // The form offers every department of the whole day and marks the chosen one.
    const QString form = HeuteFilter::Form(overview, QStringLiteral("Montage"));
    // The chosen department's option carries selected.
    EXPECT_TRUE(form.contains(QStringLiteral("<option value=\"Montage\" selected>")));
    EXPECT_TRUE(form.contains(QStringLiteral("(ohne Abteilung)")));
}

TEST(HeuteFilterTest, TheChoiceIsKeptPerUserAndTheRequestOverridesIt)
{
    // The third argument sets Secure, and the cookie does not carry the user name in plain text.
    const QByteArray cookie = HeuteFilter::Remember(QStringLiteral("koordinator"), QStringLiteral("Prüffeld & Labor"), true);
    EXPECT_TRUE(cookie.contains("HttpOnly"));
    EXPECT_TRUE(cookie.contains("Secure"));
    EXPECT_FALSE(cookie.contains("koordinator"));
    WebRequest request;
    // The cookie's name=value part is sent after another cookie, as a browser sends it.
    request.headers.append({"Cookie", "andere=1; " + cookie.left(cookie.indexOf(';'))});
    bool given = true;
    // A choice taken from the cookie reports given false.
    EXPECT_EQ(HeuteFilter::Chosen(request, FormFields(), QStringLiteral("koordinator"), given), QStringLiteral("Prüffeld & Labor"));
    EXPECT_FALSE(given);
    // Another user in the same browser has a choice of their own.
    EXPECT_EQ(HeuteFilter::Chosen(request, FormFields(), QStringLiteral("pruefer"), given), QString());
    // abteilung=alle in the request beats the cookie and gives an empty choice, with given true.
    EXPECT_EQ(HeuteFilter::Chosen(request, fieldsOf("abteilung=alle"), QStringLiteral("koordinator"), given), QString());
    EXPECT_TRUE(given);
    // An empty choice clears the cookie with Max-Age=0.
    EXPECT_TRUE(HeuteFilter::Remember(QStringLiteral("koordinator"), QString(), false).contains("Max-Age=0"));
}

TEST(RecentResultTest, EachDepartmentKeepsItsOwnPictureForTheMoment)
{
    // A picture is reused for 2000 ms per key. The keys differ only after the newline.
    RecentResult recent(2000);
    int made = 0;
    const auto make = [&] { return QStringLiteral("Bild %1").arg(++made); };
    EXPECT_EQ(recent.Get(QStringLiteral("tag\nMontage"), 0, make), QStringLiteral("Bild 1"));
    EXPECT_EQ(recent.Get(QStringLiteral("tag\n"), 10, make), QStringLiteral("Bild 2"));
    // Displays of two departments asking in turn do not make each other's picture again.
    EXPECT_EQ(recent.Get(QStringLiteral("tag\nMontage"), 20, make), QStringLiteral("Bild 1"));
    EXPECT_EQ(recent.Get(QStringLiteral("tag\n"), 30, make), QStringLiteral("Bild 2"));
    // 2001 ms after Bild 1 was made at 0, the window of 2000 has passed, so make runs again.
    EXPECT_EQ(recent.Get(QStringLiteral("tag\nMontage"), 2001, make), QStringLiteral("Bild 3"));
}
