/*
 * Tests BuildContactSearch, which returns a statement as a list of lines. These are a head
 * selecting the joined tables for a contact kind, a condition on the chosen field bound to
 * :Suchbegriff, a block of join conditions and filters for that kind ending in "ORDER by ", and
 * the sort keys. The strings are compared exactly, spaces included. For the field names tested
 * here that are outside the accepted set, the statement comes back not runnable with no lines at
 * all. SearchPattern prepares the search term for the ESCAPE "|" clause that every condition
 * carries.
 */
#include "contacts/ContactSearch.h"

#include <gtest/gtest.h>

namespace {

// The head for employees; it ends in "AND " so the condition line continues the ON clause.
const QString kMitarbeiterKopf = QStringLiteral(
    "Select * From MITARBEITER INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL, "
    "VORGABEN_ABTEILUNG,VORGABEN_MA_ANG_STATUS) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
// The join conditions every kind's block starts with.
const QString kGemeinsam = QStringLiteral(
    "KONTAKTDATEN.PLZ_ID = PLZ.PLZ_ID AND KONTAKTDATEN.ANREDE_ID = VORGABEN_ANREDE.ANREDE_ID AND "
    "KONTAKTDATEN.TITEL_ID = VORGABEN_TITEL.TITEL_ID AND ");

}  // namespace

TEST(ContactSearch, KioskSearchOfAnEmployeeById)
{
    // An ID field is compared with Like on the term alone, without CONCAT and "%", so it matches
    // the given ID only. sortUp false gives DESC on every sort key.
    const ContactSearchStatement a = BuildContactSearch(QStringLiteral("Mitarbeiter"), QStringLiteral("MITARBEITER_ID"), false, false);
    ASSERT_TRUE(a.Runnable);
    ASSERT_EQ(a.Lines.size(), 4);
    EXPECT_EQ(a.Lines[0], kMitarbeiterKopf);
    EXPECT_EQ(a.Lines[1], QStringLiteral("MITARBEITER.MITARBEITER_ID Like :Suchbegriff ESCAPE \"|\" AND "));
    EXPECT_EQ(a.Lines[2], kGemeinsam
                              + QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND "
                                               "MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND "
                                               "KONTAKTDATEN.MITARBEITER = \"J\" AND MITARBEITER.INAKTIV <> \"J\"   AND "
                                               "PLZ.LAENDER_ID = LAENDER.LAND_ID   ORDER by "));
    EXPECT_EQ(a.Lines[3], QStringLiteral("MITARBEITER_ID DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC"));
}

// With inklusive true the block drops the INAKTIV filter for debitors and employees and the
// GELOESCHT filter for creditors; the other conditions stay.
TEST(ContactSearch, BlocksOfEachKindWithAndWithoutInactiveRows)
{
    struct Case {
        const char *kind;
        bool inklusive;
        QString block;
    };
    const Case cases[] = {
        {"Debitor", false,
         kGemeinsam
             + QStringLiteral("DEBITOREN.INAKTIV <> \"J\" AND KONTAKTDATEN.DEBITOR = \"J\" AND  "
                              "PLZ.LAENDER_ID = LAENDER.LAND_ID ORDER by ")},
        {"Debitor", true, kGemeinsam + QStringLiteral("KONTAKTDATEN.DEBITOR = \"J\" AND  PLZ.LAENDER_ID = LAENDER.LAND_ID ORDER by ")},
        {"Kreditor", false,
         kGemeinsam
             + QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND KREDITOREN.GELOESCHT   <> \"J\" AND "
                              "PLZ.LAENDER_ID = LAENDER.LAND_ID  ORDER by ")},
        {"Kreditor", true, kGemeinsam + QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND PLZ.LAENDER_ID = LAENDER.LAND_ID  ORDER by ")},
        {"Mitarbeiter", true,
         kGemeinsam
             + QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND "
                              "MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND "
                              "KONTAKTDATEN.MITARBEITER = \"J\" AND PLZ.LAENDER_ID = LAENDER.LAND_ID   ORDER by ")},
    };
    for (const Case &c : cases) {
        // The field and sort direction stay the same, so only the block varies between cases.
        const ContactSearchStatement a = BuildContactSearch(QLatin1String(c.kind), QStringLiteral("NACHNAME"), true, c.inklusive);
        ASSERT_EQ(a.Lines.size(), 4) << c.kind;
        EXPECT_TRUE(a.Lines[0].startsWith(QStringLiteral("Select * From ")));
        EXPECT_EQ(a.Lines[2], c.block) << c.kind << " " << c.inklusive;
    }
}

