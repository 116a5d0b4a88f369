/*
 * Tests TKontakt::Init and the measurement-date accessors without a database. Member-pointer
 * tables split the record's texts into those Init must empty and the supplier fields it must keep,
 * and list the boolean role flags separately. fillEverything sets every text to "alt <name>" and
 * every flag to true, so a test can see afterwards exactly which members Init changed. Unknown
 * kinds are checked against the full text and caption of the box the recording presenter caught.
 */
#include "contacts/uKontakt.h"
#include "tests/support/RecordingPresenter.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Text = QString TgsKontakt::*;
using Flag = bool TgsKontakt::*;

// Pairs the stringised member name with its pointer, so a failing expectation can print which
// field it was.
#define FIELD(name) std::pair<const char *, Text>(#name, &TgsKontakt::name)

// The texts that Init empties.
const std::vector<std::pair<const char *, Text>> kClearedTexts = {
    FIELD(Kontaktdaten_ID),
    FIELD(Geschlecht_ID),
    FIELD(Anrede_ID),
    FIELD(Anrede),
    FIELD(Titel_ID),
    FIELD(Firma),
    FIELD(Firma_Zusatz),
    FIELD(Vorname),
    FIELD(Nachname),
    FIELD(Strasse1),
    FIELD(Strasse2),
    FIELD(Postfach),
    FIELD(PLZ_ID),
    FIELD(PLZ),
    FIELD(Ort),
    FIELD(Land),
    FIELD(Tel_P),
    FIELD(Tel_G1),
    FIELD(Tel_G2),
    FIELD(Fax_P),
    FIELD(Fax_G),
    FIELD(Handy),
    FIELD(Email_P),
    FIELD(Email_G),
    FIELD(Internet),
    FIELD(Geburtstag),
    FIELD(Kontoinhaber1),
    FIELD(Konto1),
    FIELD(BLZ1),
    FIELD(Bank1),
    FIELD(Iban1),
    FIELD(Swift1),
    FIELD(Kontoinhaber2),
    FIELD(Konto2),
    FIELD(BLZ2),
    FIELD(Bank2),
    FIELD(Iban2),
    FIELD(Swift2),
    FIELD(Zivilstand_ID),
    FIELD(Zivilstand),
    FIELD(Mitarbeiter_ID),
    FIELD(Abteilung_ID),
    FIELD(Abteilung),
    FIELD(Personalnummer),
    FIELD(Loginname),
    FIELD(MA_ANG_Status_ID),
    FIELD(Passwort),
    FIELD(Gesperrt),
    FIELD(Benutzergruppe_ID),
    FIELD(Anmerkungen),
    FIELD(Debitor_ID),
    FIELD(Debitor_Shop_ID),
    FIELD(DebitorNr),
    FIELD(DebitorNr_WE),
    FIELD(DebitorNr_RE),
    FIELD(Debitor_seit),
    FIELD(Skonto_Tage),
    FIELD(Skonto_Prozent),
    FIELD(Zahlungsziel),
    FIELD(Kreditlimit),
    FIELD(Portofrei),
    FIELD(Rabatt_Prozent),
    FIELD(Mahnsperre),
    FIELD(Liefersperre),
    FIELD(Rechnungssperre),
    FIELD(Werbung_Brief),
    FIELD(Werbung_Email),
    FIELD(Kursprogramm),
    FIELD(Werbestufe),
    FIELD(Debitoren_Gruppe_ID),
};

// The supplier's texts, which Init leaves alone.
const std::vector<std::pair<const char *, Text>> kKeptTexts = {
    FIELD(Kreditor_ID), FIELD(Kreditor_Nr),   FIELD(Kunden_Nr),   FIELD(Kreditor_Art_PF),
    FIELD(MWST_Nr),     FIELD(Kreditor_seit), FIELD(UVP_Bindung),
};

// fillEverything sets all five to true, and Init must set each back to false.
const std::vector<Flag> kFlags = {&TgsKontakt::Mitarbeiter, &TgsKontakt::Debitor, &TgsKontakt::Kreditor, &TgsKontakt::Webkontakt,
                                  &TgsKontakt::Geloescht};

