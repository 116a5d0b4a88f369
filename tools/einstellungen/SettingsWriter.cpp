#include "tools/einstellungen/SettingsWriter.h"

#include "platform/Convert.h"
#include "platform/IniFile.h"
#include "platform/ReplaceFile.h"
#include "tools/einstellungen/EntranceOptions.h"
#include "tools/einstellungen/LanguageOptions.h"
#include "tools/einstellungen/TlsOptions.h"
#include "tools/einstellungen/VerificationOptions.h"

#include "config/WelcomeSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString Bytes_verschluesseln(const QByteArray &plain, std::uint16_t key, CipherConstants constants)
{
    static const char digits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(plain.size() * 2);
    std::uint16_t k = key;
    for (char byte : plain) {
        const auto c = std::uint8_t(std::uint8_t(byte) ^ std::uint8_t(k >> 8));
        hex += QLatin1Char(digits[c >> 4]);
        hex += QLatin1Char(digits[c & 0x0F]);
        k = NextCipherKey(k, c, constants);
    }
    return hex;
}

QString Text_verschluesseln(const QString &plainText, std::uint16_t key)
{
    return Bytes_verschluesseln(plainText.toUtf8(), key, BuildCipherConstants());
}

namespace {

bool hasControlCharacter(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

struct PlainValue {
    const char *option;
    QString section;
    QString key;
    QString value;
};

QList<PlainValue> plainValues(const StationSettings &s)
{
    using namespace SettingsFile;
    QList<PlainValue> values = {
        {"--com", kSectionTester, QStringLiteral("COM"), s.comPort},
        {"--database", kSectionServer, QStringLiteral("DB_Name"), s.database},
        {"--protocol", kSectionServer, QStringLiteral("Protokoll"), s.protocol},
    };
    if (!s.device.isEmpty())
        values.append({"--device", kSectionTester, QStringLiteral("Geraet"), s.device});
    if (!s.station.isEmpty())
        values.append({"--station", kSectionTester, QStringLiteral("Station"), s.station});
    if (s.willkommenText)
        values.append({"--willkommen-text", WelcomeKeys::Willkommen, WelcomeKeys::Text, *s.willkommenText});
    if (!s.willkommenLogo.isEmpty())
        values.append({"--willkommen-logo", WelcomeKeys::Willkommen, WelcomeKeys::Logo, s.willkommenLogo});
    return values;
}

}  // namespace

QStringList Refusals(const StationSettings &s)
{
    QStringList refusals;
    if (s.user.isEmpty())
        refusals << QStringLiteral("--user ist leer; die Station braucht den Benutzernamen der Datenbank.");
    if (s.host.isEmpty())
        refusals << QStringLiteral("--host ist leer; die Station braucht den Datenbank-Server.");
    if (s.password.isEmpty())
        refusals << QStringLiteral("Das Passwort ist leer; die Station braucht das Passwort des Datenbank-Benutzers.");
    if (s.port < 1 || s.port > 65535)
        refusals << QStringLiteral("--port muss eine Zahl von 1 bis 65535 sein.");
    if (s.database.isEmpty())
        refusals << QStringLiteral("--database ist leer; die Station braucht den Namen der Datenbank.");
    int com = 0;
    if (!TryStrToInt(s.comPort, com) || com < 1 || com > 256)
        refusals << QStringLiteral("--com muss eine Zahl von 1 bis 256 sein (die COM-Nummer des Testgeräts).");

    // Plain values stand on a line of their own: a line break would push the following
    // keys out of their section, and anything the station's reader trims, unquotes or
    // cuts would be read back as another value.
    const QByteArray text = SettingsText(s);
    const TIniFile readBack = TIniFile::FromBytes(text);
    for (const PlainValue &v : plainValues(s)) {
        const QString option = QString::fromLatin1(v.option);
        if (hasControlCharacter(v.value))
            refusals << QStringLiteral("%1 enthält einen Zeilenumbruch oder ein anderes Steuerzeichen.").arg(option);
        else if (v.value == SettingsFile::kMissing && v.key != QLatin1String("COM"))
            refusals << QStringLiteral("%1 darf nicht \"ERROR\" lauten; die Station liest das als fehlenden Wert.").arg(option);
        else if (readBack.ReadString(v.section, v.key, QString()) != v.value)
            refusals << QStringLiteral(
                            "%1 würde von der Station anders gelesen (Leerzeichen am Rand, umschließende "
                            "Anführungszeichen oder länger als %2 Zeichen).")
                            .arg(option)
                            .arg(TIniFile::MaxValueLength);
    }
    if (!refusals.isEmpty())
        return refusals;
    // A logo the station cannot show is no logo.
    refusals << WelcomeSettings::Read(readBack).Problems;

    // Last, the station's own check of the text as it would be written.
    for (const SettingsFile::Problem &problem : SettingsFile::Check(readBack)) {
        if (problem.fatal)
            refusals << SettingsFile::Describe(problem);
    }
    return refusals;
}

QByteArray SettingsText(const StationSettings &s)
{
    const QString userHex = Text_verschluesseln(s.user, ConfigurationKey());
    const QString passwordHex = Text_verschluesseln(s.password, ConfigurationKey());
    const QString hostHex = Text_verschluesseln(s.host, ConfigurationKey());

    QString text;
    text += QStringLiteral("[Personenerdung]\r\n");
    text += QStringLiteral("COM=%1\r\n").arg(s.comPort);
    if (!s.device.isEmpty())
        text += QStringLiteral("Geraet=%1\r\n").arg(s.device);
    if (!s.station.isEmpty())
        text += QStringLiteral("Station=%1\r\n").arg(s.station);
    text += EntranceTesterLines(s.entrance);
    text += QStringLiteral("\r\n[DB_Server]\r\n");
    text += QStringLiteral("Username=%1\r\n").arg(userHex);
    text += QStringLiteral("Passwort=%1\r\n").arg(passwordHex);
    text += QStringLiteral("Hostname=%1\r\n").arg(hostHex);
    text += QStringLiteral("Port=%1\r\n").arg(s.port);
    text += QStringLiteral("DB_Name=%1\r\n").arg(s.database);
    text += QStringLiteral("Protokoll=%1\r\n").arg(s.protocol);
    text += QStringLiteral("MD5-Hash=%1\r\n").arg(SettingsFile::Digest(userHex, passwordHex, hostHex));
    text += EntranceShiftSection(s.entrance);
    text += EntranceDoorSection(s.entrance);
    text += VerificationSection(s.pruefgeraet);
    text += LanguageSection(s.sprache);
    if (s.willkommenText || !s.willkommenLogo.isEmpty()) {
        text += QStringLiteral("\r\n[%1]\r\n").arg(WelcomeKeys::Willkommen);
        if (s.willkommenText)
            text += QStringLiteral("%1=%2\r\n").arg(WelcomeKeys::Text, *s.willkommenText);
        if (!s.willkommenLogo.isEmpty())
            text += QStringLiteral("%1=%2\r\n").arg(WelcomeKeys::Logo, s.willkommenLogo);
    }
    text += TlsSection(s.tls);
    return text.toUtf8();
}

void WriteSettingsFile(const QString &path, const StationSettings &settings)
{
    const QStringList refusals = Refusals(settings);
    if (!refusals.isEmpty())
        throw ESettingsRefused(refusals.join(QLatin1Char('\n')));

    // Written beside the target and renamed over it: a failure leaves an existing file as
    // it was. The file holds enciphered credentials: a new one is readable by its owner only,
    // an existing one keeps its owner, group and mode (the station's user must still read it).
    ReplaceFileKeepingOwner(path, SettingsText(settings), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QList<SettingsFile::Problem> CheckSettingsFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return {SettingsFile::Problem{QString(), QString(), QStringLiteral("%1 ist ein Ordner, keine Datei.").arg(path), SettingsFile::M1,
                                      true}};
    return SettingsFile::Check(TIniFile(path));
}
