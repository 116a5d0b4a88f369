#include "tools/einstellungen/SettingsWriter.h"

#include "config/BuildSettings.h"
#include "config/ToolHashMD5.h"
#include "config/uEncrypt.h"
#include "platform/AnsiCodePage.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "tools/einstellungen/EntranceOptions.h"

#include <QFile>
#include <QSaveFile>

QString Text_verschluesseln(const QString &plainText, std::uint16_t key)
{
    const QByteArray plain = plainText.toUtf8();
    QString hex;
    hex.reserve(plain.size() * 2);
    std::uint16_t k = key;
    for (char byte : plain) {
        const auto c = std::uint8_t(std::uint8_t(byte) ^ std::uint8_t(k >> 8));
        hex += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        k = std::uint16_t((std::uint16_t(k + c) * BuildSettings::KeyMultiplier) + BuildSettings::KeyAddend);
    }
    return hex;
}

QString SettingsDigest(const QString &userHex, const QString &passwordHex, const QString &hostHex)
{
    const QString joined = userHex + passwordHex + hostHex + SettingsSalt();
    return QString::fromLatin1(MD5Hex(MD5String(StringToAnsi(joined))));
}

void WriteSettingsFile(const QString &path, const StationSettings &s)
{
    const QString userHex = Text_verschluesseln(s.user, ConfigurationKey());
    const QString passwordHex = Text_verschluesseln(s.password, ConfigurationKey());
    const QString hostHex = Text_verschluesseln(s.host, ConfigurationKey());

    QString text;
    text += QStringLiteral("[Personenerdung]\r\n");
    text += QStringLiteral("COM=%1\r\n").arg(s.comPort);
    if (!s.device.isEmpty())
        text += QStringLiteral("Geraet=%1\r\n").arg(s.device);
    text += EntranceTesterLines(s.entrance);
    text += QStringLiteral("\r\n[DB_Server]\r\n");
    text += QStringLiteral("Username=%1\r\n").arg(userHex);
    text += QStringLiteral("Passwort=%1\r\n").arg(passwordHex);
    text += QStringLiteral("Hostname=%1\r\n").arg(hostHex);
    text += QStringLiteral("Port=%1\r\n").arg(s.port);
    text += QStringLiteral("DB_Name=%1\r\n").arg(s.database);
    text += QStringLiteral("Protokoll=%1\r\n").arg(s.protocol);
    text += QStringLiteral("MD5-Hash=%1\r\n").arg(SettingsDigest(userHex, passwordHex, hostHex));
    text += EntranceDoorSection(s.entrance);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw EInOutError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, file.errorString()));
    // The file holds enciphered credentials: readable by its owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

SettingsCheck CheckSettingsFile(const QString &path)
{
    const TIniFile ini(path);
    const QString missing = QStringLiteral("ERROR");
    const QString section = QStringLiteral("DB_Server");
    const QString user = ini.ReadString(section, QStringLiteral("Username"), missing);
    const QString password = ini.ReadString(section, QStringLiteral("Passwort"), missing);
    const QString host = ini.ReadString(section, QStringLiteral("Hostname"), missing);
    const QString digest = ini.ReadString(section, QStringLiteral("MD5-Hash"), missing);
    if (user == missing || password == missing || host == missing || digest == missing)
        return SettingsCheck::Incomplete;
    return SettingsDigest(user, password, host) == digest ? SettingsCheck::Matches : SettingsCheck::Mismatch;
}
