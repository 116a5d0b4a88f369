/*
 * Holds the per-person value logic used by the store and the form. Version() hashes the stored
 * fields into the token that refuses stale forms, and ProtocolFields() lists them for the change
 * protocol. PersonForm::Read builds the values from the posted fields and collects every problem
 * in German without stopping at the first. CheckText refuses missing, too long, control and
 * direction-changing text.
 */
#include "auswertung/stammdaten/PersonValues.h"

#include "db/YesNo.h"
#include "platform/Languages.h"

#include <QCryptographicHash>

// Parts are joined with the unit separator 0x1F, so "ab"+"c" and "a"+"bc" hash differently. The
// department name is left out; its id is hashed. The result is the first 32 hex digits (128 bits)
// of SHA-256.
QString PersonValues::Version() const
{
    QByteArray text;
    for (const QString &part : {QString::number(id), nachname, vorname, loginname, personalnummer, QString::number(abteilungId),
                                YesNo(esdTest), YesNo(inaktiv), sprache, fotoMd5}) {
        text += part.toUtf8();
        text += '\x1f';
    }
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(32));
}

// ABTEILUNG is empty for ids of 1 or below, otherwise e.g. "Einkauf (7)". FOTO holds the photo's
// MD5, not its data.
QList<QPair<QString, QString>> PersonValues::ProtocolFields() const
{
    return {
        {QStringLiteral("NACHNAME"), nachname},
        {QStringLiteral("VORNAME"), vorname},
        {QStringLiteral("LOGINNAME"), loginname},
        {QStringLiteral("PERSONALNUMMER"), personalnummer},
        {QStringLiteral("ABTEILUNG"), abteilungId <= 1 ? QString() : QStringLiteral("%1 (%2)").arg(abteilung).arg(abteilungId)},
        {QStringLiteral("ESD_MESSUNG"), YesNo(esdTest)},
        {QStringLiteral("INAKTIV"), YesNo(inaktiv)},
        {QStringLiteral("SPRACHE"), sprache},
        {QStringLiteral("FOTO"), fotoMd5},
    };
}

namespace PersonForm {

// Covers the Arabic letter mark, the left-to-right and right-to-left marks, the embeddings and
// overrides 202A–202E, and the isolates 2066–2069.
bool IsDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Returns the first problem found, or an empty string. The length counts UTF-16 units, so a
// character outside the Basic Multilingual Plane counts as two.
QString CheckText(const QString &label, const QString &value, int maxLength, bool required)
{
    if (required && value.isEmpty())
        return QStringLiteral("%1 fehlt.").arg(label);
    if (value.size() > maxLength)
        return QStringLiteral("%1 ist länger als %2 Zeichen.").arg(label).arg(maxLength);
    for (const char32_t c : value.toUcs4()) {
        // Invisible, but it turns the text around it: "U+202E" + "relnaM" shows as "Manler"
        // on every page, list and export that shows the name.
        if (IsDirectionControl(c))
            return QStringLiteral(
                       "%1 enthält ein unsichtbares Steuerzeichen für die Schreibrichtung (U+%2); es würde den Text verdreht "
                       "anzeigen. Bitte den Text neu eintippen statt ihn einzufügen.")
                .arg(label, QStringLiteral("%1").arg(quint32(c), 4, 16, QLatin1Char('0')).toUpper());
        const QChar::Category category = QChar::category(c);
        // Other_Control covers tab and line feed; the two separators cover the Unicode line and
        // paragraph breaks.
        if (category == QChar::Other_Control || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return QStringLiteral("%1 enthält ein Steuerzeichen (Zeilenumbruch, Tabulator o. ä.).").arg(label);
    }
    return {};
}

PersonValues Read(const FormFields &fields, QStringList &problems)
{
    PersonValues p;
    bool ok = false;
    const QString idText = fields.Value(QStringLiteral("id"));
    if (!idText.isEmpty()) {
        p.id = idText.toInt(&ok);
        // A bad id becomes 0, the value that means a new person, but the problem is still
        // reported.
        if (!ok || p.id <= 0) {
            problems << QStringLiteral("Die Mitarbeiternummer „%1“ ist ungültig.").arg(idText);
            p.id = 0;
        }
    }
    p.nachname = fields.Value(QStringLiteral("nachname"));
    p.vorname = fields.Value(QStringLiteral("vorname"));
    p.loginname = fields.Value(QStringLiteral("loginname"));
    p.personalnummer = fields.Value(QStringLiteral("personalnummer"));
    for (const QString &problem :
         {CheckText(QStringLiteral("Nachname"), p.nachname, MaxName, true), CheckText(QStringLiteral("Vorname"), p.vorname, MaxName, false),
          CheckText(QStringLiteral("Loginname"), p.loginname, MaxLogin, false),
          CheckText(QStringLiteral("Personalnummer"), p.personalnummer, MaxPersonalnummer, false)}) {
        if (!problem.isEmpty())
            problems << problem;
    }
    const QString department = fields.Value(QStringLiteral("abteilung"));
    // An empty choice is department 1 (none); a non-number or a value below 1 is reported and also
    // becomes 1.
    p.abteilungId = department.isEmpty() ? 1 : department.toInt(&ok);
    if (!department.isEmpty() && (!ok || p.abteilungId < 1)) {
        problems << QStringLiteral("Die Abteilung „%1“ gibt es nicht.").arg(department);
        p.abteilungId = 1;
    }
    const QString language = fields.Value(QStringLiteral("sprache"));
    if (const std::optional<QString> code = Languages::Normalise(language))
        p.sprache = *code;
    else
        problems << QStringLiteral("Die Sprache „%1“ spricht die Station nicht (%2 oder leer).").arg(language, Languages::CodeList());
    // Checkboxes count as set when the field was posted at all, whatever its value.
    p.esdTest = fields.Has(QStringLiteral("esd_test"));
    p.inaktiv = fields.Has(QStringLiteral("inaktiv"));

    // The station knows a guest entry by its login name alone.
    const bool guest = fields.Has(QStringLiteral("gast"));
    // Both directions are checked: the box and a "Gast" login name must agree.
    if (guest && !p.Gast())
        problems << QStringLiteral(
            "Ein Gasteintrag braucht einen Loginnamen, der mit „Gast“ beginnt (z. B. „Gast2“): "
            "daran erkennt ihn die Station.");
    if (!guest && p.Gast())
        problems << QStringLiteral(
            "Ein Loginname, der mit „Gast“ beginnt, macht den Eintrag an der Station zum Gasteintrag: "
            "bitte „Gast“ ankreuzen oder einen anderen Loginnamen wählen.");
    return p;
}

}  // namespace PersonForm
