/*
 * Checks the search statement that BaueKontaktSuche builds for a contact kind, a field, a sort
 * direction and whether inactive rows are wanted, and the pattern escaping done by SuchMuster. For
 * a known kind the statement has four lines: the select head, the condition on the field, the
 * kind's fixed join and filter block, and the sort keys. An unknown kind drops the head and the
 * block. A field name that is not a plain identifier gives no lines and a statement marked as not
 * executable. Every comparison is exact, so spacing inside the expected text matters.
 */
#include "contacts/KontaktSuchanweisung.h"

#include <gtest/gtest.h>

namespace {

// Expected head line for the employee kind. It joins the role table to the master data and to each
// lookup table, and ends in "AND " so the condition line can follow.
const QString kMitarbeiterKopf = QStringLiteral(
    "Select * From MITARBEITER INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL, "
    "VORGABEN_ABTEILUNG,VORGABEN_MA_ANG_STATUS) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
// Join conditions that open the block of every kind. Each case appends its kind's own joins,
// filters and the trailing "ORDER by ", which the sort line completes.
const QString kGemeinsam = QStringLiteral(
    "KONTAKTDATEN.PLZ_ID = PLZ.PLZ_ID AND KONTAKTDATEN.ANREDE_ID = VORGABEN_ANREDE.ANREDE_ID AND "
    "KONTAKTDATEN.TITEL_ID = VORGABEN_TITEL.TITEL_ID AND ");

}  // namespace

// An ID field is compared with Like but without the appended "%", so only the exact key matches.
// Passing false for the direction gives DESC on the field and on both name tie-breakers.
TEST(KontaktSuchanweisung, KioskSearchOfAnEmployeeById)
{
    const TKontaktSuchanweisung a =
        BaueKontaktSuche(QStringLiteral("Mitarbeiter"), QStringLiteral("MITARBEITER_ID"), false, false);
    // Passing false as the last argument is the ordinary search, so the block below carries the
    // INAKTIV filter.
    ASSERT_TRUE(a.Ausfuehrbar);
    ASSERT_EQ(a.Zeilen.size(), 4);
    EXPECT_EQ(a.Zeilen[0], kMitarbeiterKopf);
    EXPECT_EQ(a.Zeilen[1], QStringLiteral("MITARBEITER.MITARBEITER_ID Like :Suchbegriff ESCAPE \"|\" AND "));
    EXPECT_EQ(a.Zeilen[2], kGemeinsam
                               + QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND "
                                                "MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND "
                                                "KONTAKTDATEN.MITARBEITER = \"J\" AND MITARBEITER.INAKTIV <> \"J\"   AND "
                                                "PLZ.LAENDER_ID = LAENDER.LAND_ID   ORDER by "));
    EXPECT_EQ(a.Zeilen[3], QStringLiteral("MITARBEITER_ID DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC"));
}

// With inactive rows requested, the kind's inactive or deleted filter leaves the block, but its
// role flag test stays. The supplier kind filters on GELOESCHT rather than INAKTIV.
TEST(KontaktSuchanweisung, BlocksOfEachKindWithAndWithoutInactiveRows)
{
    struct Case {
        const char *kind;
        bool inklusive;
        QString block;
    };
    const Case cases[] = {
        {"Debitor", false,
         kGemeinsam + QStringLiteral("DEBITOREN.INAKTIV <> \"J\" AND KONTAKTDATEN.DEBITOR = \"J\" AND  "
                                     "PLZ.LAENDER_ID = LAENDER.LAND_ID ORDER by ")},
        {"Debitor", true, kGemeinsam + QStringLiteral("KONTAKTDATEN.DEBITOR = \"J\" AND  PLZ.LAENDER_ID = LAENDER.LAND_ID ORDER by ")},
        {"Kreditor", false,
         kGemeinsam + QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND KREDITOREN.GELOESCHT   <> \"J\" AND "
                                     "PLZ.LAENDER_ID = LAENDER.LAND_ID  ORDER by ")},
        {"Kreditor", true,
         kGemeinsam + QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND PLZ.LAENDER_ID = LAENDER.LAND_ID  ORDER by ")},
        {"Mitarbeiter", true,
         kGemeinsam + QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND "
                                     "MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND "
                                     "KONTAKTDATEN.MITARBEITER = \"J\" AND PLZ.LAENDER_ID = LAENDER.LAND_ID   ORDER by ")},
    };
    for (const Case &c : cases) {
        // Only the block line varies with the kind and the flag, so only it is compared. The head
        // is checked just for its opening.
        const TKontaktSuchanweisung a = BaueKontaktSuche(QLatin1String(c.kind), QStringLiteral("NACHNAME"), true, c.inklusive);
        ASSERT_EQ(a.Zeilen.size(), 4) << c.kind;
        EXPECT_TRUE(a.Zeilen[0].startsWith(QStringLiteral("Select * From ")));
        EXPECT_EQ(a.Zeilen[2], c.block) << c.kind << " " << c.inklusive;
    }
}

