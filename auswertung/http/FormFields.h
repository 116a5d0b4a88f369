#pragma once
// Fields of a query string or of a posted form (application/x-www-form-urlencoded), and
// the cookies of a Cookie header. "+" is a blank, %XX a byte, the text UTF-8.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class FormFields {
public:
    FormFields() = default;
    static FormFields Parse(const QByteArray &encoded);

    // The first value of the field, trimmed; empty when absent.
    QString Value(const QString &name) const;
    // The first value exactly as sent (for passwords, whose blanks count).
    QString RawValue(const QString &name) const;
    bool Has(const QString &name) const;
    // Every value of a repeated field (the ticked boxes of a list), trimmed, in their order.
    QStringList Values(const QString &name) const;
    void Set(const QString &name, const QString &value);
    // Adds a field, also when one of the same name is there (repeated fields of a form).
    void Add(const QString &name, const QString &value) { m_fields.append({name, value}); }

    // Every field as sent, in their order.
    const QList<QPair<QString, QString>> &All() const { return m_fields; }

    // The fields again in encoded form, in their order, leaving out empty values.
    QByteArray Encode() const;

private:
    QList<QPair<QString, QString>> m_fields;
};

// The value of one cookie of a Cookie header; empty when absent.
QByteArray CookieValue(const QByteArray &cookieHeader, const QByteArray &name);
