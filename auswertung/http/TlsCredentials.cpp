/*
 * Loads a PEM certificate chain and private key into GnuTLS objects and publishes the current set
 * to a handshake callback. Load reads both files, imports every certificate, and imports the
 * unencrypted key. It then proves that key and first certificate belong together by signing and
 * verifying a fixed probe, and rejects an expired certificate; each failure fills problem and
 * returns null. Install swaps the set that retrieve reads under g_mutex and keeps every installed
 * set in g_handedOut, so pointers already given to GnuTLS stay valid.
 */
#include "auswertung/http/TlsCredentials.h"

#include <QDateTime>
#include <QFile>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <mutex>
#include <vector>

struct TlsCredentials::Private {
    // chain[0] is the certificate checked against the key and for expiry; retrieve hands this
    // vector's buffer to GnuTLS directly.
    std::vector<gnutls_pcert_st> chain;
    gnutls_privkey_t key = nullptr;
};

namespace {

std::mutex g_mutex;
std::shared_ptr<const TlsCredentials> g_current;
// Every set handed out so far: a handshake that began with one may still need it.
std::vector<std::shared_ptr<const TlsCredentials>> g_handedOut;

bool readFile(const QString &name, QByteArray &content, QString &problem, const QString &what)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("%1 „%2“ lässt sich nicht lesen (%3).").arg(what, name, file.errorString());
        return false;
    }
    // Reads at most 1048576 bytes; an empty file still counts as read, and the PEM import decides.
    content = file.read(1024 * 1024);
    return true;
}

}  // namespace

struct TlsCredentialsAccess {
    // A friend of TlsCredentials, so that the callback in the anonymous namespace can reach the
    // private GnuTLS objects.
    static const TlsCredentials::Private &Of(const TlsCredentials &credentials) { return *credentials.d; }
};

namespace {

int retrieve(gnutls_session_t, const gnutls_datum_t *, int, const gnutls_pk_algorithm_t *, int, gnutls_pcert_st **chain,
             unsigned int *chainLength, gnutls_privkey_t *key)
{
    // The lock keeps Install from replacing g_current midway; before any Install there is nothing
    // to give, and the negative return reports an error to GnuTLS.
    std::lock_guard lock(g_mutex);
    if (!g_current)
        return -1;
    const TlsCredentials::Private &current = TlsCredentialsAccess::Of(*g_current);
    *chain = const_cast<gnutls_pcert_st *>(current.chain.data());
    *chainLength = unsigned(current.chain.size());
    *key = current.key;
    return 0;
}

}  // namespace

TlsCredentials::~TlsCredentials()
{
    // d is null only if Private was never made.
    if (!d)
        return;
    for (gnutls_pcert_st &certificate : d->chain)
        gnutls_pcert_deinit(&certificate);
    if (d->key)
        gnutls_privkey_deinit(d->key);
}

