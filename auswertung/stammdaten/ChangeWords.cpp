/*
 * Turns one protocol entry into a short German phrase. Some columns get their own wording; the
 * others get a label from a small table, or the column name itself, in the form "Label: alt →
 * neu". An empty old value counts as a new entry and shows only the new value.
 */
#include "auswertung/stammdaten/ChangeWords.h"

#include "auswertung/stammdaten/ChangeProtocol.h"
#include "platform/Languages.h"

namespace ChangeWords {
namespace {

QString orEmpty(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("(leer)") : value;
}

// "J"/"N" as stored; anything else is shown as it stands.
QString yesNoWord(const QString &flag)
{
    if (flag == QLatin1String("J"))
        return QStringLiteral("ja");
    if (flag == QLatin1String("N"))
        return QStringLiteral("nein");
    return orEmpty(flag);
}

// An empty code is the default language, and a code that Languages::Find does not know is shown as
// it stands.
QString languageWord(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("Standard");
    const std::optional<Languages::Language> language = Languages::Find(code);
    return language ? language->GermanName : code;
}

// "Nachname: Alt → Neu", or "Nachname: Neu" for a new entry.
QString fromTo(const QString &label, const QString &alt, const QString &neu, bool isNew)
{
    if (isNew)
        return QStringLiteral("%1: %2").arg(label, neu);
    return QStringLiteral("%1: %2 → %3").arg(label, alt, neu);
}

}  // namespace

QString Describe(const ProtocolEntry &e)
{
    const QString &field = e.feld;
    const bool isNew = e.alt.isEmpty();
    // True when the entry names a department and no person, so its ABTEILUNG field holds the
    // department's own name.
    const bool department = e.mitarbeiterId == 0 && e.abteilungId > 0;
    // Only J and N get their own words; any other value falls through to the generic label.
    // Example: N → J gives "abgeschaltet", and empty → N gives "aktiv".
    if (field == QLatin1String("INAKTIV")) {
        if (e.neu == QLatin1String("J"))
            return QStringLiteral("abgeschaltet");
        if (e.neu == QLatin1String("N"))
            return isNew ? QStringLiteral("aktiv") : QStringLiteral("eingeschaltet");
    }
    if (field == QLatin1String("ESD_MESSUNG"))
        return fromTo(QStringLiteral("ESD-Test"), yesNoWord(e.alt), yesNoWord(e.neu), isNew);
    if (field == QLatin1String("FOTO")) {
        if (e.neu.isEmpty())
            return QStringLiteral("Foto entfernt");
        return isNew ? QStringLiteral("Foto hinzugefügt") : QStringLiteral("Foto geändert");
    }
    if (field == QLatin1String("SPRACHE"))
        return fromTo(QStringLiteral("Sprache"), languageWord(e.alt), languageWord(e.neu), isNew);
    // Only the new value is shown, whatever the old one was.
    if (field == QLatin1String("PIN"))
        return QStringLiteral("PIN %1").arg(e.neu);
    if (field == QLatin1String("ABWESENHEIT")) {
        if (e.neu.isEmpty())
            return QStringLiteral("Abwesenheit entfernt: %1").arg(e.alt);
        return isNew ? QStringLiteral("Abwesenheit eingetragen: %1").arg(e.neu)
                     : fromTo(QStringLiteral("Abwesenheit"), e.alt, e.neu, false);
    }
    static const QList<QPair<QString, QString>> labels = {
        {QStringLiteral("NACHNAME"), QStringLiteral("Nachname")},
        {QStringLiteral("VORNAME"), QStringLiteral("Vorname")},
        {QStringLiteral("LOGINNAME"), QStringLiteral("Loginname")},
        {QStringLiteral("PERSONALNUMMER"), QStringLiteral("Personalnummer")},
        {QStringLiteral("VERANTWORTLICH"), QStringLiteral("Verantwortlich")},
        {QStringLiteral("EMAIL"), QStringLiteral("E-Mail")},
    };
    // A column missing from the table keeps its own name as the label: TELEFON from 1 to 2 gives
    // "TELEFON: 1 → 2".
    QString label = field;
    if (field == QLatin1String("ABTEILUNG"))
        label = department ? QStringLiteral("Name") : QStringLiteral("Abteilung");
    for (const auto &[column, word] : labels)
        if (column == field)
            label = word;
    // Empty values read "(leer)" here, unlike in the special cases above.
    return fromTo(label, orEmpty(e.alt), orEmpty(e.neu), isNew);
}

}  // namespace ChangeWords
