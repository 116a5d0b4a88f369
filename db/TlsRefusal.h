#pragma once
// Why an encrypted connection to the database did not come about, in German, one text per
// cause a person can mend: the site's CA did not sign the server's certificate, the
// certificate is made out for another name, it has expired (or is not valid yet), the
// server offers no TLS, the station's own certificate and key do not match, a file is
// missing, or this program cannot verify at all. Shown in the station's status line, the
// web overview's and the tools' messages (docs/Meldungen.md, S6).
//
// A refusal is an EMyError with the client's number 2026: like any outage the station
// keeps its verdicts in the journal and tries again (a renewed certificate on the server
// lets the next try through), and never tries without TLS.

#include "platform/Exceptions.h"

#include <QString>

SCHWELLWACHT_EXCEPTION(ETlsError, EMyError)

namespace TlsRefusal {

// The client library's number for a failed TLS set-up.
constexpr int ErrorCode = 2026;

enum class Cause {
    UnknownCa,
    WrongHostName,
    Expired,
    NotYetValid,
    ServerWithoutTls,
    ClientKeyMismatch,
    Settings,
    NotVerifiable,
    NotEncrypted,
    Other
};

// The cause of a connect failure that the client library reported with this text.
Cause CauseOf(const QString &libraryText);
// The German text for the cause; host is the name the connection was made to, detail the
// library's words (Other) or the settings' problem (Settings).
QString Text(Cause cause, const QString &host, const QString &detail = QString());
ETlsError Refusal(Cause cause, const QString &host, const QString &detail = QString());

}  // namespace TlsRefusal
