/*
 * Opens a Qt SQL connection, adding TLS options when they are required. Bad settings or a missing
 * verification hook are refused before anything is sent. A failed open becomes a TLS refusal or an
 * EMyError, and a session without a verified cipher is closed and refused.
 */
#include "db/TlsConnect.h"

#include "db/TlsRefusal.h"
#include "db/VerifiedTls.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace {

// Prefers the server's words and falls back to the driver's when the server gave none.
QString errorText(const QSqlError &error)
{
    const QString server = error.databaseText().trimmed();
    return server.isEmpty() ? error.driverText().trimmed() : server;
}

}  // namespace

QString OpenWithTls(QSqlDatabase &db, const QString &host, const QString &options, const DatabaseTls &tls)
{
    QString all = options;
    if (tls.Required) {
        // Refused before a byte goes to the server: nothing that could not be verified is tried.
        if (const QStringList problems = tls.Problems(); !problems.isEmpty())
            throw TlsRefusal::Refusal(TlsRefusal::Cause::Settings, host, problems.join(QLatin1Char(' ')));
        if (!VerifiedTls::HookInPlace())
            throw TlsRefusal::Refusal(TlsRefusal::Cause::NotVerifiable, host);
        // Connect options are joined with ';', so the caller's options and the TLS ones stay
        // separate.
        if (!all.isEmpty())
            all += QLatin1Char(';');
        all += tls.ConnectOptions();
        VerifiedTls::BeforeConnect();
    }
    db.setConnectOptions(all);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        // Closed before throwing, so the handle is left unopened for a later try.
        db.close();
        // Only code 2026 on a required-TLS open counts as a refusal, with its cause read from the
        // text; any other failure stays a plain EMyError.
        if (tls.Required && error.nativeErrorCode().toInt() == TlsRefusal::ErrorCode)
            throw TlsRefusal::Refusal(TlsRefusal::CauseOf(errorText(error)), host, errorText(error));
        throw EMyError(errorText(error), error.nativeErrorCode().toInt());
    }
    // Without required TLS, whatever cipher CipherOf reports is returned, possibly none.
    if (!tls.Required)
        return VerifiedTls::CipherOf(db);
    const QString cipher = VerifiedTls::VerifiedCipher(db);
    if (cipher.isEmpty()) {
        db.close();
        throw TlsRefusal::Refusal(TlsRefusal::Cause::NotEncrypted, host);
    }
    return cipher;
}
