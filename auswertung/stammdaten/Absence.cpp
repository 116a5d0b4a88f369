/*
 * Gives an `Absence` its display text and a version digest, and provides the `Absences` helpers:
 * the fixed list of kinds, normalising a typed kind, collecting everything wrong with an absence,
 * and parsing dates. None of it touches a database. `Problems` gathers every message instead of
 * stopping at the first, so a form can show all of them together.
 */
#include "auswertung/stammdaten/Absence.h"

#include "db/YesNo.h"
#include "platform/Convert.h"

#include <QCryptographicHash>

QString Absence::Text() const
{
    // A single day shows one date: "krank 01.12.2026".
    if (von == bis)
        return QStringLiteral("%1 %2").arg(art, DateToStr(von));
    return QStringLiteral("%1 %2 – %3").arg(art, DateToStr(von), DateToStr(bis));
}

QString Absence::Version() const
{
    // Each field is separated by the unit separator 0x1f, so neighbouring fields cannot run
    // together ("1","23" vs "12","3"). The SHA-256 of that text is cut to its first 32 hex
    // characters. Changing any field, including `inaktiv`, changes the version.
    const QString text = QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6")
                             .arg(QString::number(id), QString::number(mitarbeiterId), von.toString(Qt::ISODate), bis.toString(Qt::ISODate),
                                  art, YesNo(inaktiv));
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

namespace Absences {

const QStringList &Kinds()
{
    static const QStringList kinds{QStringLiteral("Urlaub"), QStringLiteral("krank"), QStringLiteral("Dienstreise"),
                                   QStringLiteral("Schulung")};
    return kinds;
}

QString KindOf(const QString &typed)
{
    // The typed text is trimmed and compared ignoring case, and the stored spelling is returned: "
    // KRANK " gives "krank".
    for (const QString &kind : Kinds())
        if (kind.compare(typed.trimmed(), Qt::CaseInsensitive) == 0)
            return kind;
    return {};
}

QStringList Problems(const Absence &absence)
{
    QStringList problems;
    if (!absence.von.isValid())
        problems << QStringLiteral("Der erste Tag fehlt oder ist kein Datum (TT.MM.JJJJ).");
    if (!absence.bis.isValid())
        problems << QStringLiteral("Der letzte Tag fehlt oder ist kein Datum (TT.MM.JJJJ).");
    if (absence.von.isValid() && absence.bis.isValid()) {
        // The length is only checked once both dates are valid and in order, so a reversed pair
        // gets one message, not two.
        if (absence.bis < absence.von)
            problems
                << QStringLiteral("Der letzte Tag (%1) liegt vor dem ersten (%2).").arg(DateToStr(absence.bis), DateToStr(absence.von));
        else if (absence.von.daysTo(absence.bis) >= MaxDays)
            problems << QStringLiteral("Eine Abwesenheit umfasst höchstens %1 Tage; bitte in Abschnitten eintragen.").arg(MaxDays);
    }
    // An empty or unknown kind gets a message listing the kinds that exist.
    if (KindOf(absence.art).isEmpty())
        problems << QStringLiteral("Die Art „%1“ gibt es nicht (%2).").arg(absence.art, Kinds().join(QStringLiteral(", ")));
    return problems;
}

QDate ParseDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "d.M.yyyy" also takes leading zeros, so "1.12.2026" and "01.12.2026" both parse.
    // "2026-12-01" is the fallback.
    QDate date = QDate::fromString(trimmed, QStringLiteral("d.M.yyyy"));
    if (!date.isValid())
        date = QDate::fromString(trimmed, QStringLiteral("yyyy-MM-dd"));
    // A year outside 1900..9999 counts as no date at all, so `Problems` reports it as missing.
    if (date.isValid() && (date.year() < 1900 || date.year() > 9999))
        return {};
    return date;
}

}  // namespace Absences
