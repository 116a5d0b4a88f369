#pragma once
// Writes and checks Einstellungen.ini for a station: the three credentials enciphered
// with the configuration cipher and the integrity digest over them.

#include "config/EntranceSettings.h"

#include <QString>
#include <cstdint>

// The inverse of the station's deciphering: each cipher byte is the plain byte XOR the
// high byte of the running key, which then advances from that cipher byte.
QString Text_verschluesseln(const QString &plainText, std::uint16_t key);

struct StationSettings {
    QString user;
    QString password;
    QString host;
    int port = 3306;
    QString database;
    QString protocol = QStringLiteral("TCP");
    QString comPort = QStringLiteral("1");
    QString device;  // optional "Geraet": device path of the tester's port
    EntranceSettings entrance;  // badge reader, validity window, door (all off by default)
};

// The digest the station expects over the enciphered values as written to the file.
QString SettingsDigest(const QString &userHex, const QString &passwordHex, const QString &hostHex);

// Writes the file (UTF-8, CR LF). Throws EInOutError when it cannot be written.
void WriteSettingsFile(const QString &path, const StationSettings &settings);

enum class SettingsCheck { Matches, Mismatch, Incomplete };
SettingsCheck CheckSettingsFile(const QString &path);