std::shared_ptr<const TlsCredentials> TlsCredentials::Load(const QString &certificateFile, const QString &keyFile, QString &problem)
{
    QByteArray certificatePem, keyPem;
    if (!readFile(certificateFile, certificatePem, problem, QStringLiteral("Das Zertifikat"))
        || !readFile(keyFile, keyPem, problem, QStringLiteral("Der Schlüssel")))
        return nullptr;
    std::shared_ptr<TlsCredentials> credentials(new TlsCredentials);
    credentials->d = std::make_unique<Private>();
    Private &p = *credentials->d;

    gnutls_x509_crt_t *certificates = nullptr;
    unsigned int count = 0;
    const gnutls_datum_t certificateData{reinterpret_cast<unsigned char *>(certificatePem.data()), unsigned(certificatePem.size())};
    if (gnutls_x509_crt_list_import2(&certificates, &count, &certificateData, GNUTLS_X509_FMT_PEM, 0) < 0 || count == 0) {
        problem = QStringLiteral("„%1“ enthält kein Zertifikat im PEM-Format.").arg(certificateFile);
        return nullptr;
    }
    const time_t expires = gnutls_x509_crt_get_expiration_time(certificates[0]);
    p.chain.resize(count);
    unsigned int imported = 0;
    // Stops at the first certificate that fails to import; the resize below keeps only the
    // imported entries, so the destructor deinitialises exactly those.
    for (; imported < count; ++imported)
        if (gnutls_pcert_import_x509(&p.chain[imported], certificates[imported], 0) < 0)
            break;
    // The x509 list is freed in every case; from here on, only the pcert entries are used.
    for (unsigned int i = 0; i < count; ++i)
        gnutls_x509_crt_deinit(certificates[i]);
    gnutls_free(certificates);
    p.chain.resize(imported);
    if (imported != count) {
        problem = QStringLiteral("Das Zertifikat in „%1“ lässt sich nicht verwenden.").arg(certificateFile);
        return nullptr;
    }

    const gnutls_datum_t keyData{reinterpret_cast<unsigned char *>(keyPem.data()), unsigned(keyPem.size())};
    // A passphrase-protected key fails here, since no password is passed.
    if (gnutls_privkey_init(&p.key) < 0 || gnutls_privkey_import_x509_raw(p.key, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0) < 0) {
        problem = QStringLiteral("„%1“ enthält keinen unverschlüsselten privaten Schlüssel im PEM-Format.").arg(keyFile);
        return nullptr;
    }
    // Overwrites the key's PEM text in this buffer once GnuTLS has imported it.
    keyPem.fill('\0');
    // The key must belong to the certificate: signed with the one, checked with the other.
    gnutls_pubkey_t publicKey = nullptr;
    const unsigned char probe[] = "schwellwacht";
    const gnutls_datum_t probeData{const_cast<unsigned char *>(probe), sizeof probe};
    gnutls_datum_t signature{nullptr, 0};
    // The signature algorithm for the first certificate's key type with SHA-256, which is needed
    // to verify what the private key signs.
    const gnutls_sign_algorithm_t algorithm =
        gnutls_pk_to_sign(gnutls_pk_algorithm_t(gnutls_pubkey_get_pk_algorithm(p.chain[0].pubkey, nullptr)), GNUTLS_DIG_SHA256);
    publicKey = p.chain[0].pubkey;
    const bool matches = gnutls_privkey_sign_data(p.key, GNUTLS_DIG_SHA256, 0, &probeData, &signature) >= 0
                         && gnutls_pubkey_verify_data2(publicKey, algorithm, 0, &probeData, &signature) >= 0;
    gnutls_free(signature.data);
    if (!matches) {
        problem = QStringLiteral("Der Schlüssel „%1“ gehört nicht zum Zertifikat „%2“.").arg(keyFile, certificateFile);
        return nullptr;
    }
    // The expiry is formatted in UTC as dd.MM.yyyy, for ExpiryText and the message below.
    credentials->m_expiry = QDateTime::fromSecsSinceEpoch(qint64(expires), Qt::UTC).toString(QStringLiteral("dd.MM.yyyy"));
    if (QDateTime::fromSecsSinceEpoch(qint64(expires)) < QDateTime::currentDateTimeUtc()) {
        problem = QStringLiteral("Das Zertifikat „%1“ ist am %2 abgelaufen.").arg(certificateFile, credentials->m_expiry);
        return nullptr;
    }
    return credentials;
}

void TlsCredentials::Install(std::shared_ptr<const TlsCredentials> credentials)
{
    std::lock_guard lock(g_mutex);
    // Appended before g_current is replaced, so earlier sets stay referenced; nothing here removes
    // entries, so every installed set lives until the process ends.
    g_handedOut.push_back(credentials);
    g_current = std::move(credentials);
}

void *TlsCredentials::Callback()
{
    return reinterpret_cast<void *>(&retrieve);
}
