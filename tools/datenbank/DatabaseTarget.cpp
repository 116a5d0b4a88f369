/*
 * Builds the DatabaseTarget the tool connects with. ResolveTarget first fills it from a settings
 * file through readSettings, which decrypts host, user and password with the configuration key. It
 * then lays the command-line options over those values, and Configure hands the result to a
 * TMyConnection with the tool's timeouts and session statements. Notes collects what a person
 * should be told about where the values came from. StationAccountFrom marks that the settings
 * file's own account is in use, so StationAccountAdvice can point to an administrator's account. A
 * missing or incomplete default file is passed over, leaving the constructor's defaults, while a
 * file named by the options must be usable.
 */
#include "tools/datenbank/DatabaseTarget.h"

#include "config/DatabaseTlsSettings.h"
#include "config/SettingsFile.h"
#include "config/uEncrypt.h"
#include "db/MyConnection.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The account used when neither the settings file nor the options name one. On Unix it is the name
// of the effective user from the password database. Otherwise, or when that lookup gives nothing,
// it is the USERNAME variable, and "root" when that is unset.
QString systemUser()
{
#ifdef Q_OS_UNIX
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    return qEnvironmentVariable("USERNAME", QStringLiteral("root"));
}

// Takes what the station's settings file says; a file that is not there is no fault
// unless it was named.
void readSettings(const QString &path, bool named, DatabaseTarget &target)
{
    const TIniFile ini(path);
    if (!ini.Loaded()) {
        if (named)
            throw Exception(
                QStringLiteral("Die Einstellungsdatei %1 fehlt oder kann nicht gelesen werden.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // A read failure is rethrown with the path in front, so the person sees which file it was,
    // named or default.
    SettingsFile::Values values;
    try {
        SettingsFile::Read(ini, values);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Die Einstellungsdatei %1 ist nicht lesbar: %2").arg(QDir::toNativeSeparators(path), e.Message()));
    }
    const QString missing = SettingsFile::FirstMissing(values);
    // A gap stops a named file with an error. A gap in the default file leaves it aside entirely:
    // none of its values reach the target, and only a note says why.
    if (!missing.isEmpty()) {
        if (named)
            throw Exception(QStringLiteral("In der Einstellungsdatei %1 fehlt %2.").arg(QDir::toNativeSeparators(path), missing));
        target.Notes
            << QStringLiteral("%1 ist unvollständig (%2 fehlt) und wird nicht verwendet.").arg(QDir::toNativeSeparators(path), missing);
        return;
    }
    // A checksum mismatch is only noted; the values are still decrypted and used below.
    if (SettingsFile::Digest(values.Server_User, values.Server_Passwort, values.Server_Hostname) != values.Server_MD5Hash)
        target.Notes << QStringLiteral("Die Prüfsumme in %1 passt nicht; die Station meldet die Datei als beschädigt.")
                            .arg(QDir::toNativeSeparators(path));
    target.Server = Text_entschluesseln(values.Server_Hostname, ConfigurationKey());
    target.Port = values.Server_Port;
    // Upper-cased here as the --database option is in ResolveTarget, so the name has one form
    // whichever source gives it.
    target.Database = UpperCaseAscii(values.Server_DB);
    target.Username = Text_entschluesseln(values.Server_User, ConfigurationKey());
    target.Password = Text_entschluesseln(values.Server_Passwort, ConfigurationKey());
    const DatabaseTlsSettings tls = DatabaseTlsSettings::Read(ini);
    // TLS problems stop only a named file. For the default file, the TLS values read are taken as
    // they are.
    if (!tls.Problems.isEmpty() && named)
        throw Exception(
            QStringLiteral("Die Einstellungsdatei %1: %2").arg(QDir::toNativeSeparators(path), tls.Problems.join(QLatin1Char(' '))));
    target.Tls = tls.Tls;
    target.Notes << QStringLiteral("Verbindung aus %1%2.")
                        .arg(QDir::toNativeSeparators(path), tls.Tls.Required ? QStringLiteral(", verschlüsselt (TLS)") : QString());
}

}  // namespace

QString DefaultSettingsFile()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Einstellungen.ini"));
}

QString DatabaseTarget::Describe() const
{
    // Without a socket the place is host and port, e.g. "db:3306"; a socket replaces both in the
    // text.
    const QString where =
        UnixSocket.isEmpty() ? QStringLiteral("%1:%2").arg(Server).arg(Port) : QStringLiteral("Socket %1").arg(UnixSocket);
    return QStringLiteral("%1 auf %2 als %3%4").arg(Database, where, Username, Tls.Required ? QStringLiteral(" (TLS)") : QString());
}

DatabaseTarget ResolveTarget(const DatabaseOptions &options)
{
    DatabaseTarget target;
    // Only a named file can make readSettings throw; the default file beside the program may be
    // absent.
    const bool named = !options.SettingsFile.isEmpty();
    readSettings(named ? options.SettingsFile : DefaultSettingsFile(), named, target);
    // Taken before any option changes the user, so a named user equal to the file's user keeps the
    // file's password.
    const QString settingsUser = target.Username;
    // A server option drops a socket from the file, so the connection goes over TCP.
    if (options.Server) {
        target.Server = *options.Server;
        target.UnixSocket.clear();
    }
    if (options.Port)
        target.Port = *options.Port;
    // Applied after the server option: when both are given, the socket wins and TLS is reset.
    if (options.Socket) {
        target.UnixSocket = *options.Socket;
        // The server's own socket does not cross the network.
        target.Tls = DatabaseTls();
    }
    // Applied after the socket's reset, so TLS named on the command line still holds on a socket.
    if (options.Tls)
        target.Tls = *options.Tls;
    if (options.Database)
        target.Database = UpperCaseAscii(*options.Database);
    if (options.User && *options.User != settingsUser) {
        // Another account: the station's password is not its password.
        target.Username = *options.User;
        target.Password.clear();
    }
    // Set only when the account came from the settings file, not from the options or the login;
    // StationAccountAdvice stays empty otherwise.
    if (!options.User && !settingsUser.isEmpty())
        target.StationAccountFrom = named ? options.SettingsFile : DefaultSettingsFile();
    if (target.Username.isEmpty())
        target.Username = systemUser();
    // Last, so a password option wins over both the file's password and the one cleared for
    // another user.
    if (options.Password)
        target.Password = *options.Password;
    return target;
}

QString StationAccountAdvice(const DatabaseTarget &target, const QString &command)
{
    if (target.StationAccountFrom.isEmpty())
        return QString();
    // Over TCP the advice names an "admin" account with a password prompt; on a socket it names
    // root, e.g. "--socket /run/mysqld.sock --benutzer root".
    const QString where = target.UnixSocket.isEmpty() ? QStringLiteral("--server %1 --benutzer admin --passwort").arg(target.Server)
                                                      : QStringLiteral("--socket %1 --benutzer root").arg(target.UnixSocket);
    return QStringLiteral(
               "%1 ist das Konto der Station aus %2: es darf nur, was die Station braucht, und soll diese Rechte nicht "
               "bekommen. Statt dessen mit einem Verwaltungskonto aufrufen, z. B.:\n  schwellwacht-datenbank %3 %4")
        .arg(target.Username, QDir::toNativeSeparators(target.StationAccountFrom), where, command);
}

// With withDatabase false the database name is cleared, so the connection opens without choosing
// one.
void Configure(TMyConnection &connection, const DatabaseTarget &target, bool withDatabase)
{
    connection.UseSettings(target);
    if (!withDatabase)
        connection.Database.clear();
    connection.ConnectionTimeout = 15;
    // An index on a million readings or a table with photos takes a while.
    connection.CommandTimeout = 3600;
    // Run at the start of each session: a lock is waited for only briefly, and text travels as
    // utf8mb4.
    connection.InitStatements = {QStringLiteral("SET SESSION lock_wait_timeout = 10"), QStringLiteral("SET NAMES utf8mb4")};
}
