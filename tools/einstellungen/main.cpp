// schwellwacht-einstellungen: writes Einstellungen.ini for a station, or checks one.
//
//   schwellwacht-einstellungen --user U --host H --database DB [--port 3306] [--com 1]
//       [--device /dev/ttyUSB0] [--station NAME] [--output PATH] [--password-file F | --password-stdin]
//       [--ausweisleser J] [--gueltigkeit-stunden N]
//       [--tuer-host H --tuer-spule N [--tuer-port 502] [--tuer-impuls-ms 1000] [--tuer-einheit 1]
//        [--tuer-bei-gueltigkeit J]]
//       [--pruefer NR,NR [--sollwert-schuhe 750k] [--toleranz-schuhe 10] [--sollwert-armband 35M]
//        [--toleranz-armband 10] [--intervall-tage 30]]
//       [--sprache de|en|pl|tr]
//       [--willkommen-text TEXT] [--willkommen-logo BILD]
//       [--tls-ca CA.pem [--tls-zertifikat CERT.pem --tls-schluessel KEY.pem]]
//   schwellwacht-einstellungen --check PATH
//
// The password is read from a file, from standard input, or asked for at the terminal;
// it never appears on the command line or in any output. Settings the station would
// refuse or read differently are refused with a reason and nothing is written; --check
// names every problem the station would meet with a file.

#include "tools/einstellungen/EntranceOptions.h"
#include "tools/einstellungen/LanguageOptions.h"
#include "tools/einstellungen/SettingsWriter.h"
#include "tools/einstellungen/TlsOptions.h"
#include "tools/einstellungen/VerificationOptions.h"

