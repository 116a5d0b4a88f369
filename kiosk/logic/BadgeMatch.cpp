/*
 * Turns the employee ids found for a badge number into a match kind, and gives each kind's notice
 * (title and text) in the station's language, translated under the context "BadgeMatch".
 */
#include "kiosk/logic/BadgeMatch.h"

#include <QCoreApplication>

BadgeMatch BadgeMatch::Of(const QList<int> &found, bool fromServer)
{
    // Exactly one id is the employee: {17} gives Employee with id 17, while {17, 42} gives
    // Ambiguous with id 0. An empty list is Unknown only when the server answered; if only the
    // last load was asked, it is Unreachable, because that load may simply not know the number.
    if (found.size() == 1)
        return BadgeMatch{Kind::Employee, found.first()};
    if (found.size() > 1)
        return BadgeMatch{Kind::Ambiguous, 0};
    // The last load knows only the departments shown since the start.
    return BadgeMatch{fromServer ? Kind::Unknown : Kind::Unreachable, 0};
}

QString BadgeMatch::Title() const
{
    // Of never yields TooLong, so that kind is only ever set directly. Employee breaks out to the
    // empty return, because an employee gets no notice.
    switch (kind) {
        case Kind::Employee:
            break;
        case Kind::Unknown:
            return QCoreApplication::translate("BadgeMatch", "Ausweis unbekannt");
        case Kind::Ambiguous:
            return QCoreApplication::translate("BadgeMatch", "Ausweis nicht eindeutig");
        case Kind::Unreachable:
            return QCoreApplication::translate("BadgeMatch", "Ausweis kann nicht geprüft werden");
        case Kind::TooLong:
            return QCoreApplication::translate("BadgeMatch", "Ausweis nicht gelesen");
    }
    return QString();
}

QString BadgeMatch::Text() const
{
    switch (kind) {
        case Kind::Employee:
            break;
        case Kind::Unknown:
            return QCoreApplication::translate("BadgeMatch",
                                               "Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.");
        case Kind::Ambiguous:
            return QCoreApplication::translate(
                "BadgeMatch",
                "Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und "
                "verständigen Sie einen Administrator.");
        case Kind::Unreachable:
            return QCoreApplication::translate("BadgeMatch", "Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.");
        case Kind::TooLong:
            // The 50 is written into the text, so it has to change together with
            // TBadgeReader::MaxLength.
            return QCoreApplication::translate(
                "BadgeMatch",
                "Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr "
                "Foto und verständigen Sie einen Administrator.");
    }
    return QString();
}
