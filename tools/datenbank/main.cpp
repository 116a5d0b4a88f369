// schwellwacht-datenbank: the station's database, from one tool.
//
//   schwellwacht-datenbank [Verbindung] status
//   schwellwacht-datenbank [Verbindung] upgrade
//   schwellwacht-datenbank [Verbindung] create
//   schwellwacht-datenbank [Verbindung] vorschaubilder
//   schwellwacht-datenbank [--datenbank NAME] grants ROLLE HOST [BENUTZER]
//   schwellwacht-datenbank [Verbindung] sichern DATEI
//   schwellwacht-datenbank [Verbindung] wiederherstellen DATEI
//   schwellwacht-datenbank [Verbindung] aufbewahrung [--probe [--stichtag JJJJ-MM-TT]]
//   schwellwacht-datenbank [Verbindung] aufbewahrung einstellen NAME=WERT ...
//
// Verbindung: --server, --port, --socket, --datenbank, --benutzer, --passwort…, and TLS with
// --tls-ca (--tls-zertifikat, --tls-schluessel), else the settings file's [DB_TLS].
//
// The connection is the station's (Einstellungen.ini beside the program, read with the
// station's code), changed by the options; schema work needs an account with more rights
// than a station's, named with --benutzer, or root on the server's own socket.

#include "tools/datenbank/DatabaseBackup.h"
#include "tools/datenbank/DatabaseTarget.h"
#include "tools/datenbank/Grants.h"
#include "tools/datenbank/Retention.h"
#include "tools/datenbank/SchemaUpgrade.h"
#include "tools/datenbank/SmallPictureFill.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/RetentionSettings.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/TerminalPassword.h"
#include "tools/datenbank/SqlScript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Server error numbers compared with EMyError::ErrorCode(). The first lets connect() create a
// missing database for create and wiederherstellen; the second turns a missing table into advice
// to run upgrade first.
constexpr int kUnknownDatabase = 1049;
constexpr int kNoSuchTable = 1146;

// The exit status of the process. status returns Pending when the schema can be read without
// problems but is not current, so a script can tell "upgrade needed" apart from a failure (1) or a
// wrong call (2).
enum ExitCode { Ok = 0, Failed = 1, Usage = 2, Pending = 3 };

// A function-local static stream, built on first use and shared by every caller; say() flushes it
// after each line, and main flushes it before an error is written to err().
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

void say(const QString &line)
{
    out() << line << '\n' << Qt::flush;
}

// Reads the schema state and the account's rights, prints both, and uses the state only for the
// exit code. The result is Failed for problems or a foreign database, Ok when current, and Pending
// otherwise.
int status(TMyConnection &connection, const DatabaseTarget &target)
{
    SchemaUpgrade upgrade(connection, target.Database);
    const SchemaStatus status = upgrade.Status();
    const UserRights rights = UserRights::Read(connection, target.Database);
    say(QStringLiteral("Datenbank %1").arg(target.Describe()));
    switch (status.State) {
        case SchemaStatus::Kind::Empty:
            say(QStringLiteral("Stand: leer – eine neue Datenbank legt \"schwellwacht-datenbank create\" an."));
            break;
        // A foreign database prints no state line here. Below it gets no pending list and no
        // rights check, and it makes the exit code Failed.
        case SchemaStatus::Kind::Foreign:
            break;
        case SchemaStatus::Kind::Unversioned:
            say(QStringLiteral("Stand: ohne Versionstabelle (vor schwellwacht-datenbank eingerichtet), gefunden: %1.")
                    .arg(status.Found.Describe()));
            say(QStringLiteral("  \"schwellwacht-datenbank upgrade\" führt alle Schritte aus und trägt sie ein."));
            break;
        case SchemaStatus::Kind::Versioned:
            // For example, "Stand: Schritt 7 von 9." or, when all steps are applied, "Stand:
            // Schritt 9 von 9 – aktuell."
            say(QStringLiteral("Stand: Schritt %1 von %2%3")
                    .arg(status.Version())
                    .arg(status.StepCount)
                    .arg(status.Current() ? QStringLiteral(" – aktuell.") : QStringLiteral(".")));
            for (const AppliedStep &applied : status.Applied) {
                // Width 2 right-aligns the step number; width -40 left-aligns the file name in 40
                // columns so the dates line up.
                say(QStringLiteral("  %1  %2  %3  %4")
                        .arg(applied.Number, 2)
                        .arg(applied.File, -40)
                        .arg(applied.At.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), applied.By));
            }
            break;
    }
    for (const QString &problem : status.Problems)
        say(QStringLiteral("PROBLEM: ") + problem);
    // Pending steps are listed only for an unversioned or versioned schema: an empty database is
    // set up with create, and a foreign one is not touched.
    if (status.State != SchemaStatus::Kind::Foreign && status.State != SchemaStatus::Kind::Empty) {
        if (status.Pending.isEmpty()) {
            say(QStringLiteral("Ausstehend: nichts."));
        } else {
            say(QStringLiteral("Ausstehend:"));
            for (const SchemaStep &step : status.Pending)
                say(QStringLiteral("  %1  %2").arg(step.Number, 2).arg(step.File));
        }
    }
    say(QStringLiteral("Rechte von %1:").arg(rights.Grantee));
    for (const QString &line : rights.Describe(target.Database))
        say(QStringLiteral("  ") + line);
    // The account's rights are compared with the pending steps only when something is to be run
    // and no problem blocks it. An empty refusal means the account may run them all; the advice is
    // appended only when StationAccountAdvice returns text.
    if (!status.Pending.isEmpty() && status.Problems.isEmpty() && status.State != SchemaStatus::Kind::Foreign) {
        const QString refusal = upgrade.RightsRefusal(status);
        const QString advice = StationAccountAdvice(target, QStringLiteral("upgrade"));
        say(refusal.isEmpty()
                ? QStringLiteral("Dieser Benutzer darf die ausstehenden Schritte ausführen.")
                : QStringLiteral("upgrade mit diesem Benutzer:\n") + refusal + (advice.isEmpty() ? QString() : QLatin1Char('\n') + advice));
    }
    if (!status.Problems.isEmpty() || status.State == SchemaStatus::Kind::Foreign)
        return Failed;
    // For example, a versioned schema at step 7 of 9 without problems is not current and yields
    // Pending (3).
    return status.Current() ? Ok : Pending;
}

