// TLS to the database at the connection: verified against the CA and the host name or
// refused with the text of its cause, and never followed by a plain-text try — the
// server's general log shows no login then, though the server would take a plain one.

#include "db/MyConnection.h"
#include "db/TlsRefusal.h"
#include "db/VerifiedTls.h"
#include "health/StationRow.h"
#include "tests/support/QtPrinting.h"
#include "tests/tls/TlsServer.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

ConnectionSettings settingsFor(const ServerAddress &server, const QString &caFile)
{
    ConnectionSettings s;
    s.Server = QStringLiteral("127.0.0.1");
    s.Port = server.port;
    s.Username = server.user;
    s.Password = server.password;
    s.ConnectionTimeout = 5;
    s.Tls.Required = !caFile.isEmpty();
    s.Tls.CaFile = caFile;
    return s;
}

// The text the connect was refused with; empty when it went through.
QString refusalOf(const ConnectionSettings &settings, QString *className = nullptr)
{
    TMyConnection connection;
    connection.UseSettings(settings);
    try {
        connection.Open();
    } catch (const Exception &e) {
        if (className)
            *className = e.ClassName();
        return e.Message();
    }
    return QString();
}

QString statusOf(TMyConnection &connection, const QString &variable)
{
    QSqlQuery query(connection.Handle());
    EXPECT_TRUE(query.exec(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(variable)));
    return query.next() ? query.value(1).toString() : QString();
}

class TlsConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new TlsServer(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        server->Use(TlsServer::Certificate::Right);
        server->RequireSecureTransport(false);
    }
    ConnectionSettings verified() const { return settingsFor(server->Address(), server->CaFile()); }

    static TlsServer *server;
};
TlsServer *TlsConnection::server = nullptr;

}  // namespace

TEST_F(TlsConnection, TheRightCertificateGivesAnEncryptedSessionThatWentThroughTheCheck)
{
    ASSERT_TRUE(VerifiedTls::HookInPlace());
    TMyConnection connection;
    connection.UseSettings(verified());
    connection.Open();
    EXPECT_FALSE(connection.TlsCipher().isEmpty());
    // The server agrees, and tells until when its certificate holds (825 days from today).
    EXPECT_EQ(statusOf(connection, QStringLiteral("Ssl_cipher")), connection.TlsCipher());
    const QDateTime expiry = StationRow::ServerCertificateExpiry(statusOf(connection, QStringLiteral("Ssl_server_not_after")));
    ASSERT_TRUE(expiry.isValid());
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(expiry), 825, 1);

    // The same server without TLS settings: plain, as an older station connects.
    TMyConnection plain;
    plain.UseSettings(settingsFor(server->Address(), QString()));
    plain.Open();
    EXPECT_TRUE(plain.TlsCipher().isEmpty());
    EXPECT_TRUE(statusOf(plain, QStringLiteral("Ssl_cipher")).isEmpty());
}

// Each certificate a person can meet, refused with its own text; no login reaches the
// server, which would take a plain one (the last row shows that the log would tell).
TEST_F(TlsConnection, EachWrongCertificateIsRefusedWithItsTextAndNothingIsTriedInPlainText)
{
    const struct {
        TlsServer::Certificate certificate;
        QString text;
    } cases[] = {
        {TlsServer::Certificate::OtherCa, QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: Das Zertifikat des "
                                                         "Servers stammt nicht von der eingetragenen Zertifizierungsstelle (CA)")},
        {TlsServer::Certificate::WrongName,
         QStringLiteral(
             "Verschlüsselte Verbindung zur Datenbank abgelehnt: Das Zertifikat des Servers gilt nicht für den Namen „127.0.0.1“")},
        {TlsServer::Certificate::Expired,
         QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: Das Zertifikat des Servers ist abgelaufen")},
    };
    const QString user = server->Address().user;
    for (const auto &c : cases) {
        server->Use(c.certificate);
        server->StartGeneralLog();
        QString className;
        EXPECT_EQ(refusalOf(verified(), &className), c.text);
        EXPECT_EQ(className, QStringLiteral("ETlsError"));
        EXPECT_EQ(server->LoginsSince(user), 0) << c.text.toStdString();
    }
    server->StartGeneralLog();
    EXPECT_EQ(refusalOf(settingsFor(server->Address(), QString())), QString());
    EXPECT_EQ(server->LoginsSince(user), 1);
}

