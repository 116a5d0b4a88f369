#pragma once
// Einstellungen.ini as the station reads it: the values with their defaults, the
// completeness test, the integrity digest, and a check that names every problem the
// station would meet with a file. The station's data module and the settings writer's
// check both use this, so the check can never say "OK" to a file the station refuses.

#include <QList>
#include <QString>

class TIniFile;

namespace SettingsFile {

inline const QString kSectionTester = QStringLiteral("Personenerdung");
inline const QString kSectionServer = QStringLiteral("DB_Server");
// The default of a text value that must be present; the value itself counts as missing.
inline const QString kMissing = QStringLiteral("ERROR");

// The station's two messages about the file.
extern const QString M1;  // values missing or unreadable
extern const QString M2;  // digest does not match
// The first line of the station's message when the connection cannot be made.
extern const QString kConnectionFailed;

// The values in the order the station reads them; the credentials stay enciphered.
struct Values {
    QString COM_Port;
    QString COM_Geraet;
    QString Server_User;
    QString Server_Passwort;
    QString Server_Hostname;
    int Server_Port = 0;
    QString Server_DB;
    QString Server_Protocol;
    QString Server_MD5Hash;
};

// Reads the values in order into values. A port that is no integer raises EConvertError;
// the values read before it keep their new contents, those after it stay as they were.
void Read(const TIniFile &ini, Values &values);

// The key of the first value that counts as missing, in the order of the completeness
// test; empty when the values are complete.
QString FirstMissing(const Values &values);

// The digest over the three enciphered credentials as written and the settings salt.
QString Digest(const QString &userHex, const QString &passwordHex, const QString &hostHex);
QString Digest(const QString &userHex, const QString &passwordHex, const QString &hostHex, const QString &salt);

struct Problem {
    QString section;
    QString key;             // empty when the whole file or section is meant
    QString text;            // what is wrong, in German
    QString stationMessage;  // the message the station shows because of it
    bool fatal = true;       // false: a note; the station goes on without complaint
};

// Every problem the station would meet with this file, in the order it meets them.
QList<Problem> Check(const TIniFile &ini);
// One line of a problem for a person: "[Section] Key: text – die Station meldet: ...".
QString Describe(const Problem &problem);

}  // namespace SettingsFile
