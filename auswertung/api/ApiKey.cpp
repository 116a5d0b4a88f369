#include "auswertung/api/ApiKey.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <sodium.h>

namespace {

struct ScopeInfo {
    ApiScope scope;
    const char *text;
    const char *description;
};

const ScopeInfo kScopes[] = {
    {ApiScope::StatusLesen, "status:lesen", "Darf eine Person jetzt eintreten? (Drehkreuz, Zutrittskontrolle, MES)"},
    {ApiScope::MessungenLesen, "messungen:lesen", "Alle Messungen der Reihe nach abholen (MES, Datenlager)"},
    {ApiScope::StationenLesen, "stationen:lesen", "Zustand der Stationen lesen"},
    {ApiScope::PersonenSchreiben, "personen:schreiben", "Mitarbeiter anlegen, ändern und abgleichen (Personalsystem)"},
    {ApiScope::MetrikenLesen, "metriken:lesen", "/metrics abrufen (Überwachung, Prometheus)"},
};

}  // namespace

namespace ApiScopes {

QString Text(ApiScope scope)
{
    for (const ScopeInfo &info : kScopes)
        if (info.scope == scope)
            return QString::fromLatin1(info.text);
    return {};
}

QString Description(ApiScope scope)
{
    for (const ScopeInfo &info : kScopes)
        if (info.scope == scope)
            return QString::fromUtf8(info.description);
    return {};
}

const QList<ApiScope> &All()
{
    static const QList<ApiScope> all = [] {
        QList<ApiScope> list;
        for (const ScopeInfo &info : kScopes)
            list << info.scope;
        return list;
    }();
    return all;
}

std::optional<ApiScope> FromText(const QString &text)
{
    for (const ScopeInfo &info : kScopes)
        if (text == QLatin1String(info.text))
            return info.scope;
    return std::nullopt;
}

}  // namespace ApiScopes

QString ApiKey::ScopeText() const
{
    QStringList texts;
    for (const ApiScope scope : scopes)
        texts << ApiScopes::Text(scope);
    return texts.join(QLatin1Char(' '));
}

namespace ApiKeySecret {

QByteArray Make()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    const QByteArray random(reinterpret_cast<const char *>(bytes), sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return QByteArray(Prefix) + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray Digest(const QByteArray &key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
}

bool LooksLikeKey(const QByteArray &text)
{
    return text.contains(Prefix);
}

}  // namespace ApiKeySecret

bool ValidKeyName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9ÄÖÜäöüß ._-]{1,64}$"));
    return pattern.match(name).hasMatch() && name.trimmed() == name;
}