// The small pictures of the photos that have none. On a terminal the progress stays on
// one line; into a file or a pipe each report is a line of its own.
int smallPictures(TMyConnection &connection)
{
#ifdef Q_OS_WIN
    // Decides once whether stdout is a terminal; the progress lambda uses this to choose between
    // overwriting one line and writing separate lines.
    const bool terminal = _isatty(_fileno(stdout));
#else
    const bool terminal = isatty(fileno(stdout));
#endif
    // Set once a progress line has been written without a line break, so both the summary and the
    // error path first end that line.
    bool open = false;
    SmallPictureFill fill(connection);
    const auto progress = [&](const QString &line) {
        if (!terminal) {
            say(line);
            return;
        }
        // The carriage return moves to the start of the line and ESC [K clears to its end, so each
        // report replaces the one before.
        out() << "\r\033[K" << line << Qt::flush;
        open = true;
    };
    try {
        const SmallPictureFill::Result result = fill.Run(progress);
        if (open)
            out() << '\n';
        say(SmallPictureFill::Summary(result));
        return Ok;
    } catch (const EMyError &e) {
        if (open)
            out() << '\n' << Qt::flush;
        // A missing table means the schema predates the step that adds the small pictures; any
        // other server error is passed on as its message.
        if (e.ErrorCode() == kNoSuchTable)
            throw Exception(
                QStringLiteral("Die Datenbank hat noch keinen Platz für Vorschaubilder: zuerst \"schwellwacht-datenbank "
                               "upgrade\" aufrufen (es macht die Vorschaubilder dann gleich mit)."));
        throw Exception(e.Message()
                        + QStringLiteral("\nWas bis hierher gemacht ist, bleibt; ein neuer Aufruf macht mit dem Rest "
                                         "weiter."));
    }
}

// Connects to the database; create makes it first when the server does not have it.
void connect(TMyConnection &connection, const DatabaseTarget &target, bool mayCreate)
{
    // The first attempt opens the database named in the target directly.
    Configure(connection, target);
    try {
        connection.Open();
        return;
    } catch (const EMyError &e) {
        // Rethrows unless creation is allowed and the server lacks the database, so status,
        // upgrade and the other commands fail on a missing database with the server's own error.
        if (!mayCreate || e.ErrorCode() != kUnknownDatabase)
            throw;
    }
    // A second connection, configured with the third argument false, issues CREATE DATABASE,
    // because the first cannot be opened before the database exists.
    TMyConnection server;
    Configure(server, target, false);
    server.Open();
    QSqlQuery query(server.Handle());
    // IF NOT EXISTS avoids an error when the database appeared in the meantime; the name is quoted
    // by SqlScript::Identifier and the database is created with utf8mb4 and a unicode collation.
    if (!query.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS %1 CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")
                        .arg(SqlScript::Identifier(target.Database))))
        throw TMyConnection::Failure(query.lastError());
    say(QStringLiteral("Datenbank %1 angelegt.").arg(target.Database));
    // The original connection is opened again; if this fails, the error is passed on to the
    // caller.
    connection.Open();
}

