/*
 * Holds the station's fixed list of languages and answers lookups against it. Normalise trims and
 * lower-cases a written code, then checks it with Find, which compares codes exactly. CodeList
 * joins the codes in the list's order.
 */
#include "platform/Languages.h"

#include <QStringList>

namespace Languages {

const QList<Language> &All()
{
    static const QList<Language> languages{
        {QStringLiteral("de"), QStringLiteral("Deutsch"), QStringLiteral("Deutsch")},
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("Englisch")},
        {QStringLiteral("pl"), QStringLiteral("Polski"), QStringLiteral("Polnisch")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe"), QStringLiteral("Türkisch")},
    };
    return languages;
}

std::optional<QString> Normalise(const QString &text)
{
    const QString code = text.trimmed().toLower();
    if (code.isEmpty())
        return QString();
    // Worked cases: " PL " becomes "pl" and is found; "" returns an empty string before any
    // lookup; "fr" is not in the list and gives nothing.
    if (!Find(code))
        return std::nullopt;
    return code;
}

std::optional<Language> Find(const QString &code)
{
    for (const Language &language : All()) {
        if (language.Code == code)
            return language;
    }
    return std::nullopt;
}

QString CodeList()
{
    QStringList codes;
    for (const Language &language : All())
        codes << language.Code;
    return codes.join(QStringLiteral(", "));
}

}  // namespace Languages
