#include "auswertung/settings/AuswertungSettings.h"

#include "config/DatabaseTlsSettings.h"

#include "platform/Exceptions.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed().toLower();
    return {};
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

QStringList readLines(const QString &fileName, bool mustExist)
{
    QFile file(fileName);
    if (!file.exists() && !mustExist)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(
            QStringLiteral("Die Einstellungsdatei %1 kann nicht gelesen werden: %2").arg(fileName, file.errorString()).toStdString());
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}

int portValue(const QString &text, const QString &where)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw SettingsError(QStringLiteral("Ungültiger Port „%1“ in %2 (erlaubt: 1 bis 65535).").arg(text, where).toStdString());
    return port;
}

// A whole number within its range, or the German reason why not.
int boundedValue(const QString &text, const QString &key, const QString &section, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        throw SettingsError(QStringLiteral("Ungültiger Wert „%1“ für %2 in [%3] (erlaubt: %4 bis %5).")
                                .arg(text, key, section, QString::number(lowest), QString::number(highest))
                                .toStdString());
    return value;
}

// Sets key=value in the section, replacing the key's line (compared without regard to
// case) or adding it at the section's end; adds the section when it is missing.
void setEntry(QStringList &lines, const QString &sectionName, const QString &key, const QString &value)
{
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype sectionStart = -1, sectionEnd = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString header = sectionOf(lines.at(i));
        if (header.isEmpty())
            continue;
        if (sectionStart >= 0) {
            sectionEnd = i;
            break;
        }
        if (header == sectionName.toLower())
            sectionStart = i;
    }
    if (sectionStart < 0) {
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("[%1]").arg(sectionName) << entry;
        return;
    }
    for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
        const QString &line = lines.at(i);
        if (isComment(line))
            continue;
        if (line.left(line.indexOf(QLatin1Char('='))).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            return;
        }
    }
    qsizetype at = sectionEnd;
    while (at > sectionStart + 1 && lines.at(at - 1).trimmed().isEmpty())
        --at;
    lines.insert(at, entry);
}

}  // namespace

std::optional<UserRole> AuswertungSettings::RoleFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("leser"))
        return UserRole::Leser;
    if (t == QLatin1String("verwalter"))
        return UserRole::Verwalter;
    if (t == QLatin1String("datenschutz"))
        return UserRole::Datenschutz;
    return std::nullopt;
}

QString AuswertungSettings::RoleText(UserRole role)
{
    switch (role) {
        case UserRole::Verwalter:
            return QStringLiteral("verwalter");
        case UserRole::Datenschutz:
            return QStringLiteral("datenschutz");
        case UserRole::Leser:
            break;
    }
    return QStringLiteral("leser");
}

bool AuswertungSettings::ValidUserName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

void AuswertungSettings::readServiceLimit(AuswertungSettings &s, const QString &key, const QString &value)
{
    const struct {
        const char *key;
        int AuswertungSettings::*field;
        int lowest, highest;
    } limits[] = {
        {"arbeiter", &AuswertungSettings::workers, 1, 64},
        {"arbeiterlang", &AuswertungSettings::reportWorkers, 1, 16},
        {"verbindungen", &AuswertungSettings::maxConnections, 16, 60000},
        {"verbindungenjeadresse", &AuswertungSettings::maxConnectionsPerAddress, 0, 60000},
        {"leerlaufsekunden", &AuswertungSettings::idleSeconds, 1, 3600},
        {"kopfsekunden", &AuswertungSettings::headerSeconds, 1, 600},
        {"inhaltsekunden", &AuswertungSettings::bodySeconds, 1, 3600},
        {"formularkb", &AuswertungSettings::formKilobytes, 1, 1024},
        {"hochladenmb", &AuswertungSettings::uploadMegabytes, 1, 1024},
        {"fotoarchivmb", &AuswertungSettings::archiveMegabytes, 1, 4095},
    };
    for (const auto &limit : limits)
        if (key.compare(QLatin1String(limit.key), Qt::CaseInsensitive) == 0)
            s.*limit.field = boundedValue(value, key, QStringLiteral("Dienst"), limit.lowest, limit.highest);
}