// Needs no connection: main calls it before any password is read or any connection made, and it
// prints only text.
int grants(const DatabaseTarget &target, const QStringList &args)
{
    const QList<GrantLine> &lines = Grants::Shipped();
    const QStringList roles = Grants::Roles(lines);
    // args still holds "grants" at index 0, so a valid call has 3 or 4 entries, and the role must
    // be one of those named in the shipped lines; otherwise the usage with each role's purpose
    // goes to stderr.
    if (args.size() < 3 || args.size() > 4 || !roles.contains(args.at(1))) {
        err() << QStringLiteral("Aufruf: schwellwacht-datenbank grants ROLLE HOST [BENUTZER]\nRollen:\n");
        for (const QString &each : roles)
            err() << QStringLiteral("  %1: für %2\n").arg(each, Grants::Purpose(each));
        return Usage;
    }
    // The user defaults to the role's name: "grants station %" gives the account 'station'@'%'.
    const QString role = args.at(1), host = args.at(2), user = args.value(3, role);
    const QString account = SqlScript::Literal(user) + QLatin1Char('@') + SqlScript::Literal(host);
    // Each line is either an SQL comment starting with "--" or a statement, so the whole output
    // can be fed to a database client; the number of shipped steps names the schema state the
    // grants fit.
    say(QStringLiteral("-- Rechte der Rolle %1 für %2 auf %3, Schemastand %4 (nach \"schwellwacht-datenbank upgrade\").")
            .arg(role, account, target.Database)
            .arg(SchemaSteps::Shipped().size()));
    say(QStringLiteral("-- Für %1.").arg(Grants::Purpose(role)));
    say(QStringLiteral("-- Den Benutzer vorher anlegen: CREATE USER %1 IDENTIFIED BY '…';").arg(account));
    for (const QString &statement : Grants::Statements(lines, role, target.Database, user, host))
        say(statement);
    return Ok;
}

void sayPeriods(const RetentionSettings &settings, const QDate &today)
{
    // One line per period: the key left-aligned in 26 columns, its value, who changed it and when
    // (or "Vorgabe" when changedAt is invalid), and the date before which data falls due, taken
    // from KeptFrom(today).
    for (const RetentionSettings::Period *p : settings.All())
        say(QStringLiteral("  %1 %2 (%3; fällig: vor dem %4)")
                .arg(p->key + QLatin1Char(':'), -26)
                .arg(p->Text(),
                     p->changedAt.isValid()
                         ? QStringLiteral("geändert am %1 von %2").arg(p->changedAt.toString(QStringLiteral("dd.MM.yyyy")), p->changedBy)
                         : QStringLiteral("Vorgabe"),
                     p->KeptFrom(today).toString(QStringLiteral("dd.MM.yyyy"))));
}

// aufbewahrung [--probe]: what is due removed or anonymised (or only counted).
int retention(TMyConnection &connection, bool probe, const QDate &today)
{
    RetentionSettings settings;
    try {
        // Only a missing table is turned into the advice to run upgrade; every other server error
        // is rethrown unchanged.
        settings = RetentionSettings::Read(connection);
    } catch (const EMyError &e) {
        if (e.ErrorCode() != kNoSuchTable)
            throw;
        throw Exception(
            QStringLiteral("Die Datenbank kennt noch keine Aufbewahrungsfristen (Tabelle AUFBEWAHRUNG fehlt); zuerst "
                           "\"schwellwacht-datenbank upgrade\" ausführen. Es wurde nichts geändert."));
    }
    say(QStringLiteral("Aufbewahrung am %1%2, Fristen aus der Tabelle AUFBEWAHRUNG:")
            .arg(today.toString(QStringLiteral("dd.MM.yyyy")), probe ? QStringLiteral(" – Probe, es wird nichts geändert") : QString()));
    sayPeriods(settings, today);
    // Called before Probe as well as before Run, so counting works in the same session state as
    // changing.
    Retention::PrepareSession(connection);
    Retention run(connection, settings, today);
    const QList<RetentionCount> counts = probe ? run.Probe() : run.Run();
    say(probe ? QStringLiteral("Würde ändern:") : QStringLiteral("Geändert:"));
    // The rows of all counts are added up; a total of zero prints "Nichts fällig." instead of a
    // sum.
    qint64 total = 0;
    for (const RetentionCount &count : counts) {
        say(QStringLiteral("  ") + DescribeCount(count, false));
        total += count.rows;
    }
    say(total == 0 ? QStringLiteral("Nichts fällig.") : QStringLiteral("Zusammen %1 Zeilen.").arg(total));
    return Ok;
}

