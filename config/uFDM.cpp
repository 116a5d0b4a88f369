/*
 * Reads Einstellungen.ini into the data module's fields and hands the deciphered credentials to
 * the one connection. Einstellungen_lesen fills the fields and leaves bEinstellungen_gelesen set
 * only when the file is complete. MitDB_Verbinden and PrepareConnection both read the file while
 * that flag is false and then call putSettingsIntoConnection; only MitDB_Verbinden goes on to
 * connect. A failed read leaves the flag false, so the next call reads the file again.
 */
#include "config/uFDM.h"

#include "config/EntranceSettings.h"
#include "config/SettingsFile.h"
#include "config/uEncrypt.h"
#include "platform/Convert.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

bool bEinstellungen_gelesen = false;
TFDM *FDM = nullptr;

TFDM::TFDM(QObject *parent)
    : QObject(parent),
      SettingsPath(DefaultSettingsPath()),
      MyCon(new TMyConnection(this)),
      quMitarbeiter(new TMyQuery(MyCon, this)),
      quBuchen(new TMyQuery(MyCon, this)),
      quSuchen(new TMyQuery(MyCon, this))
{
    // A placeholder only: putSettingsIntoConnection replaces it with the deciphered user before
    // any connect made through this module.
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
    // Seeded from the fields themselves, so if reading fails before SettingsFile::Read touches a
    // value, the guard writes the old value back unchanged.
    SettingsFile::Values values{COM_Port,    COM_Geraet, Server_User,     Server_Passwort, Server_Hostname,
                                Server_Port, Server_DB,  Server_Protocol, Server_MD5Hash};
    // The fields take what was read, also when reading stops half way.
    const auto take = qScopeGuard([&] {
        COM_Port = values.COM_Port;
        COM_Geraet = values.COM_Geraet;
        Server_User = values.Server_User;
        Server_Passwort = values.Server_Passwort;
        Server_Hostname = values.Server_Hostname;
        Server_Port = values.Server_Port;
        Server_DB = values.Server_DB;
        Server_Protocol = values.Server_Protocol;
        Server_MD5Hash = values.Server_MD5Hash;
    });
    try {
        Quandrix_Ini = std::make_unique<TIniFile>(SettingsPath);
        // Each section is assigned as soon as it is read, so an exception further on leaves the
        // earlier sections in place.
        Entrance = EntranceSettings::Read(*Quandrix_Ini);
        Grid = GridSettings::Read(*Quandrix_Ini);
        Pruefgeraet = VerificationSettings::Read(*Quandrix_Ini);
        Willkommen = WelcomeSettings::Read(*Quandrix_Ini);
        Sprache = LanguageSettings::Read(*Quandrix_Ini);
        DbTls = DatabaseTlsSettings::Read(*Quandrix_Ini);
        Station_Name = Quandrix_Ini->ReadString(QStringLiteral("Personenerdung"), QStringLiteral("Station"), QString());
        SettingsFile::Read(*Quandrix_Ini, values);

        // Set before the checks so that only a missing value clears it again. A digest mismatch
        // below only warns: the settings still count as read and the result stays true.
        bEinstellungen_gelesen = true;
        if (!SettingsFile::FirstMissing(values).isEmpty()) {
            Dialogs::ShowMessage(SettingsFile::M1);
            result = false;
            bEinstellungen_gelesen = false;
        } else if (SettingsFile::Digest(values.Server_User, values.Server_Passwort, values.Server_Hostname) != values.Server_MD5Hash) {
            Dialogs::ShowMessage(SettingsFile::M2);
        }
    } catch (const Exception &) {
        Dialogs::ShowMessage(SettingsFile::M1);
        result = false;
        bEinstellungen_gelesen = false;
    }
    // The ini object is released after every read that ends here, failed or not; later steps work
    // from the fields alone.
    Quandrix_Ini.reset();
    return result;
}

void TFDM::putSettingsIntoConnection()
{
    // The assignments run in this order. A non-hex pair in an enciphered value makes
    // Text_entschluesseln raise EConvertError, which leaves the database and port already set and
    // the later values untouched.
    MyCon->Database = UpperCaseAscii(Server_DB);
    MyCon->Port = Server_Port;
    // Deciphered only on the way into the connection; kept nowhere else.
    MyCon->Username = Text_entschluesseln(Server_User, ConfigurationKey());
    MyCon->Password = Text_entschluesseln(Server_Passwort, ConfigurationKey());
    MyCon->Server = Text_entschluesseln(Server_Hostname, ConfigurationKey());
    MyCon->Tls = DbTls.Tls;
}

bool TFDM::MitDB_Verbinden()
{
    bool result = false;
    try {
        // result comes from the read. When the read succeeds it is overwritten below; when it
        // fails, the connect is skipped and false is returned.
        if (!bEinstellungen_gelesen)
            result = Einstellungen_lesen();
        if (bEinstellungen_gelesen) {
            putSettingsIntoConnection();
            MyCon->SetConnected(true);
            result = true;
        }
    } catch (const Exception &e) {
        Dialogs::ShowMessage(QStringLiteral("Fehler beim verbinden mit der Datenbank!\r\n\r\n")
                             + DescribeException(e, QStringLiteral(":")));
        result = false;
    }
    return result;
}

bool TFDM::PrepareConnection(QString *error)
{
    // The read's return value is ignored and the flag alone decides. A failed read has already
    // shown its message and leaves error untouched.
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
