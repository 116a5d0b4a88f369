#pragma once
// The web service's certificate and key for HTTPS, read from PEM files (the certificate
// file may carry the chain after it). Held by GnuTLS through a certificate callback, so
// that a renewed certificate is put in place while the service runs (SIGHUP): new
// handshakes take the new one, open connections and sessions go on.

#include <QString>

#include <memory>

class TlsCredentials {
public:
    ~TlsCredentials();
    TlsCredentials(const TlsCredentials &) = delete;
    TlsCredentials &operator=(const TlsCredentials &) = delete;

    // The certificate and key of the files; null with the German reason in problem.
    static std::shared_ptr<const TlsCredentials> Load(const QString &certificateFile, const QString &keyFile, QString &problem);

    // What handshakes are answered with from now on (process-wide: one HTTPS service per
    // process). Credentials once handed out stay alive, a handshake may still use them.
    static void Install(std::shared_ptr<const TlsCredentials> credentials);
    // The function for MHD_OPTION_HTTPS_CERT_CALLBACK.
    static void *Callback();

    // The certificate's end, in UTC (for the log).
    QString ExpiryText() const { return m_expiry; }

    struct Private;  // GnuTLS's objects

private:
    TlsCredentials() = default;
    friend struct TlsCredentialsAccess;
    std::unique_ptr<Private> d;
    QString m_expiry;
};