AuswertungSettings AuswertungSettings::Load(const QString &fileName)
{
    AuswertungSettings s;
    QString section;
    // How long a pass counts is read as the stations read it, once the whole file is known.
    QHash<QString, QString> validityKeys;
    QList<QPair<QString, QString>> shiftDepartments;
    // [DB_TLS] as in the stations' Einstellungen.ini (config/DatabaseTlsSettings.h).
    std::optional<QString> tlsPflicht, tlsCa, tlsZertifikat, tlsSchluessel;
    for (const QString &line : readLines(fileName, true)) {
        if (isComment(line))
            continue;
        const QString header = sectionOf(line);
        if (!header.isEmpty()) {
            section = header;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        const QString k = key.toLower();
        if (section == QLatin1String("dienst")) {
            if (k == QLatin1String("adresse"))
                s.listenAddress = value;
            else if (k == QLatin1String("port"))
                s.listenPort = portValue(value, QStringLiteral("[Dienst]"));
            else if (k == QLatin1String("sicherecookies"))
                s.secureCookies = value.toLower() == QLatin1String("ja");
            else if (k == QLatin1String("zertifikat"))
                s.httpsCertificate = value;
            else if (k == QLatin1String("schluessel"))
                s.httpsKey = value;
            else
                readServiceLimit(s, key, value);
        } else if (section == QLatin1String("datenbank")) {
            if (k == QLatin1String("server"))
                s.database.Server = value;
            else if (k == QLatin1String("port"))
                s.database.Port = portValue(value, QStringLiteral("[Datenbank]"));
            else if (k == QLatin1String("datenbank"))
                s.database.Database = value;
            else if (k == QLatin1String("benutzer"))
                s.database.Username = value;
            else if (k == QLatin1String("passwort"))
                s.database.Password = value;
            else if (k == QLatin1String("abfragesekunden"))
                s.statementSeconds = boundedValue(value, key, QStringLiteral("Datenbank"), 1, 3600);
        } else if (section == DatabaseTlsKeys::Section.toLower()) {
            if (k == DatabaseTlsKeys::Pflicht.toLower())
                tlsPflicht = value;
            else if (k == DatabaseTlsKeys::CA.toLower())
                tlsCa = value;
            else if (k == DatabaseTlsKeys::Zertifikat.toLower())
                tlsZertifikat = value;
            else if (k == DatabaseTlsKeys::Schluessel.toLower())
                tlsSchluessel = value;
        } else if (section == QLatin1String("personenerdung")) {
            if (!validityKeys.contains(k))
                validityKeys.insert(k, value);
        } else if (section == ValidityKeys::Abteilungen.toLower()) {
            shiftDepartments.append({key, value});
        } else if (section == QLatin1String("stationen")) {
            if (k == QLatin1String("stillminuten"))
                s.stations.silentMinutes = boundedValue(value, key, QStringLiteral("Stationen"), 2, 1440);
            else if (k == QLatin1String("testgeraetminuten"))
                s.stations.testerMinutes = boundedValue(value, key, QStringLiteral("Stationen"), 0, 1440);
            else if (k == QLatin1String("wartenminuten"))
                s.stations.waitingMinutes = boundedValue(value, key, QStringLiteral("Stationen"), 0, 1440);
        } else if (section == QLatin1String("meldungen")) {
            try {
                s.mail.Read(key, value);
            } catch (const std::invalid_argument &e) {
                throw SettingsError(e.what());
            }
        } else if (section == QLatin1String("api") || section == QLatin1String("metriken")) {
            try {
                s.api.Read(section, key, value);
            } catch (const std::invalid_argument &e) {
                throw SettingsError(e.what());
            }
        } else if (section == QLatin1String("stammdaten")) {
            if (k == QLatin1String("benutzer"))
                s.masterData.Username = value;
            else if (k == QLatin1String("passwort"))
                s.masterData.Password = value;
            else if (k == QLatin1String("arbeiter"))
                s.masterDataWorkers = boundedValue(value, key, QStringLiteral("Stammdaten"), 1, 16);
        } else if (section == QLatin1String("benutzer")) {
            if (ValidUserName(key) && !s.users.contains(k)) {
                s.users.insert(k, value.toLatin1());
                s.userNames.insert(k, key);
            }
        } else if (section == QLatin1String("rollen")) {
            const std::optional<UserRole> role = RoleFromText(value);
            if (!role)
                throw SettingsError(QStringLiteral("Ungültige Rolle „%1“ für %2 in [Rollen] (erlaubt: leser, verwalter, datenschutz).")
                                        .arg(value, key)
                                        .toStdString());
            if (ValidUserName(key) && !s.roles.contains(k))
                s.roles.insert(k, *role);
        }
    }
    s.validity = ValiditySettings::Read(
        [&](const QString &key) -> std::optional<QString> {
            const auto found = validityKeys.constFind(key.toLower());
            return found == validityKeys.cend() ? std::nullopt : std::optional<QString>(*found);
        },
        shiftDepartments);
    // The stations leave an unusable value off; the overview would count otherwise than
    // they do, so it does not start.
    if (!s.validity.Problems.isEmpty())
        throw SettingsError(QStringLiteral("%1: %2 Die Auswertung zählt nicht anders als die Stationen und startet so nicht.")
                                .arg(fileName, s.validity.Problems.join(QLatin1Char(' ')))
                                .toStdString());
    if (s.database.Username.isEmpty())
        throw SettingsError(QStringLiteral("In %1 fehlt im Abschnitt [Datenbank] der Benutzer.").arg(fileName).toStdString());
    const DatabaseTlsSettings tls =
        DatabaseTlsSettings::FromValues(tlsPflicht, tlsCa, tlsZertifikat, tlsSchluessel, QFileInfo(fileName).absolutePath());
    if (!tls.Problems.isEmpty())
        throw SettingsError(QStringLiteral("%1: %2").arg(fileName, tls.Problems.join(QLatin1Char(' '))).toStdString());
    s.database.Tls = tls.Tls;
    if (s.httpsCertificate.isEmpty() != s.httpsKey.isEmpty())
        throw SettingsError(QStringLiteral("%1: In [Dienst] braucht HTTPS beides, Zertifikat und Schluessel.").arg(fileName).toStdString());
    if (s.Https()) {
        const QDir folder = QFileInfo(fileName).absoluteDir();
        s.httpsCertificate = folder.absoluteFilePath(s.httpsCertificate);
        s.httpsKey = folder.absoluteFilePath(s.httpsKey);
        s.secureCookies = true;  // the cookie never goes out in clear
    }
    if (s.mail.stateFile.isEmpty()) {
        // systemd's StateDirectory= names a folder the service may write.
        const QString stateDirectory = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
        s.mail.stateFile =
            stateDirectory.isEmpty() ? fileName + QStringLiteral(".zustand") : stateDirectory + QStringLiteral("/Meldungen.zustand");
    }
    // The master-data account works on the same server and database.
    const ConnectionSettings account = s.masterData;
    s.masterData = s.database;
    s.masterData.Username = account.Username;
    s.masterData.Password = account.Password;
    return s;
}

void AuswertungSettings::SetUser(const QString &fileName, const QString &name, const QByteArray &hash, std::optional<UserRole> role)
{
    if (!ValidUserName(name))
        throw SettingsError("Benutzernamen bestehen aus 1 bis 64 Zeichen: Buchstaben A–Z, Ziffern, Punkt, Binde- und Unterstrich.");
    QStringList lines = readLines(fileName, false);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    setEntry(lines, QStringLiteral("Benutzer"), name, QString::fromLatin1(hash));
    if (role)
        setEntry(lines, QStringLiteral("Rollen"), name, RoleText(*role));

    // Run as root it must not take the file away from the service's user.
    try {
        ReplaceFileKeepingOwner(fileName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const Exception &e) {
        throw SettingsError(e.Message().toStdString());
    }
}
