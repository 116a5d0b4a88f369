/*
 * Parses urlencoded text into an ordered list of name/value pairs that keeps duplicates, and
 * encodes the list back. Lookups scan the list from the start, so the first field of a name wins.
 * A separate helper finds one cookie in a Cookie header.
 */
#include "auswertung/http/FormFields.h"

#include <QUrl>

namespace {

QString decode(QByteArray part)
{
    // Plus signs are replaced before percent-decoding, so %2B still ends up as '+' while a literal
    // '+' becomes a blank.
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

}  // namespace

FormFields FormFields::Parse(const QByteArray &encoded)
{
    FormFields fields;
    for (const QByteArray &pair : encoded.split('&')) {
        // Empty pairs, as from "&&" or a trailing '&', are skipped.
        if (pair.isEmpty())
            continue;
        // Splits at the first '=' only: "a=b=c" gives name "a" and value "b=c". A pair without '='
        // keeps its name with an empty value.
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            fields.m_fields.append({decode(pair), QString()});
        else
            fields.m_fields.append({decode(pair.left(equals)), decode(pair.mid(equals + 1))});
    }
    return fields;
}

QString FormFields::Value(const QString &name) const
{
    for (const auto &field : m_fields)
        if (field.first == name)
            return field.second.trimmed();
    return {};
}

QString FormFields::RawValue(const QString &name) const
{
    for (const auto &field : m_fields)
        if (field.first == name)
            return field.second;
    return {};
}

bool FormFields::Has(const QString &name) const
{
    for (const auto &field : m_fields)
        if (field.first == name)
            return true;
    return false;
}

QStringList FormFields::Values(const QString &name) const
{
    QStringList values;
    for (const auto &field : m_fields)
        if (field.first == name)
            values << field.second.trimmed();
    return values;
}

void FormFields::Set(const QString &name, const QString &value)
{
    // Only the first field of that name is replaced; later duplicates keep their values.
    for (auto &field : m_fields) {
        if (field.first == name) {
            field.second = value;
            return;
        }
    }
    m_fields.append({name, value});
}

QByteArray FormFields::Encode() const
{
    QByteArray out;
    for (const auto &field : m_fields) {
        // Blank values are dropped: fields a=" x " and b="  " encode as "a=x".
        if (field.second.trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += '&';
        // Both parts are percent-encoded, so a blank becomes %20 rather than '+'. Parse decodes
        // both forms.
        out += QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second.trimmed());
    }
    return out;
}

QByteArray CookieValue(const QByteArray &cookieHeader, const QByteArray &name)
{
    for (const QByteArray &part : cookieHeader.split(';')) {
        const QByteArray cookie = part.trimmed();
        const qsizetype equals = cookie.indexOf('=');
        // equals > 0 skips parts without '=' or starting with it. The name comparison is byte for
        // byte and the first match wins: "a=1; b=2" with name "b" gives "2".
        if (equals > 0 && cookie.left(equals) == name)
            return cookie.mid(equals + 1);
    }
    return {};
}