#include "config/WelcomeSettings.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/TerminalPassword.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Schreibt oder prüft die Einstellungen.ini einer Teststation."));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Datenbank-Benutzer"), QStringLiteral("name"));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Datenbank-Server"), QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port des Servers"), QStringLiteral("port"),
                                  QStringLiteral("3306"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Datenbankname"), QStringLiteral("name"));
    const QCommandLineOption protocol(QStringLiteral("protocol"), QStringLiteral("Protokoll"), QStringLiteral("text"),
                                      QStringLiteral("TCP"));
    const QCommandLineOption com(QStringLiteral("com"), QStringLiteral("COM-Nummer des Testgeräts"), QStringLiteral("n"),
                                 QStringLiteral("1"));
    const QCommandLineOption device(QStringLiteral("device"), QStringLiteral("Gerätepfad des Testgeräts (optional)"),
                                    QStringLiteral("path"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("Zieldatei"), QStringLiteral("path"),
                                    QStringLiteral("Einstellungen.ini"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QStringLiteral("Passwort aus Datei lesen"),
                                          QStringLiteral("file"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"), QStringLiteral("Passwort von der Standardeingabe lesen"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("vorhandene Datei prüfen"), QStringLiteral("path"));
    const QCommandLineOption station(QStringLiteral("station"),
                                     QStringLiteral("Name der Station in der Auswertung (optional, sonst der Rechnername)"),
                                     QStringLiteral("NAME"));
    const QCommandLineOption welcomeText(QStringLiteral("willkommen-text"),
                                         QStringLiteral("Begrüßung der Willkommensseite (Vorgabe: „%1“)").arg(WelcomeSettings::DefaultText),
                                         QStringLiteral("text"));
    const QCommandLineOption welcomeLogo(QStringLiteral("willkommen-logo"),
                                         QStringLiteral("Logo des Standorts auf der Willkommensseite (PNG, JPEG oder SVG)"),
                                         QStringLiteral("bild"));
    parser.addOptions({user, host, port, database, protocol, com, device, station, output, passwordFile, passwordStdin, check});
    parser.addOptions({welcomeText, welcomeLogo});
    AddEntranceOptions(parser);
    AddVerificationOptions(parser);
    AddLanguageOptions(parser);
    AddTlsOptions(parser);
    CommandLine::Parse(parser, app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    if (parser.isSet(check)) {
        // The station's own reading code decides; every problem it would meet is named.
        const QList<SettingsFile::Problem> problems = CheckSettingsFile(parser.value(check));
        bool fatal = false;
        QStringList tlsProblems, tlsNotes;
        CheckTlsKeys(parser.value(check), tlsProblems, tlsNotes);
        // The entrance keys: a value the station cannot use leaves its feature off.
        for (const QString &problem : CheckEntranceKeys(parser.value(check)) + CheckVerificationKeys(parser.value(check))
                                          + CheckLanguageKeys(parser.value(check))
                                          + WelcomeSettings::Read(TIniFile(parser.value(check))).Problems + tlsProblems) {
            err << "FEHLER: " << problem << "\n";
            fatal = true;
        }
        for (const QString &note : std::as_const(tlsNotes))
            out << "HINWEIS: " << note << "\n";
        for (const SettingsFile::Problem &problem : problems) {
            (problem.fatal ? err : out) << SettingsFile::Describe(problem) << "\n";
            fatal = fatal || problem.fatal;
        }
        if (fatal)
            return 1;
        out << "OK: Die Station liest die Datei ohne Fehler, die Prüfsumme stimmt.\n";
        return 0;
    }

    if (!parser.isSet(user) || !parser.isSet(host) || !parser.isSet(database)) {
        err << "--user, --host und --database sind nötig.\n";
        return 2;
    }
    bool portOk = false;
    int portValue = parser.value(port).toInt(&portOk);
    if (!portOk)
        portValue = 0;  // refused below with the other reasons

    QStringList entranceRefusals;
    const EntranceSettings entrance = EntranceFromOptions(parser, entranceRefusals);
    const VerificationSettings pruefgeraet = VerificationFromOptions(parser, entranceRefusals);
    const LanguageSettings sprache = LanguageFromOptions(parser, entranceRefusals);
    const DatabaseTls tls = TlsFromOptions(parser, entranceRefusals);

    StationSettings settings;
    settings.user = parser.value(user);
    settings.host = parser.value(host);
    settings.port = portValue;
    settings.database = parser.value(database);
    settings.protocol = parser.value(protocol);
    settings.comPort = parser.value(com);
    settings.device = parser.value(device);
    settings.station = parser.value(station);

    settings.entrance = entrance;
    settings.pruefgeraet = pruefgeraet;
    settings.sprache = sprache;
    if (parser.isSet(welcomeText))
        settings.willkommenText = parser.value(welcomeText);
    // The station reads the path from wherever it runs: written as a full path.
    if (parser.isSet(welcomeLogo) && !parser.value(welcomeLogo).isEmpty())
        settings.willkommenLogo = QFileInfo(parser.value(welcomeLogo)).absoluteFilePath();
    settings.tls = tls;

    // Everything but the password is refused before anybody is asked for it.
    settings.password = QStringLiteral("-");
    QStringList refusals = entranceRefusals + Refusals(settings);
    if (refusals.isEmpty()) {
        if (parser.isSet(passwordFile)) {
            QFile file(parser.value(passwordFile));
            if (!file.open(QIODevice::ReadOnly)) {
                err << "Die Passwortdatei kann nicht gelesen werden.\n";
                return 2;
            }
            settings.password = QString::fromUtf8(file.readAll()).section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
        } else if (parser.isSet(passwordStdin)) {
            settings.password = QTextStream(stdin).readLine();
        } else {
            settings.password = ReadPasswordFromTerminal();
        }
        refusals = entranceRefusals + Refusals(settings);
    }
    if (!refusals.isEmpty()) {
        for (const QString &refusal : refusals)
            err << refusal << "\n";
        err << "Es wurde nichts geschrieben.\n";
        return 2;
    }
    try {
        WriteSettingsFile(parser.value(output), settings);
    } catch (const Exception &e) {
        err << e.Message() << "\n";
        return 1;
    }
    out << "Geschrieben: " << QDir::toNativeSeparators(parser.value(output)) << "\n";
    return 0;
}
