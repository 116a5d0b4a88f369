/*
 * Assembles the contact search statement as a list of text lines made only from fixed pieces.
 * BuildContactSearch first looks the requested field up in a table of fifteen search fields. A
 * name not in that table is accepted only if it has the shape of a column name, and it is then
 * used just in the sort key. For a known kind the lines are head, condition, join-and-filter
 * block, and sort keys, each piece ending where the next one continues. The term itself travels
 * separately in the parameter, escaped by SearchPattern.
 */
#include "contacts/ContactSearch.h"

#include <QRegularExpression>
#include <array>

// The condition text for the fifteen listed fields spells ":Suchbegriff" literally, and only the
// unlisted-field case uses this constant, so both must change together.
const QString kSearchTermParameter = QStringLiteral("Suchbegriff");

namespace {

const QString kDebitor = QStringLiteral("Debitor");
const QString kKreditor = QStringLiteral("Kreditor");
const QString kMitarbeiter = QStringLiteral("Mitarbeiter");

enum class Comparison { Exact, Prefix };

// name is matched case-sensitively against the caller's field name. column is the table-qualified
// column used in the condition only; the sort key uses the bare name.
struct SearchField {
    const char *name;
    const char *column;
    Comparison comparison;
};

// Ids match exactly (employee 42 never finds 420); every other field as a prefix.
constexpr std::array<SearchField, 15> kSearchFields{{
    {"MITARBEITER_ID", "MITARBEITER.MITARBEITER_ID", Comparison::Exact},
    {"PERSONALNUMMER", "MITARBEITER.PERSONALNUMMER", Comparison::Prefix},
    {"LOGINNAME", "MITARBEITER.LOGINNAME", Comparison::Prefix},
    {"KONTAKTDATEN_ID", "KONTAKTDATEN.KONTAKTDATEN_ID", Comparison::Exact},
    {"DEBITOR_ID", "DEBITOREN.DEBITOR_ID", Comparison::Prefix},
    {"DEBITORNR", "DEBITOREN.DEBITORNR", Comparison::Prefix},
    {"KREDITOR_ID", "KREDITOREN.KREDITOR_ID", Comparison::Prefix},
    {"KREDITOR_NR", "KREDITOREN.KREDITOR_NR", Comparison::Prefix},
    {"FIRMA", "KONTAKTDATEN.FIRMA", Comparison::Prefix},
    {"NACHNAME", "KONTAKTDATEN.NACHNAME", Comparison::Prefix},
    {"VORNAME", "KONTAKTDATEN.VORNAME", Comparison::Prefix},
    {"STRASSE1", "KONTAKTDATEN.STRASSE1", Comparison::Prefix},
    {"STRASSE2", "KONTAKTDATEN.STRASSE2", Comparison::Prefix},
    {"PLZ", "PLZ.PLZ", Comparison::Prefix},
    {"ORT", "PLZ.Ort", Comparison::Prefix},
}};

const SearchField *findSearchField(const QString &dbIndexfeld)
{
    for (const SearchField &field : kSearchFields) {
        if (dbIndexfeld == QLatin1String(field.name))
            return &field;
    }
    return nullptr;
}

// Example: PLZ gives 'PLZ.PLZ Like CONCAT(:Suchbegriff, "%") ESCAPE "|" AND ', so a bound 80 finds
// every postcode starting with 80. MITARBEITER_ID gives the plain Like with no wildcard appended.
// The trailing AND joins the condition to the block that follows.
QString condition(const SearchField *field)
{
    // An unknown field leaves the bare term as the condition; bound, it can only make
    // the statement invalid, never change it.
    if (!field)
        return QLatin1Char(':') + kSearchTermParameter;
    const QString column = QLatin1String(field->column);
    if (field->comparison == Comparison::Exact)
        return column + QStringLiteral(" Like :Suchbegriff ESCAPE \"|\" AND ");
    return column + QStringLiteral(" Like CONCAT(:Suchbegriff, \"%\") ESCAPE \"|\" AND ");
}

// Each head ends in "AND " so the condition line extends the ON clause. The employee head also
// joins VORGABEN_ABTEILUNG and VORGABEN_MA_ANG_STATUS, which only the employee block links up.
QString head(const QString &contactKind)
{
    if (contactKind == kDebitor)
        return QStringLiteral(
            "Select * From DEBITOREN INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL) "
            "ON DEBITOREN.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
    if (contactKind == kMitarbeiter)
        return QStringLiteral(
            "Select * From MITARBEITER INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL, "
            "VORGABEN_ABTEILUNG,VORGABEN_MA_ANG_STATUS) ON MITARBEITER.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID "
            "AND ");
    if (contactKind == kKreditor)
        return QStringLiteral(
            "Select * From KREDITOREN INNER JOIN (KONTAKTDATEN, PLZ, LAENDER, VORGABEN_ANREDE, VORGABEN_TITEL) "
            "ON KREDITOREN.KONTAKTDATEN_ID = KONTAKTDATEN.KONTAKTDATEN_ID AND ");
    return QString();
}

// The three lookups shared by all kinds come first, then the kind's role flag, the optional hiding
// filter and the country join, which is the last ON condition before "ORDER by ". Any kind other
// than debtor or supplier gets the employee text, but BuildContactSearch calls this only for the
// three known kinds.
QString block(const QString &contactKind, bool includeInactive)
{
    const bool withoutInactive = !includeInactive;
    QString text = QStringLiteral(
        "KONTAKTDATEN.PLZ_ID = PLZ.PLZ_ID AND "
        "KONTAKTDATEN.ANREDE_ID = VORGABEN_ANREDE.ANREDE_ID AND "
        "KONTAKTDATEN.TITEL_ID = VORGABEN_TITEL.TITEL_ID AND ");
    if (contactKind == kDebitor) {
        if (withoutInactive)
            text += QStringLiteral("DEBITOREN.INAKTIV <> \"J\" AND ");
        text += QStringLiteral("KONTAKTDATEN.DEBITOR = \"J\" AND  ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID ");
    } else if (contactKind == kKreditor) {
        text += QStringLiteral("KONTAKTDATEN.KREDITOR   = \"J\" AND ");
        // Suppliers are hidden by GELOESCHT, not by INAKTIV.
        if (withoutInactive)
            text += QStringLiteral("KREDITOREN.GELOESCHT   <> \"J\" AND ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID  ");
    } else {
        text += QStringLiteral("MITARBEITER.ABTEILUNG_ID = VORGABEN_ABTEILUNG.ABTEILUNG_ID AND ");
        text += QStringLiteral("MITARBEITER.MA_ANG_STATUS_ID = VORGABEN_MA_ANG_STATUS.MA_ANG_STATUS_ID AND ");
        text += QStringLiteral("KONTAKTDATEN.MITARBEITER = \"J\" AND ");
        if (withoutInactive)
            text += QStringLiteral("MITARBEITER.INAKTIV <> \"J\"   AND ");
        text += QStringLiteral("PLZ.LAENDER_ID = LAENDER.LAND_ID   ");
    }
    return text + QStringLiteral("ORDER by ");
}

QString orderBy(const QString &dbIndexfeld, bool sortUp)
{
    // Example: NACHNAME ascending gives "KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC",
    // without the surname key twice. PLZ ascending gives "PLZ ASC, KONTAKTDATEN.NACHNAME ASC,
    // KONTAKTDATEN.VORNAME ASC", which uses the bare caller name rather than the table column.
    const bool nachname = dbIndexfeld == QLatin1String("NACHNAME");
    // The role table has a KONTAKTDATEN_ID of its own; unqualified, the server rejects
    // the sort key as ambiguous and the search could never find anything.
    const QString field = dbIndexfeld == QLatin1String("KONTAKTDATEN_ID") ? QStringLiteral("KONTAKTDATEN.") + dbIndexfeld : dbIndexfeld;
    if (sortUp) {
        if (nachname)
            return QStringLiteral("KONTAKTDATEN.") + field + QStringLiteral(" ASC, KONTAKTDATEN.VORNAME ASC");
        return field + QStringLiteral(" ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC");
    }
    if (nachname)
        return QStringLiteral(" KONTAKTDATEN.") + field + QStringLiteral(" DESC, KONTAKTDATEN.VORNAME DESC");
    return field + QStringLiteral(" DESC, KONTAKTDATEN.NACHNAME DESC, KONTAKTDATEN.VORNAME DESC");
}

// A column name, optionally with its table: nothing in it can change the statement.
bool isColumnName(const QString &text)
{
    // Accepts "ORT" or "PLZ.Ort" but rejects spaces, quotes, semicolons and a third name part such
    // as "a.b.c". It is built once and shared by every call.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return name.match(text).hasMatch();
}

}  // namespace

ContactSearchStatement BuildContactSearch(const QString &contactKind, const QString &dbIndexfeld, bool sortUp, bool includeInactive)
{
    ContactSearchStatement statement;
    const SearchField *field = findSearchField(dbIndexfeld);
    // A rejected name leaves Lines empty. A name that passes here without a table entry gets the
    // bare parameter as its condition and appears unchanged in the sort key.
    if (!field && !isColumnName(dbIndexfeld)) {
        statement.Runnable = false;
        return statement;
    }
    const bool knownKind = contactKind == kDebitor || contactKind == kKreditor || contactKind == kMitarbeiter;
    if (knownKind)
        statement.Lines << head(contactKind);
    statement.Lines << condition(field);
    if (knownKind)
        statement.Lines << block(contactKind, includeInactive);
    statement.Lines << orderBy(dbIndexfeld, sortUp);
    return statement;
}

QString SearchPattern(const QString &searchTerm)
{
    QString pattern = searchTerm;
    // Example: "A|B%" becomes "A||B%", so the bar is matched literally while the percent sign
    // still works as a wildcard.
    return pattern.replace(QLatin1Char('|'), QLatin1String("||"));
}
