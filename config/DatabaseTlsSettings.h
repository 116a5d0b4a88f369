#pragma once
// TLS to the database server from a settings file: the station's Einstellungen.ini and
// the web overview's Auswertung.ini carry the same section, which older stations do not
// know and pass over.
//
//   [DB_TLS]  Pflicht=J            encrypted, with the server's certificate verified
//                                  against the CA and the host name, or no connection
//             CA=ca.pem            the site CA's certificate (PEM)
//             Zertifikat=…  Schluessel=…   optional: this computer's certificate and key,
//                                  for servers that ask for one (REQUIRE X509)
//
// Paths may be relative to the settings file's folder. Without the section, or with
// Pflicht=N, the connection stays as it was (plain). A value that cannot be used never
// turns TLS off: with an unknown Pflicht the connection is required to be encrypted, and
// the problem is named (German, for the settings writer's check and the log).

#include "db/DatabaseTls.h"

#include <QString>
#include <QStringList>

#include <optional>

class TIniFile;

struct DatabaseTlsSettings {
    DatabaseTls Tls;
    QStringList Problems;  // values that cannot be used (TLS then stays required)
    QStringList Notes;     // worth knowing, no fault

    // From the section's four values as written (nullopt: key missing).
    static DatabaseTlsSettings FromValues(const std::optional<QString> &pflicht, const std::optional<QString> &ca,
                                          const std::optional<QString> &zertifikat, const std::optional<QString> &schluessel,
                                          const QString &settingsFolder);
    static DatabaseTlsSettings Read(const TIniFile &ini);
};

namespace DatabaseTlsKeys {
inline const QString Section = QStringLiteral("DB_TLS");
inline const QString Pflicht = QStringLiteral("Pflicht");
inline const QString CA = QStringLiteral("CA");
inline const QString Zertifikat = QStringLiteral("Zertifikat");
inline const QString Schluessel = QStringLiteral("Schluessel");
}  // namespace DatabaseTlsKeys