// The full expected box text, CRLF included. Only the three kinds it lists pass Init without a
// box, and the comparison is case-sensitive.
const QString kWrongKind = QStringLiteral(
    "Das Objekt TKontakt wurde fehlerhaft initialisiert.\r\nErlaubte Übergabeparameter sind: \r\n- Debitor\r\n"
    "- Kreditor\r\n- Mitarbeiter");

void fillEverything(TKontakt &k)
{
    for (const auto &[name, field] : kClearedTexts)
        k.*field = QStringLiteral("alt ") + QLatin1String(name);
    for (const auto &[name, field] : kKeptTexts)
        k.*field = QStringLiteral("alt ") + QLatin1String(name);
    for (Flag flag : kFlags)
        k.*flag = true;
    k._NeuerDatensatz = true;
    // Set through the setter because Init must keep this value, unlike the texts it clears.
    k.SetDatum_ESD_Messung(QStringLiteral("12.12.2026 07:00:00"));
}

class KontaktRecord : public ::testing::Test {
protected:
    void SetUp() override { Boxes().Clear(); }
};

}  // namespace

TEST_F(KontaktRecord, NewRecordAfterInitIsEmptyAndSilent)
{
    TKontakt k;
    k.Init(QStringLiteral("Mitarbeiter"));
    EXPECT_EQ(k._KontaktArt, QStringLiteral("Mitarbeiter"));
    EXPECT_FALSE(k._NeuerDatensatz);
    for (const auto &[name, field] : kClearedTexts)
        EXPECT_TRUE((k.*field).isEmpty()) << name;
    for (const auto &[name, field] : kKeptTexts)
        EXPECT_TRUE((k.*field).isEmpty()) << name;
    for (Flag flag : kFlags)
        EXPECT_FALSE(k.*flag);
    // Foto is an optional, and a fresh record holds no picture at all rather than an empty one.
    EXPECT_FALSE(k.Foto.has_value());
    EXPECT_TRUE(k.GetDatum_ESD_Messung().isEmpty());
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(KontaktRecord, InitAgainClearsAllButSupplierFieldsAndMeasurementDate)
{
    // All three accepted kinds must clear and keep exactly the same members.
    for (const QString &kind : {QStringLiteral("Debitor"), QStringLiteral("Kreditor"), QStringLiteral("Mitarbeiter")}) {
        TKontakt k;
        fillEverything(k);
        k.Init(kind);
        EXPECT_FALSE(k._NeuerDatensatz);
        for (const auto &[name, field] : kClearedTexts)
            EXPECT_TRUE((k.*field).isEmpty()) << name;
        for (const auto &[name, field] : kKeptTexts)
            EXPECT_EQ(k.*field, QStringLiteral("alt ") + QLatin1String(name));
        for (Flag flag : kFlags)
            EXPECT_FALSE(k.*flag);
        EXPECT_EQ(k.GetDatum_ESD_Messung(), QStringLiteral("12.12.2026 07:00:00"));
    }
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(KontaktRecord, UnknownKindIsReportedAndKeptAsGiven)
{
    // Lower case, all caps, empty and unknown kinds are each rejected with one box. Init still
    // stores the kind exactly as given.
    for (const QString &kind : {QStringLiteral("debitor"), QString(), QStringLiteral("Kunde"), QStringLiteral("MITARBEITER")}) {
        Boxes().Clear();
        TKontakt k;
        k.Init(kind);
        EXPECT_EQ(k._KontaktArt, kind);
        ASSERT_EQ(Boxes().boxes.size(), 1u) << kind.toStdString();
        EXPECT_EQ(Boxes().boxes[0].text, kWrongKind);
        EXPECT_EQ(Boxes().boxes[0].caption, QStringLiteral("Teststation Personenerdung"));
    }
}

TEST_F(KontaktRecord, MeasurementDateIsStoredAsGiven)
{
    TKontakt k;
    // The date is stored as text without checks, so even a non-date or a null QString reads back
    // unchanged.
    for (const QString &text : {QStringLiteral("13.12.2026 07:08:09"), QStringLiteral("kein Datum"), QString()}) {
        k.SetDatum_ESD_Messung(text);
        EXPECT_EQ(k.GetDatum_ESD_Messung(), text);
    }
}