// Maps each searchable field to its table column, and shows that every non-ID field is matched as
// a prefix through CONCAT with "%". ESCAPE "|" matches the character that SuchMuster doubles. When
// the field is NACHNAME the name keys are not repeated in the sort. Other fields sort first on
// themselves and then by last and first name.
TEST(KontaktSuchanweisung, ConditionPiecesAndSortKeys)
{
    struct Case {
        const char *feld;
        bool sortUp;
        const char *bedingung;
        const char *sortierung;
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
        const TKontaktSuchanweisung a = BaueKontaktSuche(QStringLiteral("Debitor"), QLatin1String(c.feld), c.sortUp, false);
        ASSERT_EQ(a.Zeilen.size(), 4);
        EXPECT_EQ(a.Zeilen[1], QLatin1String(c.bedingung)) << c.feld;
        EXPECT_EQ(a.Zeilen[3], QLatin1String(c.sortierung)) << c.feld;
    }
}

// An identifier that is not recognised still gives an executable statement: the bound term stands
// alone as the condition, and the name is used only as the first sort key.
TEST(KontaktSuchanweisung, UnknownFieldLeavesTheBoundTermAsConditionAndNeverPastesOutsideText)
{
    // Field names are compared exactly: a lower-case name is unknown.
    const TKontaktSuchanweisung a =
        BaueKontaktSuche(QStringLiteral("Mitarbeiter"), QStringLiteral("nachname"), true, false);
    ASSERT_TRUE(a.Ausfuehrbar);
    ASSERT_EQ(a.Zeilen.size(), 4);
    EXPECT_EQ(a.Zeilen[1], QStringLiteral(":Suchbegriff"));
    EXPECT_EQ(a.Zeilen[3], QStringLiteral("nachname ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"));

    // Names containing a semicolon, spaces, quotes or "=", and the empty name, each give a
    // non-executable statement with no lines at all.
    for (const QString &feld : {QStringLiteral("NACHNAME; DROP TABLE PLZ"), QStringLiteral("1=1 --"),
                               QStringLiteral("NACHNAME\" OR \"1"), QString()}) {
        const TKontaktSuchanweisung b = BaueKontaktSuche(QStringLiteral("Mitarbeiter"), feld, true, false);
        EXPECT_FALSE(b.Ausfuehrbar) << feld.toStdString();
        EXPECT_TRUE(b.Zeilen.isEmpty());
    }
}

// For an unknown kind only the condition line and the sort line are produced, so the list has two
// entries and no head.
TEST(KontaktSuchanweisung, UnknownKindHasNeitherHeadNorBlock)
{
    const TKontaktSuchanweisung a = BaueKontaktSuche(QStringLiteral("Kunde"), QStringLiteral("NACHNAME"), true, false);
    ASSERT_EQ(a.Zeilen.size(), 2);
    EXPECT_EQ(a.Zeilen[0], QStringLiteral("KONTAKTDATEN.NACHNAME Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND "));
    EXPECT_EQ(a.Zeilen[1], QStringLiteral("KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"));
}

// Only "|" is doubled, because it is the ESCAPE character: "e|f" becomes "e||f". "%", "_", the
// backslash and both quote marks stay unchanged, so wildcards keep their Like meaning.
TEST(KontaktSuchanweisung, PatternDoublesOnlyTheEscapeCharacter)
{
    EXPECT_EQ(SuchMuster(QStringLiteral("%a_b\\c\"d'e|f")), QStringLiteral("%a_b\\c\"d'e||f"));
}
