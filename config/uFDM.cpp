#include "config/uFDM.h"

#include "config/ToolHashMD5.h"
#include "config/uEncrypt.h"
#include "platform/AnsiCodePage.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>

bool bEinstellungen_gelesen = false;
TFDM *FDM = nullptr;

namespace {

const QString kMissing = QStringLiteral("ERROR");

const QString kSettingsUnreadable = QStringLiteral(
    "Fehler beim einlesen der Daten aus der Datei Einstellungen.ini!\r\n\r\n"
    "Das Programm wird nach dem dritten Fehlversuch vorsorglich beendet.");

const QString kSettingsDamaged = QStringLiteral(
    "Die Datei Einstellungen.ini scheint beschädigt zu sein.\r\n"
    "Bitte verständigen Sie einen Administrator!\r\n\r\n"
    "Das Programm wird vorsorglich beendet.");

}  // namespace

TFDM::TFDM(QObject *parent)
    : QObject(parent),
      EinstellungenDatei(DefaultSettingsPath()),
      MyCon(new TMyConnection(this)),
      quMitarbeiter(new TMyQuery(MyCon, this)),
      quBuchen(new TMyQuery(MyCon, this)),
      quSuchen(new TMyQuery(MyCon, this))
{
    MyCon->Username = QStringLiteral("root");
}

TFDM::~TFDM() = default;

QString TFDM::DefaultSettingsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Einstellungen.ini"));
}

bool TFDM::Einstellungen_lesen()
{
    bool result = true;
    try {
        Quandrix_Ini = std::make_unique<TIniFile>(EinstellungenDatei);
        Eingang = EntranceSettings::Read(*Quandrix_Ini);
        const QString personenerdung = QStringLiteral("Personenerdung");
        const QString dbServer = QStringLiteral("DB_Server");

        COM_Port = Quandrix_Ini->ReadString(personenerdung, QStringLiteral("COM"), QStringLiteral("1"));
        COM_Geraet = Quandrix_Ini->ReadString(personenerdung, QStringLiteral("Geraet"), QString());
        Server_User = Quandrix_Ini->ReadString(dbServer, QStringLiteral("Username"), kMissing);
        Server_Passwort = Quandrix_Ini->ReadString(dbServer, QStringLiteral("Passwort"), kMissing);
        Server_Hostname = Quandrix_Ini->ReadString(dbServer, QStringLiteral("Hostname"), kMissing);
        Server_Port = StrToInt(Quandrix_Ini->ReadString(dbServer, QStringLiteral("Port"), QStringLiteral("0")));
        Server_DB = Quandrix_Ini->ReadString(dbServer, QStringLiteral("DB_Name"), kMissing);
        Server_Protocol = Quandrix_Ini->ReadString(dbServer, QStringLiteral("Protokoll"), kMissing);
        Server_MD5Hash = Quandrix_Ini->ReadString(dbServer, QStringLiteral("MD5-Hash"), kMissing);

        bEinstellungen_gelesen = true;

        const bool complete = Server_User != kMissing && Server_Passwort != kMissing && Server_Port != 0
                           && Server_Hostname != kMissing && Server_DB != kMissing
                           && Server_Protocol != kMissing && Server_MD5Hash != kMissing;
        if (!complete) {
            Dialogs::ShowMessage(kSettingsUnreadable);
            result = false;
            bEinstellungen_gelesen = false;
        } else {
            const QString joined = Server_User + Server_Passwort + Server_Hostname + SettingsSalt();
            const QString digest = QString::fromLatin1(MD5Hex(MD5String(StringToAnsi(joined))));
            if (digest != Server_MD5Hash)
                Dialogs::ShowMessage(kSettingsDamaged);
        }
    } catch (const Exception &) {
        Dialogs::ShowMessage(kSettingsUnreadable);
        result = false;
        bEinstellungen_gelesen = false;
    }
    Quandrix_Ini.reset();
    return result;
}

void TFDM::putSettingsIntoConnection()
{
    MyCon->Database = UpperCaseAscii(Server_DB);
    MyCon->Port = Server_Port;
    // Deciphered only on the way into the connection; kept nowhere else.
    MyCon->Username = Text_entschluesseln(Server_User, ConfigurationKey());
    MyCon->Password = Text_entschluesseln(Server_Passwort, ConfigurationKey());
    MyCon->Server = Text_entschluesseln(Server_Hostname, ConfigurationKey());
}

bool TFDM::MitDB_Verbinden()
{
    bool result = false;
    try {
        if (!bEinstellungen_gelesen)
            result = Einstellungen_lesen();
        if (bEinstellungen_gelesen) {
            putSettingsIntoConnection();
            MyCon->SetConnected(true);
            result = true;
        }
    } catch (const Exception &e) {
        Dialogs::ShowMessage(QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\n") + DescribeException(e, QStringLiteral(":")));
        result = false;
    }
    return result;
}

bool TFDM::Verbindungsdaten_vorbereiten(QString *error)
{
    if (!bEinstellungen_gelesen)
        Einstellungen_lesen();
    if (!bEinstellungen_gelesen)
        return false;
    try {
        putSettingsIntoConnection();
    } catch (const Exception &e) {
        if (error)
            *error = DescribeException(e, QStringLiteral(":"));
        return false;
    }
    return true;
}
