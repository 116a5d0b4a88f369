/*
 * Reads the `[Meldungen]` section into `MailSettings`, one key per `Read` call. Each value is
 * checked as it arrives, and one that cannot be used throws `std::invalid_argument` with a German
 * message. Keys that hold addresses go through one splitter, which accepts commas, semicolons or
 * whitespace between addresses and refuses the whole value when any piece is not a `PlainAddress`.
 * Reading a key again replaces what it set before. `MayReadAbsenceKinds` later compares a mail's
 * recipients against the list taken from `Abwesenheitsart`.
 */
#include "auswertung/settings/MailSettings.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// Plain addresses only: a line break or a bracket could add a header or a recipient.
QStringList addresses(const QString &value, const QString &key)
{
    QStringList list;
    for (const QString &part : value.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts)) {
        // The first bad piece refuses the whole value. The message quotes at most 100 characters
        // of it, so a long or garbled line cannot flood the error.
        if (!MailSettings::PlainAddress(part))
            throw std::invalid_argument(
                QStringLiteral("Ungültige Adresse „%1“ bei %2 in [Meldungen].").arg(part.left(100), key).toStdString());
        list << part;
    }
    return list;
}

}  // namespace

bool MailSettings::PlainAddress(const QString &address)
{
    // The local part allows letters, digits and `. _ % + -`; the domain allows letters, digits,
    // dot and hyphen. Neither part may contain "@", so there is exactly one. Spaces, angle
    // brackets, quotes and CR/LF all fail the match.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+$"));
    return plain.match(address).hasMatch();
}

bool MailSettings::MayReadAbsenceKinds(const QStringList &to) const
{
    // No recipients never counts as allowed, so a mail without recipients does not name the kind.
    if (to.isEmpty())
        return false;
    for (const QString &address : to)
        if (!absenceKindReaders.contains(address, Qt::CaseInsensitive))
            return false;
    return true;
}

bool MailSettings::Read(const QString &key, const QString &value)
{
    // Keys match in any case; values are kept exactly as written.
    const QString k = key.toLower();
    if (k == QLatin1String("server")) {
        // An empty `Server` is accepted: it leaves `server` empty, and `Enabled` then returns
        // false.
        if (!value.isEmpty() && !value.startsWith(QLatin1String("smtp://")) && !value.startsWith(QLatin1String("smtps://")))
            throw std::invalid_argument("Server in [Meldungen] beginnt mit smtp:// oder smtps://.");
        server = value;
    } else if (k == QLatin1String("benutzer")) {
        user = value;
    } else if (k == QLatin1String("passwort")) {
        password = value;
    } else if (k == QLatin1String("absender")) {
        const QStringList one = addresses(value, key);
        if (one.size() != 1)
            throw std::invalid_argument("Absender in [Meldungen] ist genau eine Adresse.");
        sender = one.front();
    } else if (k == QLatin1String("empfaenger")) {
        recipients = addresses(value, key);
    } else if (k.startsWith(QLatin1String("empfaenger_"))) {
        static const QStringList kinds = {QStringLiteral("Still"),        QStringLiteral("Testgeraet"), QStringLiteral("Warten"),
                                          QStringLiteral("Ausgesondert"), QStringLiteral("Uhr"),        QStringLiteral("Pruefung"),
                                          QStringLiteral("Morgen"),       QStringLiteral("Woche")};
        // The first 11 characters are "empfaenger_". They are cut from the original key, and the
        // rest is matched against the list in any case. The list's spelling is what gets stored,
        // so "EMPFAENGER_uhr" files its addresses under "Uhr", the key `RecipientsFor` is asked
        // with.
        const QString kind = key.mid(11);
        for (const QString &known : kinds) {
            if (known.compare(kind, Qt::CaseInsensitive) == 0) {
                perKind.insert(known, addresses(value, key));
                return true;
            }
        }
        // An unknown kind suffix is reported like an unknown key (false) rather than thrown.
        return false;
    } else if (k == QLatin1String("abwesenheitsart")) {
        absenceKindReaders = addresses(value, key);
    } else if (k == QLatin1String("morgenzusammenfassung")) {
        // `false` lets the summary run on several days; the weekly report below passes `true` and
        // so needs exactly one weekday.
        morning = ReportTime::Parse(value, false);
    } else if (k == QLatin1String("nach_schichtbeginn_minuten")) {
        bool ok = false;
        const int minutes = value.toInt(&ok);
        // `toInt` fails on empty or non-numeric text. Together with the range this accepts 0..240,
        // so "45" passes and "-5" or "300" throw.
        if (!ok || minutes < 0 || minutes > 240)
            throw std::invalid_argument("Nach_Schichtbeginn_Minuten in [Meldungen] muss eine Zahl von 0 bis 240 sein.");
        afterShiftStartMinutes = minutes;
    } else if (k == QLatin1String("wochenbericht")) {
        weekly = ReportTime::Parse(value, true);
    } else if (k == QLatin1String("zustandsdatei")) {
        stateFile = value;
    } else if (k == QLatin1String("zertifikat")) {
        caFile = value;
    } else if (k == QLatin1String("pruefensekunden")) {
        bool ok = false;
        const int seconds = value.toInt(&ok);
        if (!ok || seconds < 1 || seconds > 3600)
            throw std::invalid_argument("PruefenSekunden in [Meldungen] muss eine Zahl von 1 bis 3600 sein.");
        checkSeconds = seconds;
    } else {
        // Returning false hands the key back to the caller as unknown; no setting changes.
        return false;
    }
    return true;
}