// Before anything is sent: a CA that is not there, a certificate without its key.
TEST_F(TlsConnection, SettingsThatCannotVerifyAreRefusedBeforeConnecting)
{
    server->StartGeneralLog();
    ConnectionSettings missing = verified();
    missing.Tls.CaFile = server->Made(QStringLiteral("fehlt.pem"));
    EXPECT_EQ(refusalOf(missing),
              QStringLiteral("Verschlüsselte Verbindung zur Datenbank nicht möglich: Die CA-Datei „%1“ fehlt.").arg(missing.Tls.CaFile));
    ConnectionSettings half = verified();
    half.Tls.CertFile = server->ClientCertificate();
    EXPECT_EQ(refusalOf(half), QStringLiteral("Verschlüsselte Verbindung zur Datenbank nicht möglich: Zertifikat und Schlüssel dieses "
                                              "Rechners gehören zusammen; angegeben ist nur eines davon."));
    EXPECT_EQ(server->LoginsSince(server->Address().user), 0);
}

TEST_F(TlsConnection, AServerWithoutTlsIsRefusedAndNotAskedInPlainText)
{
    TlsServer plainServer(false);
    plainServer.StartGeneralLog();
    EXPECT_EQ(refusalOf(settingsFor(plainServer.Address(), server->CaFile())),
              QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: Der Server bietet keine Verschlüsselung an; "
                             "unverschlüsselt wird nicht verbunden"));
    EXPECT_EQ(plainServer.LoginsSince(plainServer.Address().user), 0);
    EXPECT_EQ(refusalOf(settingsFor(plainServer.Address(), QString())), QString());
    EXPECT_EQ(plainServer.LoginsSince(plainServer.Address().user), 1);
}

// A server that takes only encrypted connections refuses an older station's plain one
// as a wrong login (MariaDB says no more), which the station shows as such.
TEST_F(TlsConnection, APlainConnectionToAServerThatRequiresTlsIsALoginRefused)
{
    server->RequireSecureTransport(true);
    QString className;
    TMyConnection plain;
    plain.UseSettings(settingsFor(server->Address(), QString()));
    try {
        plain.Open();
        FAIL() << "a plain connection was taken";
    } catch (const EMyError &e) {
        EXPECT_EQ(e.ErrorCode(), 1045) << e.Message().toStdString();
    }
    EXPECT_EQ(refusalOf(verified()), QString());
}

// A server that asks for a certificate of the client (REQUIRE X509).
TEST_F(TlsConnection, AClientCertificateIsPresentedAndAKeyThatDoesNotMatchIsNamed)
{
    const QString user = QStringLiteral("mit_zertifikat");
    server->RootSql(QStringLiteral("CREATE OR REPLACE USER '%1'@'127.0.0.1' IDENTIFIED BY 'geheim' REQUIRE X509").arg(user));
    ConnectionSettings s = verified();
    s.Username = user;
    s.Password = QStringLiteral("geheim");
    EXPECT_TRUE(refusalOf(s).startsWith(QStringLiteral("Access denied"))) << refusalOf(s).toStdString();
    s.Tls.CertFile = server->ClientCertificate();
    s.Tls.KeyFile = server->ClientKey();
    EXPECT_EQ(refusalOf(s), QString());
    s.Tls.KeyFile = server->Made(QStringLiteral("wrong.key"));
    EXPECT_EQ(refusalOf(s), QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: Zertifikat und Schlüssel dieses "
                                           "Rechners passen nicht zusammen"));
}

TEST(TlsRefusalText, TheClientLibrarysWordsAreSortedByCause)
{
    using TlsRefusal::Cause;
    const struct {
        const char *text;
        Cause cause;
    } cases[] = {
        {"TLS/SSL error: self-signed certificate in certificate chain", Cause::UnknownCa},
        {"TLS/SSL error: unable to get local issuer certificate", Cause::UnknownCa},
        {"TLS/SSL error: Validation of SSL server certificate failed", Cause::WrongHostName},
        {"TLS/SSL error: certificate has expired", Cause::Expired},
        {"TLS/SSL error: certificate is not yet valid", Cause::NotYetValid},
        {"TLS/SSL error: SSL is required, but the server does not support it", Cause::ServerWithoutTls},
        {"TLS/SSL error: key values mismatch", Cause::ClientKeyMismatch},
        {"TLS/SSL error: No such file or directory (2)", Cause::Other},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(TlsRefusal::CauseOf(QString::fromLatin1(c.text))), int(c.cause)) << c.text;
    // What the library said is kept where no cause is known.
    EXPECT_EQ(TlsRefusal::Text(Cause::Other, QString(), QStringLiteral("TLS/SSL error: x")),
              QStringLiteral("Verschlüsselte Verbindung zur Datenbank abgelehnt: TLS/SSL error: x"));
}
