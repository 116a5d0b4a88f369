#pragma once
// The data module of the station: the settings read from Einstellungen.ini, the one
// database connection and the three queries of the main screen and the measurement.

#include "config/DatabaseTlsSettings.h"
#include "config/EntranceSettings.h"
#include "config/GridSettings.h"
#include "config/LanguageSettings.h"
#include "config/VerificationSettings.h"
#include "config/WelcomeSettings.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"

#include <QObject>
#include <QString>
#include <memory>

class TIniFile;

// True once the settings were read and found complete; the file is then never read again.
extern bool bEinstellungen_gelesen;

class TFDM : public QObject {
    Q_OBJECT
public:
    explicit TFDM(QObject *parent = nullptr);
    ~TFDM() override;

    // Reads the settings (while they are not read) and opens the connection with them.
    // True when this call opened the connection.
    bool MitDB_Verbinden();

    // Reads the settings (while they are not read) with the same messages, without
    // connecting, and puts the deciphered values into MyCon for the next connect (the
    // database worker takes them from there). False when the settings are incomplete;
    // error then holds the reason a connect would give.
    bool PrepareConnection(QString *error = nullptr);

    // Settings as read; the three credentials stay enciphered.
    QString Server_DB;
    QString Server_Protocol;
    QString Server_User;
    QString Server_Passwort;
    QString Server_Hostname;
    int Server_Port = 0;
    QString Server_MD5Hash;
    QString COM_Port;
    // Optional device path of the tester's port (USB adapters, the simulator).
    QString COM_Geraet;
    // Optional name of the station in the web overview (its host name otherwise).
    QString Station_Name;
    // Badge reader, validity window and door; all off unless the file switches them on.
    EntranceSettings Entrance;
    // The grid's reload interval and the photo store's size.
    GridSettings Grid;
    // Who may check the tester against its reference resistors, and against which values.
    VerificationSettings Pruefgeraet;
    // The welcome page's greeting and the site's logo.
    WelcomeSettings Willkommen;
    // The language of the screens ([Sprache]); German unless the file names another.
    LanguageSettings Sprache;
    // TLS to the database ([DB_TLS]); off unless the file asks for it.
    DatabaseTlsSettings DbTls;

    // Where the settings file is read from: next to the executable.
    QString SettingsPath;

    TMyConnection *MyCon;
    TMyQuery *quMitarbeiter;
    TMyQuery *quBuchen;
    TMyQuery *quSuchen;

    static QString DefaultSettingsPath();

private:
    friend struct TFDMTestAccess;
    bool Einstellungen_lesen();
    void putSettingsIntoConnection();

    std::unique_ptr<TIniFile> Quandrix_Ini;
};

extern TFDM *FDM;
