/*
 * Builds the contact search statement as an ordered list of lines made from fixed text pieces,
 * always leaving the search term to the parameter. BaueKontaktSuche looks the field up among
 * fifteen known search fields. It lets an unlisted name through only if it is shaped like a column
 * name, and otherwise marks the statement as not runnable. For the three known kinds it stacks
 * head, condition, join-and-filter block, and sort keys, each piece ending where the next
 * continues. SuchMuster prepares the term's value for binding.
 */
#include "contacts/KontaktSuchanweisung.h"

#include <QRegularExpression>
#include <array>

// Conditions for listed fields write ":Suchbegriff" into their text directly, and only the
// unlisted-field condition uses this constant, so renaming the parameter means changing both.
const QString kSuchbegriffParameter = QStringLiteral("Suchbegriff");

namespace {

const QString kDebitor = QStringLiteral("Debitor");
const QString kKreditor = QStringLiteral("Kreditor");
const QString kMitarbeiter = QStringLiteral("Mitarbeiter");

// Genau compares the whole value. Anfang appends "%" on the server, so the term matches the start
// of the column.
enum class Vergleich { Genau, Anfang };

struct Suchfeld {
    const char *name;
    const char *spalte;
    Vergleich vergleich;
};

// Ids match exactly (employee 42 never finds 420); every other field as a prefix.
constexpr std::array<Suchfeld, 15> kSuchfelder{{
    {"MITARBEITER_ID", "MITARBEITER.MITARBEITER_ID", Vergleich::Genau},
    {"PERSONALNUMMER", "MITARBEITER.PERSONALNUMMER", Vergleich::Anfang},
    {"LOGINNAME", "MITARBEITER.LOGINNAME", Vergleich::Anfang},
    {"KONTAKTDATEN_ID", "KONTAKTDATEN.KONTAKTDATEN_ID", Vergleich::Genau},
    {"DEBITOR_ID", "DEBITOREN.DEBITOR_ID", Vergleich::Anfang},
    {"DEBITORNR", "DEBITOREN.DEBITORNR", Vergleich::Anfang},
    {"KREDITOR_ID", "KREDITOREN.KREDITOR_ID", Vergleich::Anfang},
    {"KREDITOR_NR", "KREDITOREN.KREDITOR_NR", Vergleich::Anfang},
    {"FIRMA", "KONTAKTDATEN.FIRMA", Vergleich::Anfang},
    {"NACHNAME", "KONTAKTDATEN.NACHNAME", Vergleich::Anfang},
    {"VORNAME", "KONTAKTDATEN.VORNAME", Vergleich::Anfang},
    {"STRASSE1", "KONTAKTDATEN.STRASSE1", Vergleich::Anfang},
    {"STRASSE2", "KONTAKTDATEN.STRASSE2", Vergleich::Anfang},
    {"PLZ", "PLZ.PLZ", Vergleich::Anfang},
    {"ORT", "PLZ.Ort", Vergleich::Anfang},
}};

// A linear, case-sensitive lookup: "nachname" in lower case finds nothing here and then goes
// through the column-name check instead.
const Suchfeld *findeSuchfeld(const QString &dbIndexfeld)
{
    for (const Suchfeld &feld : kSuchfelder) {
        if (dbIndexfeld == QLatin1String(feld.name))
            return &feld;
    }
    return nullptr;
}

// Example: KONTAKTDATEN_ID gives 'KONTAKTDATEN.KONTAKTDATEN_ID Like :Suchbegriff ESCAPE "|" AND ',
// so a bound 42 matches only 42. FIRMA bound to "Me" matches every company beginning with Me.
QString bedingung(const Suchfeld *feld)
{
    // An unknown field leaves the bare term as the condition; bound, it can only make
    // the statement invalid, never change it.
    if (!feld)
        return QLatin1Char(':') + kSuchbegriffParameter;
    const QString spalte = QLatin1String(feld->spalte);
    if (feld->vergleich == Vergleich::Genau)
        return spalte + QStringLiteral(" Like :Suchbegriff ESCAPE \"|\" AND ");
    return spalte + QStringLiteral(" Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ");
}

// Each head ends in "AND " so the condition line continues the ON clause. The employee head also
// joins VORGABEN_ABTEILUNG and VORGABEN_MA_ANG_STATUS, which only the employee block links up.
QString kopf(const QString &kontaktArt)
{
    if (kontaktArt == kDebitor)
        return QStringLiteral(
            "Select * From DEBITOREN INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL) "
            "ON DEBITOREN.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
    if (kontaktArt == kMitarbeiter)
        return QStringLiteral(
            "Select * From MITARBEITER INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL, "
            "VORGABEN_ABTEILUNG,VORGABEN_MA_ANG_STATUS) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID "
            "AND ");
    if (kontaktArt == kKreditor)
        return QStringLiteral(
            "Select * From KREDITOREN INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL) "
            "ON KREDITOREN.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
    return QString();
}

QString block(const QString &kontaktArt, bool inklusiveGeloeschte)
{
    // With inklusiveGeloeschte false, debtors and employees lose rows whose INAKTIV is "J", and
    // suppliers lose rows whose GELOESCHT is "J"; true adds no such filter. Every branch ends with
    // the country join, and "ORDER by " is appended for the sort line.
    const bool ohneGeloeschte = !inklusiveGeloeschte;
    QString text = QStringLiteral("KONTAKTDATEN.PLZ_ID = PLZ.PLZ_ID AND "
                                  "KONTAKTDATEN.ANREDE_ID = VORGABEN_ANREDE.ANREDE_ID AND "
                                  "KONTAKTDATEN.TITEL_ID = VORGABEN_TITEL.TITEL_ID AND ");
    if (kontaktArt == kDebitor) {
        if (ohneGeloeschte)
            text += QStringLiteral("DEBITOREN.INAKTIV <> \"J\" AND ");
        text += QStringLiteral("KONTAKTDATEN.DEBITOR = \"J\" AND  ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID ");
    } else if (kontaktArt == kKreditor) {
        text += QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND ");
        // Suppliers are hidden by GELOESCHT, not by INAKTIV.
        if (ohneGeloeschte)
            text += QStringLiteral("KREDITOREN.GELOESCHT   <> \"J\" AND ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID  ");
    } else {
        text += QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND ");
        text += QStringLiteral("MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND ");
        text += QStringLiteral("KONTAKTDATEN.MITARBEITER = \"J\" AND ");
        if (ohneGeloeschte)
            text += QStringLiteral("MITARBEITER.INAKTIV <> \"J\"   AND ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID   ");
    }
    return text + QStringLiteral("ORDER by ");
}

QString sortierung(const QString &dbIndexfeld, bool sortUp)
{
    // Example: descending on ORT gives "ORT DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME
    // DESC". Descending on NACHNAME drops the repeated surname key and gives "
    // KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC".
    const bool nachname = dbIndexfeld == QLatin1String("NACHNAME");
    // The role table has a KONTAKTDATEN_ID of its own; unqualified, the server rejects
    // the sort key as ambiguous and the search could never find anything.
    const QString feld = dbIndexfeld == QLatin1String("KONTAKTDATEN_ID") ? QStringLiteral("KONTAKTDATEN.") + dbIndexfeld
                                                                          : dbIndexfeld;
    if (sortUp) {
        if (nachname)
            return QStringLiteral("KONTAKTDATEN.") + feld + QStringLiteral(" ASC, KONTAKTDATEN.VORNAME ASC");
        return feld + QStringLiteral(" ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC");
    }
    if (nachname)
        return QStringLiteral(" KONTAKTDATEN.") + feld + QStringLiteral(" DESC, KONTAKTDATEN.VORNAME DESC");
    return feld + QStringLiteral(" DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC");
}

// A column name, optionally with its table: nothing in it can change the statement.
bool istSpaltenname(const QString &text)
{
    // Matches one identifier or table.identifier, such as "PLZ.Ort"; anything with a space, quote,
    // semicolon or a third part fails. It is compiled once, on first use.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return name.match(text).hasMatch();
}

}  // namespace

TKontaktSuchanweisung BaueKontaktSuche(const QString &kontaktArt, const QString &dbIndexfeld, bool sortUp,
                                       bool inklusiveGeloeschte)
{
    TKontaktSuchanweisung anweisung;
    const Suchfeld *feld = findeSuchfeld(dbIndexfeld);
    // This check alone keeps an unlisted name out. When it fails, Zeilen stays empty and nothing
    // else is built.
    if (!feld && !istSpaltenname(dbIndexfeld)) {
        anweisung.Ausfuehrbar = false;
        return anweisung;
    }
    const bool bekannteArt = kontaktArt == kDebitor || kontaktArt == kKreditor || kontaktArt == kMitarbeiter;
    if (bekannteArt)
        anweisung.Zeilen << kopf(kontaktArt);
    anweisung.Zeilen << bedingung(feld);
    if (bekannteArt)
        anweisung.Zeilen << block(kontaktArt, inklusiveGeloeschte);
    // The sort line takes dbIndexfeld itself, not the looked-up column, so listed and unlisted
    // names alike sort by their bare name.
    anweisung.Zeilen << sortierung(dbIndexfeld, sortUp);
    return anweisung;
}

QString SuchMuster(const QString &suchbegriff)
{
    QString muster = suchbegriff;
    // Example: "X|Y_" becomes "X||Y_", which matches a literal bar while "_" remains a
    // one-character wildcard.
    return muster.replace(QLatin1Char('|'), QLatin1String("||"));
}