// aufbewahrung einstellen NAME=WERT ...: all checked before the first is written.
int setPeriods(TMyConnection &connection, const DatabaseTarget &target, const QStringList &settings)
{
    QList<QPair<QString, int>> values;
    // Every NAME=WERT is parsed before anything is written; the first invalid one returns Usage,
    // so a typo in the last setting also keeps the earlier ones unwritten.
    for (const QString &text : settings) {
        QString problem;
        const std::optional<QPair<QString, int>> value = RetentionSettings::ParseSetting(text, &problem);
        if (!value) {
            err() << problem << "\nNichts wurde geändert.\n" << Qt::flush;
            return Usage;
        }
        values << *value;
    }
    // One timestamp for every write; its date is also the day for which the periods are shown
    // afterwards.
    const QDateTime now = Clock::Now();
    for (const auto &[key, value] : values)
        RetentionSettings::Write(connection, key, value, target.Username, now);
    say(QStringLiteral("Fristen jetzt:"));
    // Read back from the database, so the list shows what is stored rather than what was typed.
    sayPeriods(RetentionSettings::Read(connection), now.date());
    return Ok;
}

// The password sources in order of precedence: file, then stdin, then a terminal prompt. When none
// is set the result is nullopt, and the options keep their default.
std::optional<QString> password(const QCommandLineParser &parser, const QCommandLineOption &file, const QCommandLineOption &stdinOption,
                                const QCommandLineOption &ask)
{
    if (parser.isSet(file)) {
        QFile f(parser.value(file));
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Die Passwortdatei %1 kann nicht gelesen werden.").arg(parser.value(file)));
        // Only the first line is used and a carriage return is removed, so a file with Windows
        // line endings works; an empty file yields an empty password, not nullopt.
        return QString::fromUtf8(f.readAll()).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    }
    if (parser.isSet(stdinOption))
        return QTextStream(stdin).readLine();
    if (parser.isSet(ask))
        return ReadPasswordFromTerminal();
    return std::nullopt;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("schwellwacht-datenbank"));
    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Legt die Datenbank der Teststation an, bringt sie auf den neuesten Stand, nennt die Rechte der Programme und sichert sie.\n\n"
        "  status                       Stand, ausstehende Schritte, Rechte des Benutzers\n"
        "  upgrade                      ausstehende Schritte ausführen (wiederholbar)\n"
        "  create                       leere Datenbank auf den neuesten Stand bringen\n"
        "  vorschaubilder               fehlende Vorschaubilder der Fotos machen (fortsetzbar)\n"
        "  grants ROLLE HOST [BENUTZER] GRANT-Anweisungen für station (die Stationen), auswertung\n"
        "                               (Lesebenutzer der Auswertung), verwaltung (Stammdaten der\n"
        "                               Auswertung), aufbewahrung (Lauf der Fristen) oder\n"
        "                               stammdaten (Kontaktpflege)\n"
        "  sichern DATEI                ganze Datenbank mit Fotos in eine Datei sichern\n"
        "  wiederherstellen DATEI       Sicherung in eine leere Datenbank zurückspielen\n"
        "  aufbewahrung [--probe]       Fälliges nach den Fristen anonymisieren oder löschen (--probe: nur zählen)\n"
        "  aufbewahrung einstellen NAME=WERT ...  Fristen ändern (z. B. Urteile_Monate=36)\n\n"
        "Ohne Optionen gilt die Verbindung aus der Einstellungen.ini der Station (neben dem Programm)."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("einstellungen"),
                                            QStringLiteral("Einstellungsdatei der Station (Vorgabe: %1)").arg(DefaultSettingsFile()),
                                            QStringLiteral("datei"));
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Datenbankserver (TCP)"), QStringLiteral("host"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port des Servers"), QStringLiteral("port"));
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("Socket eines Servers auf diesem Rechner"),
                                          QStringLiteral("pfad"));
    const QCommandLineOption databaseOption(QStringLiteral("datenbank"),
                                            QStringLiteral("Datenbankname (Vorgabe: aus den Einstellungen, sonst SCHWELLWACHT)"),
                                            QStringLiteral("name"));
    const QCommandLineOption userOption(QStringLiteral("benutzer"),
                                        QStringLiteral("Datenbankbenutzer (Vorgabe: der der Station, sonst der angemeldete)"),
                                        QStringLiteral("name"));
    const QCommandLineOption passwordOption(QStringLiteral("passwort"), QStringLiteral("Passwort am Terminal abfragen"));
    const QCommandLineOption passwordFileOption(QStringLiteral("passwort-datei"), QStringLiteral("Passwort aus der ersten Zeile der Datei"),
                                                QStringLiteral("datei"));
    const QCommandLineOption passwordStdinOption(QStringLiteral("passwort-stdin"),
                                                 QStringLiteral("Passwort als eine Zeile von der Standardeingabe"));
    const QCommandLineOption tlsCaOption(
        QStringLiteral("tls-ca"),
        QStringLiteral("verschlüsselt verbinden und das Zertifikat des Servers gegen diese CA (PEM) und den Hostnamen prüfen "
                       "(Vorgabe: [DB_TLS] der Einstellungen, nicht über --socket)"),
        QStringLiteral("datei"));
    const QCommandLineOption tlsCertOption(QStringLiteral("tls-zertifikat"),
                                           QStringLiteral("Zertifikat dieses Rechners (PEM, mit --tls-ca)"), QStringLiteral("datei"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-schluessel"), QStringLiteral("Schlüssel dieses Rechners (PEM, mit --tls-ca)"),
                                          QStringLiteral("datei"));
    const QCommandLineOption probeOption(QStringLiteral("probe"),
                                         QStringLiteral("aufbewahrung: nur zählen, was fällig ist; nichts ändern"));
    const QCommandLineOption dayOption(QStringLiteral("stichtag"),
                                       QStringLiteral("aufbewahrung --probe: zählen, was an diesem Tag fällig wäre (Vorgabe: heute)"),
                                       QStringLiteral("JJJJ-MM-TT"));
    parser.addOptions({settingsOption, serverOption, portOption, socketOption, databaseOption, userOption, passwordOption,
                       passwordFileOption, passwordStdinOption, tlsCaOption, tlsCertOption, tlsKeyOption, probeOption, dayOption});
    parser.addPositionalArgument(
        QStringLiteral("befehl"),
        QStringLiteral("status, upgrade, create, vorschaubilder, grants, sichern, wiederherstellen oder aufbewahrung"));
    // From here on the parser holds the positional arguments and the option values used below.
    CommandLine::Parse(parser, app);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    static const QStringList withoutArgument{QStringLiteral("status"), QStringLiteral("upgrade"), QStringLiteral("create"),
                                             QStringLiteral("vorschaubilder")};
    static const QStringList withFile{QStringLiteral("sichern"), QStringLiteral("wiederherstellen")};
    // The plain run needs exactly "aufbewahrung"; the setting form needs "aufbewahrung einstellen"
    // plus at least one NAME=WERT.
    const bool retentionRun = command == QLatin1String("aufbewahrung") && args.size() == 1;
    const bool retentionSetting = command == QLatin1String("aufbewahrung") && args.size() >= 3 && args.at(1) == QLatin1String("einstellen");
    // Other commands have their argument count checked here; grants is accepted with any count,
    // and grants() checks it itself so it can list the roles.
    const bool known = (withoutArgument.contains(command) && args.size() == 1) || (withFile.contains(command) && args.size() == 2)
                       || command == QLatin1String("grants") || retentionRun || retentionSetting;
    if (!known) {
        err()
            << "Aufruf: schwellwacht-datenbank [Optionen] status | upgrade | create | vorschaubilder | grants ROLLE HOST [BENUTZER] | "
               "sichern DATEI | wiederherstellen DATEI | aufbewahrung [--probe] | aufbewahrung einstellen NAME=WERT ...\n(--help nennt die "
               "Optionen)\n";
        return Usage;
    }
    if ((parser.isSet(probeOption) || parser.isSet(dayOption)) && !retentionRun) {
        err() << "--probe und --stichtag gelten nur für \"aufbewahrung\".\n";
        return Usage;
    }
    // Another day only for counting: a run removes what is due today, never more.
    QDate retentionDay = Clock::Now().date();
    // A value that is not a valid ISO date is refused with the same message as a missing --probe,
    // and it never reaches the retention run.
    if (parser.isSet(dayOption)) {
        retentionDay = QDate::fromString(parser.value(dayOption), Qt::ISODate);
        if (!parser.isSet(probeOption) || !retentionDay.isValid()) {
            err() << "--stichtag JJJJ-MM-TT gilt nur zusammen mit --probe.\n";
            return Usage;
        }
    }

    try {
        DatabaseOptions options;
        options.SettingsFile = parser.value(settingsOption);
        if (parser.isSet(serverOption))
            options.Server = parser.value(serverOption);
        if (parser.isSet(portOption)) {
            bool ok = false;
            const int port = parser.value(portOption).toInt(&ok);
            // Both a value that is not a number and one outside 1–65535 are refused before any
            // connection.
            if (!ok || port < 1 || port > 65535) {
                err() << "--port muss eine Zahl von 1 bis 65535 sein.\n";
                return Usage;
            }
            options.Port = port;
        }
        if (parser.isSet(socketOption))
            options.Socket = parser.value(socketOption);
        if (parser.isSet(databaseOption))
            options.Database = parser.value(databaseOption);
        if (parser.isSet(userOption))
            options.User = parser.value(userOption);
        // TLS is set only through --tls-ca; certificate and key are optional with it. Without
        // --tls-ca, options.Tls stays unset.
        if (parser.isSet(tlsCaOption)) {
            DatabaseTls tls;
            tls.Required = true;
            tls.CaFile = parser.value(tlsCaOption);
            tls.CertFile = parser.value(tlsCertOption);
            tls.KeyFile = parser.value(tlsKeyOption);
            options.Tls = tls;
        } else if (parser.isSet(tlsCertOption) || parser.isSet(tlsKeyOption)) {
            err() << "--tls-zertifikat und --tls-schluessel gelten nur mit --tls-ca.\n";
            return Usage;
        }
        // grants never connects, so it reads no password and does not consume stdin.
        if (command != QLatin1String("grants"))
            options.Password = password(parser, passwordFileOption, passwordStdinOption, passwordOption);
        const DatabaseTarget target = ResolveTarget(options);
        if (command == QLatin1String("grants"))
            return grants(target, args);
        // Notes about the resolved target go to stderr only for commands that connect, so the
        // output of grants stays SQL.
        for (const QString &note : target.Notes)
            err() << note << '\n' << Qt::flush;

        TMyConnection connection;
        // Only create and wiederherstellen may create a missing database.
        const bool creates = command == QLatin1String("create") || command == QLatin1String("wiederherstellen");
        connect(connection, target, creates);
        if (command == QLatin1String("status"))
            return status(connection, target);
        if (command == QLatin1String("vorschaubilder"))
            return smallPictures(connection);
        if (retentionRun)
            return retention(connection, parser.isSet(probeOption), retentionDay);
        if (retentionSetting)
            return setPeriods(connection, target, args.mid(2));
        // This inner try serves only the schema and backup commands, whose refusals for want of
        // rights get the advice for the station's account.
        try {
            SchemaUpgrade upgrade(connection, target.Database);
            if (command == QLatin1String("upgrade")) {
                upgrade.Upgrade(&say);
                return Ok;
            }
            if (command == QLatin1String("create")) {
                upgrade.Create(&say);
                return Ok;
            }
            if (command == QLatin1String("sichern")) {
                DatabaseBackup::Save(connection, target.Database, args.at(1), &say);
                return Ok;
            }
            // By elimination, the only command left after the checks above is wiederherstellen,
            // with its file as args[1].
            DatabaseBackup::Restore(connection, target.Database, args.at(1), &say);
            return Ok;
        } catch (const Exception &e) {
            // Refused for want of rights ("Nicht begonnen: …") under the station's own account.
            const QString advice = StationAccountAdvice(target, args.join(QLatin1Char(' ')));
            // An exception is passed on unchanged when there is no advice or its message does not
            // begin with "Nicht begonnen:".
            if (advice.isEmpty() || !e.Message().startsWith(QStringLiteral("Nicht begonnen:")))
                throw;
            throw Exception(e.Message() + QLatin1Char('\n') + advice);
        }
    } catch (const Exception &e) {
        // stdout is flushed first, so progress already printed appears before the error message on
        // stderr.
        out() << Qt::flush;
        err() << e.Message() << '\n' << Qt::flush;
        return Failed;
    }
}
