#include "config/SettingsFile.h"

#include "config/ToolHashMD5.h"
#include "config/uEncrypt.h"
#include "platform/AnsiCodePage.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QStringDecoder>

namespace SettingsFile {

const QString M1 = QStringLiteral(
    "Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\r\n\r\n"
    "Das Programm wird nach dem dritten Fehlversuch vorsorglich beendet.");
const QString M2 = QStringLiteral(
    "Die Datei Einstellungen.ini scheint beschädigt zu sein.\r\n"
    "Bitte verständigen Sie einen Administrator!\r\n\r\n"
    "Das Programm wird vorsorglich beendet.");
const QString kConnectionFailed = QStringLiteral("Fehler beim verbinden mit der Datenbank!");

namespace {

const QString kCom = QStringLiteral("COM");
const QString kGeraet = QStringLiteral("Geraet");
const QString kUsername = QStringLiteral("Username");
const QString kPasswort = QStringLiteral("Passwort");
const QString kHostname = QStringLiteral("Hostname");
const QString kPort = QStringLiteral("Port");
const QString kDbName = QStringLiteral("DB_Name");
const QString kProtokoll = QStringLiteral("Protokoll");
const QString kMd5Hash = QStringLiteral("MD5-Hash");
// What the measurement screen shows when the tester's port does not open.
const QString kTesterPortFailed = QStringLiteral("Die Verbindung zum Testgerät konnte nicht hergestellt werden.");

QString firstLine(const QString &message)
{
    return message.section(QLatin1Char('\r'), 0, 0);
}

}  // namespace

void Read(const TIniFile &ini, Values &v)
{
    v.COM_Port = ini.ReadString(kSectionTester, kCom, QStringLiteral("1"));
    v.COM_Geraet = ini.ReadString(kSectionTester, kGeraet, QString());
    v.Server_User = ini.ReadString(kSectionServer, kUsername, kMissing);
    v.Server_Passwort = ini.ReadString(kSectionServer, kPasswort, kMissing);
    v.Server_Hostname = ini.ReadString(kSectionServer, kHostname, kMissing);
    v.Server_Port = StrToInt(ini.ReadString(kSectionServer, kPort, QStringLiteral("0")));
    v.Server_DB = ini.ReadString(kSectionServer, kDbName, kMissing);
    v.Server_Protocol = ini.ReadString(kSectionServer, kProtokoll, kMissing);
    v.Server_MD5Hash = ini.ReadString(kSectionServer, kMd5Hash, kMissing);
}

QString FirstMissing(const Values &v)
{
    if (v.Server_User == kMissing)
        return kUsername;
    if (v.Server_Passwort == kMissing)
        return kPasswort;
    if (v.Server_Port == 0)
        return kPort;
    if (v.Server_Hostname == kMissing)
        return kHostname;
    if (v.Server_DB == kMissing)
        return kDbName;
    if (v.Server_Protocol == kMissing)
        return kProtokoll;
    if (v.Server_MD5Hash == kMissing)
        return kMd5Hash;
    return QString();
}

QString Digest(const QString &userHex, const QString &passwordHex, const QString &hostHex, const QString &salt)
{
    return QString::fromLatin1(MD5Hex(MD5String(StringToAnsi(userHex + passwordHex + hostHex + salt))));
}

QString Digest(const QString &userHex, const QString &passwordHex, const QString &hostHex)
{
    return Digest(userHex, passwordHex, hostHex, SettingsSalt());
}

QList<Problem> Check(const TIniFile &ini)
{
    QList<Problem> problems;
    const auto fault = [&problems](const QString &section, const QString &key, const QString &text, const QString &message) {
        problems.append(Problem{section, key, text, message, true});
    };
    if (!ini.Loaded()) {
        fault(QString(), QString(), QStringLiteral("Die Datei fehlt oder kann nicht gelesen werden."), M1);
        return problems;
    }

    // The tester's port: the station falls back to COM 1; a number it cannot convert
    // fails only when a measurement opens the port.
    if (!ini.ValueExists(kSectionTester, kCom)) {
        problems.append(Problem{kSectionTester, kCom,
                                ini.SectionExists(kSectionTester) ? QStringLiteral("fehlt; die Station nimmt COM 1.")
                                                                  : QStringLiteral("Der Abschnitt fehlt; die Station nimmt COM 1."),
                                QString(), false});
    } else {
        const QString com = ini.ReadString(kSectionTester, kCom, QString());
        int number = 0;
        if (!TryStrToInt(com, number))
            fault(kSectionTester, kCom, QStringLiteral("\"%1\" ist keine Zahl.").arg(com), kTesterPortFailed);
        else if (number < 1 && ini.ReadString(kSectionTester, kGeraet, QString()).isEmpty())
            fault(kSectionTester, kCom, QStringLiteral("%1 benennt keinen Anschluss (COM-Nummern beginnen bei 1).").arg(number),
                  kTesterPortFailed);
    }

    if (!ini.SectionExists(kSectionServer)) {
        fault(kSectionServer, QString(), QStringLiteral("Der Abschnitt fehlt."), M1);
        return problems;
    }
    bool present = true;  // every value that the digest and the connection need
    for (const QString &key : {kUsername, kPasswort, kHostname, kPort, kDbName, kProtokoll, kMd5Hash}) {
        if (!ini.ValueExists(kSectionServer, key)) {
            fault(kSectionServer, key, QStringLiteral("fehlt."), M1);
            present = false;
        } else if (key != kPort && ini.ReadString(kSectionServer, key, QString()) == kMissing) {
            fault(kSectionServer, key, QStringLiteral("hat den Wert \"ERROR\", den die Station als fehlend wertet."), M1);
            present = false;
        }
    }

    if (ini.ValueExists(kSectionServer, kPort)) {
        const QString text = ini.ReadString(kSectionServer, kPort, QString());
        int port = 0;
        if (!TryStrToInt(text, port))
            fault(kSectionServer, kPort, QStringLiteral("\"%1\" ist keine ganze Zahl.").arg(text), M1);
        else if (port == 0)
            fault(kSectionServer, kPort, QStringLiteral("ist 0."), M1);
        else if (port < 0 || port > 65535)
            fault(kSectionServer, kPort, QStringLiteral("%1 liegt nicht zwischen 1 und 65535.").arg(port), kConnectionFailed);
    }

    const QString user = ini.ReadString(kSectionServer, kUsername, kMissing);
    const QString password = ini.ReadString(kSectionServer, kPasswort, kMissing);
    const QString host = ini.ReadString(kSectionServer, kHostname, kMissing);
    const QString digest = ini.ReadString(kSectionServer, kMd5Hash, kMissing);
    if (present) {
        const QString expected = Digest(user, password, host);
        if (digest != expected) {
            fault(kSectionServer, kMd5Hash,
                  digest.compare(expected, Qt::CaseInsensitive) == 0
                      ? QStringLiteral("ist in Kleinbuchstaben geschrieben; die Station verlangt Großbuchstaben.")
                      : QStringLiteral("passt nicht zu Username, Passwort und Hostname (Datei verändert oder mit "
                                       "anderen Schlüsseln geschrieben)."),
                  M2);
        }
    }

    // The credentials are deciphered only when the station connects.
    for (const auto &[key, hex] : {std::pair{kUsername, user}, std::pair{kPasswort, password}, std::pair{kHostname, host}}) {
        if (hex == kMissing)
            continue;
        try {
            const QByteArray plain = DecipherBytes(hex, ConfigurationKey(), BuildCipherConstants());
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(plain);
            if (utf8.hasError())
                fault(kSectionServer, key, QStringLiteral("lässt sich nicht zu Text entschlüsseln (mit anderen Schlüsseln geschrieben?)."),
                      kConnectionFailed);
            else if (text.isEmpty())
                fault(kSectionServer, key, QStringLiteral("ist leer."), kConnectionFailed);
        } catch (const Exception &) {
            fault(kSectionServer, key, QStringLiteral("ist kein Hex-Text und lässt sich nicht entschlüsseln."), kConnectionFailed);
        }
    }
    return problems;
}

QString Describe(const Problem &problem)
{
    QString line = problem.fatal ? QStringLiteral("FEHLER: ") : QStringLiteral("HINWEIS: ");
    if (!problem.section.isEmpty())
        line += QLatin1Char('[') + problem.section + QLatin1Char(']') + QLatin1Char(' ');
    if (!problem.key.isEmpty())
        line += problem.key + QStringLiteral(": ");
    line += problem.text;
    if (!problem.stationMessage.isEmpty())
        line += QStringLiteral(" Die Station meldet: \"") + firstLine(problem.stationMessage) + QLatin1Char('"');
    return line;
}

}  // namespace SettingsFile
