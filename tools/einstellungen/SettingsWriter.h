#pragma once
// Writes and checks Einstellungen.ini for a station: the three credentials enciphered
// with the configuration cipher and the integrity digest over them. What is written is
// first read back with the station's own reading code; a file the station would refuse
// or read differently is never written.

#include "config/EntranceSettings.h"
#include "config/LanguageSettings.h"
#include "config/SettingsFile.h"
#include "config/VerificationSettings.h"
#include "config/uEncrypt.h"
#include "db/DatabaseTls.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The inverse of the station's deciphering: each cipher byte is the plain byte XOR the
// high byte of the running key, which then advances from that cipher byte.
QString Bytes_verschluesseln(const QByteArray &plain, std::uint16_t key, CipherConstants constants);
// UTF-8 of the text, with the build's constants.
QString Text_verschluesseln(const QString &plainText, std::uint16_t key);

struct StationSettings {
    QString user;
    QString password;
    QString host;
    int port = 3306;
    QString database;
    QString protocol = QStringLiteral("TCP");
    QString comPort = QStringLiteral("1");
    QString device;                    // optional "Geraet": device path of the tester's port
    QString station;                   // optional "Station": the station's name in the overview (else its host name)
    EntranceSettings entrance;         // badge reader, validity window, door (all off by default)
    VerificationSettings pruefgeraet;  // the tester's check against reference resistors (off by default)
    LanguageSettings sprache;          // the language of the screens (German by default)
    // [Willkommen]: the welcome page's greeting (none: the station's own) and the site's
    // logo (a picture file; empty: none). Written only when one of them is given.
    std::optional<QString> willkommenText;
    QString willkommenLogo;
    DatabaseTls tls;  // TLS to the database (off by default: plain, as older stations)
};

// Settings the writer will not write; the message lists every reason, one a line.
SCHWELLWACHT_EXCEPTION(ESettingsRefused, Exception)

// Why these settings cannot be written, one German sentence each naming the option;
// empty when they can.
QStringList Refusals(const StationSettings &settings);

// The file's content (UTF-8, CR LF), without any check.
QByteArray SettingsText(const StationSettings &settings);

// Writes the file: refused settings raise ESettingsRefused and write nothing; an
// existing file is replaced as a whole or not at all (written beside it, then renamed)
// and keeps its owner, group and mode. Throws EInOutError when it cannot be written.
void WriteSettingsFile(const QString &path, const StationSettings &settings);

// Every problem the station would meet with the file at path.
QList<SettingsFile::Problem> CheckSettingsFile(const QString &path);
