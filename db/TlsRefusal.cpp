/*
 * Translates the client library's TLS failure texts into a Cause and each Cause into a German
 * message. Refusals are built as ETlsError with code 2026. CauseOf feeds Text, and Refusal wraps
 * Text's result.
 */
#include "db/TlsRefusal.h"

#include <array>
#include <utility>

namespace TlsRefusal {

namespace {

// "abgelehnt" heads outcomes of the handshake or the server. "nicht möglich" heads local settings
// and this program's inability to verify.
const QString kRefused = QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: ");
const QString kImpossible = QStringLiteral("Verschlüsselte Verbindung zur Datenbank nicht möglich: ");

// OpenSSL's verification texts as Connector/C 3.3 passes them on, and its own.
constexpr std::array<std::pair<const char *, Cause>, 11> kLibraryTexts = {{
    {"self-signed certificate", Cause::UnknownCa},  // also "… in certificate chain"
    {"self signed certificate", Cause::UnknownCa},
    {"unable to get local issuer certificate", Cause::UnknownCa},
    {"unable to get issuer certificate", Cause::UnknownCa},
    {"unable to verify the first certificate", Cause::UnknownCa},
    {"certificate signature failure", Cause::UnknownCa},
    {"Validation of SSL server certificate failed", Cause::WrongHostName},
    {"certificate has expired", Cause::Expired},
    {"certificate is not yet valid", Cause::NotYetValid},
    {"SSL is required, but the server does not support it", Cause::ServerWithoutTls},
    {"key values mismatch", Cause::ClientKeyMismatch},
}};

}  // namespace

// Example: "SSL connection error: certificate has expired" contains an entry's text and gives
// Expired. A text that matches no entry gives Other.
Cause CauseOf(const QString &libraryText)
{
    for (const auto &[text, cause] : kLibraryTexts) {
        if (libraryText.contains(QLatin1String(text), Qt::CaseInsensitive))
            return cause;
    }
    return Cause::Other;
}

// host appears only in the WrongHostName text. detail is used only for Settings and Other, and an
// empty detail there leaves just the prefix.
QString Text(Cause cause, const QString &host, const QString &detail)
{
    switch (cause) {
        case Cause::UnknownCa:
            return kRefused + QStringLiteral("Das Zertifikat des Servers stammt nicht von der eingetragenen Zertifizierungsstelle (CA)");
        case Cause::WrongHostName:
            return kRefused + QStringLiteral("Das Zertifikat des Servers gilt nicht für den Namen „%1“").arg(host);
        case Cause::Expired:
            return kRefused + QStringLiteral("Das Zertifikat des Servers ist abgelaufen");
        case Cause::NotYetValid:
            return kRefused + QStringLiteral("Das Zertifikat des Servers ist noch nicht gültig (Uhrzeit prüfen)");
        case Cause::ServerWithoutTls:
            return kRefused + QStringLiteral("Der Server bietet keine Verschlüsselung an; unverschlüsselt wird nicht verbunden");
        case Cause::ClientKeyMismatch:
            return kRefused + QStringLiteral("Zertifikat und Schlüssel dieses Rechners passen nicht zusammen");
        case Cause::Settings:
            return kImpossible + detail;
        case Cause::NotVerifiable:
            return kImpossible + QStringLiteral("Dieses Programm kann das Zertifikat des Servers nicht prüfen und verbindet sich nicht");
        case Cause::NotEncrypted:
            return kRefused + QStringLiteral("Die Verbindung kam unverschlüsselt zustande und wurde sofort getrennt");
        case Cause::Other:
            break;
    }
    // Reached for Other, which breaks out of the switch: the library's own words follow the
    // prefix.
    return kRefused + detail;
}

// Every refusal carries ErrorCode, so a caller that checks for 2026 handles it like any other
// outage with that number.
ETlsError Refusal(Cause cause, const QString &host, const QString &detail)
{
    return ETlsError(Text(cause, host, detail), ErrorCode);
}

}  // namespace TlsRefusal