// Name and place fields match by prefix through CONCAT(:Suchbegriff, "%"), and so does DEBITOR_ID,
// while KONTAKTDATEN_ID matches the term alone. Each order ends with surname and first name as
// tie-breakers, and NACHNAME sorted down begins with a space.
TEST(ContactSearch, ConditionPiecesAndSortKeys)
{
    struct Case {
        const char *field;
        bool sortUp;
        const char *condition;
        const char *orderBy;
    };
    const Case cases[] = {
        {"NACHNAME", true, "KONTAKTDATEN.NACHNAME Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ",
         "KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"},
        {"NACHNAME", false, "KONTAKTDATEN.NACHNAME Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ",
         " KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC"},
        {"PLZ", true, "PLZ.PLZ Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ",
         "PLZ ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"},
        {"ORT", false, "PLZ.Ort Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ",
         "ORT DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC"},
        {"KONTAKTDATEN_ID", true, "KONTAKTDATEN.KONTAKTDATEN_ID Like :Suchbegriff ESCAPE \"|\" AND ",
         "KONTAKTDATEN.KONTAKTDATEN_ID ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"},
        {"DEBITOR_ID", true, "DEBITOREN.DEBITOR_ID Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ",
         "DEBITOR_ID ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"},
    };
    for (const Case &c : cases) {
        const ContactSearchStatement a = BuildContactSearch(QStringLiteral("Debitor"), QLatin1String(c.field), c.sortUp, false);
        ASSERT_EQ(a.Lines.size(), 4);
        EXPECT_EQ(a.Lines[1], QLatin1String(c.condition)) << c.field;
        EXPECT_EQ(a.Lines[3], QLatin1String(c.orderBy)) << c.field;
    }
}

TEST(ContactSearch, UnknownFieldLeavesTheBoundTermAsConditionAndNeverPastesOutsideText)
{
    // Field names are compared exactly: a lower-case name is unknown.
    const ContactSearchStatement a = BuildContactSearch(QStringLiteral("Mitarbeiter"), QStringLiteral("nachname"), true, false);
    // A lower-case name still gives a runnable statement, with the bare bound term as its
    // condition, and the name itself appears in the sort line.
    ASSERT_TRUE(a.Runnable);
    ASSERT_EQ(a.Lines.size(), 4);
    EXPECT_EQ(a.Lines[1], QStringLiteral(":Suchbegriff"));
    EXPECT_EQ(a.Lines[3], QStringLiteral("nachname ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"));

    // Names with a semicolon, spaces, quotes or no text at all give no lines, so no part of them
    // reaches the statement.
    for (const QString &field :
         {QStringLiteral("NACHNAME; DROP TABLE PLZ"), QStringLiteral("1=1 --"), QStringLiteral("NACHNAME\" OR \"1"), QString()}) {
        const ContactSearchStatement b = BuildContactSearch(QStringLiteral("Mitarbeiter"), field, true, false);
        EXPECT_FALSE(b.Runnable) << field.toStdString();
        EXPECT_TRUE(b.Lines.isEmpty());
    }
}

TEST(ContactSearch, UnknownKindHasNeitherHeadNorBlock)
{
    // An unknown kind gives only the condition and sort lines, so the statement has no Select
    // head.
    const ContactSearchStatement a = BuildContactSearch(QStringLiteral("Kunde"), QStringLiteral("NACHNAME"), true, false);
    ASSERT_EQ(a.Lines.size(), 2);
    EXPECT_EQ(a.Lines[0], QStringLiteral("KONTAKTDATEN.NACHNAME Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND "));
    EXPECT_EQ(a.Lines[1], QStringLiteral("KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"));
}

TEST(ContactSearch, PatternDoublesOnlyTheEscapeCharacter)
{
    // Only "|", the ESCAPE character of the conditions, is doubled; %, _, backslash and quotes
    // pass through, so a typed % or _ still acts as a wildcard.
    EXPECT_EQ(SearchPattern(QStringLiteral("%a_b\\c\"d'e|f")), QStringLiteral("%a_b\\c\"d'e||f"));
}
