#include "kiosk/logic/BadgeMatch.h"

BadgeMatch BadgeMatch::Of(const QList<int> &found, bool fromServer)
{
    if (found.size() == 1)
        return BadgeMatch{Kind::Employee, found.first()};
    if (found.size() > 1)
        return BadgeMatch{Kind::Ambiguous, 0};
    // The last load knows only the departments shown since the start.
    return BadgeMatch{fromServer ? Kind::Unknown : Kind::Unreachable, 0};
}

QString BadgeMatch::Title() const
{
    switch (kind) {
        case Kind::Employee:
            break;
        case Kind::Unknown:
            return QStringLiteral("Ausweis unbekannt");
        case Kind::Ambiguous:
            return QStringLiteral("Ausweis nicht eindeutig");
        case Kind::Unreachable:
            return QStringLiteral("Ausweis kann nicht geprüft werden");
        case Kind::TooLong:
            return QStringLiteral("Ausweis nicht gelesen");
    }
    return QString();
}

QString BadgeMatch::Text() const
{
    switch (kind) {
        case Kind::Employee:
            break;
        case Kind::Unknown:
            return QStringLiteral("Diese Ausweisnummer ist keinem Mitarbeiter zugeordnet. Bitte tippen Sie auf Ihr Foto.");
        case Kind::Ambiguous:
            return QStringLiteral(
                "Diese Ausweisnummer ist mehreren Mitarbeitern zugeordnet. Bitte tippen Sie auf Ihr Foto und "
                "verständigen Sie einen Administrator.");
        case Kind::Unreachable:
            return QStringLiteral("Die Datenbank ist nicht erreichbar. Bitte tippen Sie auf Ihr Foto.");
        case Kind::TooLong:
            return QStringLiteral(
                "Die gelesene Nummer ist länger als 50 Zeichen und kann keine Ausweisnummer sein. Bitte tippen Sie auf Ihr "
                "Foto und verständigen Sie einen Administrator.");
    }
    return QString();
}
