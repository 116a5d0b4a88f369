#pragma once
// The service's own settings file (Auswertung.ini): where it listens, which database it
// reads with which read-only user, the second account for master data, and its users
// with their password hashes and roles.
//
//   [Dienst]      Adresse=127.0.0.1  Port=8080  SichereCookies=nein
//                 Arbeiter=4  ArbeiterLang=2  Verbindungen=4000  VerbindungenJeAdresse=64
//                 LeerlaufSekunden=30  KopfSekunden=10  InhaltSekunden=30
//                 FormularKB=16  HochladenMB=20  FotoArchivMB=1024 (the HR import's photo
//                 archive, uploaded alone and written to disk)
//                 Zertifikat=...  Schluessel=...   HTTPS with this certificate (PEM, the
//                 chain after it) and key (PEM, unencrypted); relative to this file; read
//                 again on SIGHUP
//   [Datenbank]   Server=127.0.0.1  Port=3306  Datenbank=SCHWELLWACHT  Benutzer=...
//                 Passwort=...  AbfrageSekunden=30
//   [DB_TLS]      Pflicht=J  CA=...  Zertifikat=...  Schluessel=...   TLS to the database,
//                 as in the stations' Einstellungen.ini (config/DatabaseTlsSettings.h)
//   [Stammdaten]  Benutzer=...  Passwort=...  Arbeiter=2
//                 the account for master data (same server and database); without it
//                 the master-data pages say that they are not set up
//   [Benutzer]    name=$argon2id$...
//   [Rollen]      name=verwalter   (everyone else reads only: Leser)
//                 name=datenschutz  (the access log only: who looked at whom)
//   [Personenerdung]  Gueltigkeit_Stunden=N, or Gueltigkeit=Schicht with Schichtbeginn=...
//   [Schichtbeginn_Abteilungen]  as in the stations' Einstellungen.ini (config/ValiditySettings.h):
//                 how long a pass counts ("bestanden", the API, the morning summary)
//   [Stationen]   StillMinuten=3  TestgeraetMinuten=5  WartenMinuten=10   when a station's
//                 problem turns red on the Stationen page and alerts
//   [Meldungen]   the alert mails: see MailSettings.h
//   [API], [Metriken]  the JSON API and /metrics: see ApiSettings.h
//
// Section and key names ignore case; ";" and "#" begin comment lines.

#include "auswertung/settings/ApiSettings.h"
#include "auswertung/settings/MailSettings.h"
#include "auswertung/settings/StationThresholds.h"
#include "db/ConnectionSettings.h"
#include "employees/ValidityRule.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

// A settings file that cannot be used; the text is the German message for the person.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Leser: today's pages and the reports (an absence without its kind). Verwalter: also
// the master data, the kinds of absences and a person's own copy. Datenschutz: the access
// log and nothing else.
enum class UserRole { Leser, Verwalter, Datenschutz };

struct AuswertungSettings {
    QString listenAddress = QStringLiteral("127.0.0.1");
    int listenPort = 8080;
    bool secureCookies = false;  // behind a TLS proxy: cookie only over HTTPS
    QString httpsCertificate;    // both set: the service speaks HTTPS itself
    QString httpsKey;
    bool Https() const { return !httpsCertificate.isEmpty(); }

    int workers = 4;        // threads with a read-only connection for the quick pages
    int reportWorkers = 2;  // the same for CSV, printed evidence and Auswertung
    int maxConnections = 4000;
    int maxConnectionsPerAddress = 64;  // 0: no limit (behind a proxy)
    int idleSeconds = 30;
    int headerSeconds = 10;
    int bodySeconds = 30;
    int formKilobytes = 16;    // body of a form (the login needs a few hundred bytes)
    int uploadMegabytes = 20;  // body of a route that takes files
    // The HR import's photo archive, sent alone and kept on disk: a ZIP without ZIP64 stays below 4 GB.
    int archiveMegabytes = 1024;

    // [Datenbank]: Server, Port, Datenbank, Benutzer, Passwort.
    ConnectionSettings database = [] {
        ConnectionSettings d;
        d.Server = QStringLiteral("127.0.0.1");
        d.Database = QStringLiteral("SCHWELLWACHT");
        return d;
    }();
    int statementSeconds = 30;  // max_statement_time: a runaway statement ends with a message

    // [Stammdaten]: the account that writes master data; server, port and database are
    // those of [Datenbank]. Empty user: master data cannot be kept here.
    ConnectionSettings masterData;
    int masterDataWorkers = 2;
    bool MasterDataConfigured() const { return !masterData.Username.isEmpty(); }

    ValiditySettings validity;  // the calendar day unless set
    ValidityRules Validity() const { return ValidityRules::From(validity); }

    StationThresholds stations;
    MailSettings mail;
    ApiSettings api;

    QMap<QString, QByteArray> users;   // lower-case name -> hash
    QMap<QString, QString> userNames;  // lower-case name -> name as written
    QMap<QString, UserRole> roles;     // lower-case name -> role; absent: Leser

    UserRole RoleOf(const QString &user) const { return roles.value(user.toLower(), UserRole::Leser); }

    // Throws SettingsError.
    static AuswertungSettings Load(const QString &fileName);

    // Adds the user or replaces the hash, and sets the role when one is given (a new user
    // without one reads only), keeping every other line of the file. A new file is
    // created readable by its owner only. Throws SettingsError.
    static void SetUser(const QString &fileName, const QString &name, const QByteArray &hash, std::optional<UserRole> role = std::nullopt);
    static bool ValidUserName(const QString &name);
    // "leser", "verwalter" or "datenschutz", any case; nothing for anything else.
    static std::optional<UserRole> RoleFromText(const QString &text);
    static QString RoleText(UserRole role);

private:
    static void readServiceLimit(AuswertungSettings &s, const QString &key, const QString &value);
};
