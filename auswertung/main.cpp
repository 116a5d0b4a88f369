// schwellwacht-auswertung: the coordinator's web overview of the station's measurements.
//
//   schwellwacht-auswertung [--einstellungen DATEI]
//       runs the service (settings: Auswertung.ini beside the program unless named)
//   schwellwacht-auswertung [--einstellungen DATEI] --benutzer NAME [--rolle leser|verwalter|datenschutz]
//                           [--passwort-stdin]
//       adds the user NAME or sets a new password (and the role, when given; a new user
//       without one reads only); the password is asked for twice without echo, or read
//       as one line from standard input
//   schwellwacht-auswertung --openapi
//       prints the OpenAPI document of the JSON API (what /api/v1/openapi.json serves)

#include "auswertung/AuswertungService.h"
#include "auswertung/PasswordPrompt.h"
#include "auswertung/ServiceReload.h"
#include "auswertung/api/ApiRoutes.h"
#include "auswertung/api/OpenApiDocument.h"
#include "auswertung/meldungen/StationAlerts.h"
#include "auswertung/queries/ReaderConnection.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "db/MyConnection.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/HeapTuning.h"
#include "platform/PasswordHash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTextStream>

#include <unistd.h>

namespace {

constexpr int MinPasswordLength = 8;

int addUser(const QString &settingsFile, const QString &name, bool fromStdin, const QString &roleText)
{
    QTextStream err(stderr);
    if (!AuswertungSettings::ValidUserName(name)) {
        err << "Benutzernamen bestehen aus 1 bis 64 Zeichen: Buchstaben A–Z, Ziffern, Punkt, Binde- und Unterstrich.\n";
        return 2;
    }
    std::optional<UserRole> role;
    if (!roleText.isNull()) {
        role = AuswertungSettings::RoleFromText(roleText);
        if (!role) {
            err << "Unbekannte Rolle „" << roleText << "“ (erlaubt: leser, verwalter, datenschutz); nichts wurde geändert.\n";
            return 2;
        }
    }
    const std::optional<QString> password = PasswordPrompt::Read(name, fromStdin);
    if (!password) {
        err << "Kein Passwort eingegeben; nichts wurde geändert.\n";
        return 2;
    }
    if (password->size() < MinPasswordLength) {
        err << "Das Passwort muss mindestens " << MinPasswordLength << " Zeichen lang sein; nichts wurde geändert.\n";
        return 2;
    }
    try {
        AuswertungSettings::SetUser(settingsFile, name, PasswordHash::Hash(*password), role);
    } catch (const std::exception &e) {
        err << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    // The file written, not a link to it (the package's Auswertung.ini beside the program
    // points into /etc).
    QTextStream out(stdout);
    out << "Benutzer " << name << " ist in " << QFileInfo(settingsFile).canonicalFilePath() << " eingetragen";
    if (role)
        out << " (Rolle " << AuswertungSettings::RoleText(*role) << ")";
    out << ".\n";
    return 0;
}

// The group may read it when it is the service's own group (as the package sets it up:
// root:schwellwacht-auswertung 0640).
void warnIfReadableByOthers(const QString &settingsFile)
{
    const QFileInfo info(settingsFile);
    const bool foreignGroup = info.groupId() != uint(::getegid());
    if ((info.permissions() & QFileDevice::ReadOther) || (foreignGroup && (info.permissions() & QFileDevice::ReadGroup)))
        QTextStream(stderr) << "Warnung: " << settingsFile << " enthält das Datenbankpasswort und ist für andere lesbar. "
                            << "Abhilfe: chmod 600 " << settingsFile << " (oder 640 mit der Gruppe des Dienstes)\n";
}

}  // namespace

int main(int argc, char **argv)
{
    // Uploads and CSV files of many megabytes come and go: their memory goes back when freed.
    KeepHeapNearItsUse();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("schwellwacht-auswertung"));
    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Auswertung der ESD-Messungen im Browser."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("einstellungen"), QStringLiteral("Einstellungsdatei"), QStringLiteral("datei"),
                                            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Auswertung.ini")));
    const QCommandLineOption userOption(QStringLiteral("benutzer"), QStringLiteral("Benutzer anlegen oder Passwort ändern"),
                                        QStringLiteral("name"));
    const QCommandLineOption roleOption(
        QStringLiteral("rolle"),
        QStringLiteral("mit --benutzer: leser (nur lesen), verwalter (auch Stammdaten) oder datenschutz (nur Zugriffsprotokoll)"),
        QStringLiteral("rolle"));
    const QCommandLineOption stdinOption(QStringLiteral("passwort-stdin"),
                                         QStringLiteral("Passwort als eine Zeile von der Standardeingabe lesen"));
    parser.addOption(settingsOption);
    parser.addOption(userOption);
    parser.addOption(roleOption);
    const QCommandLineOption openApiOption(QStringLiteral("openapi"), QStringLiteral("OpenAPI-Dokument der JSON-API ausgeben"));
    parser.addOption(stdinOption);
    parser.addOption(openApiOption);
    CommandLine::Parse(parser, app);
    if (parser.isSet(openApiOption)) {
        QTextStream(stdout) << QJsonDocument(OpenApiDocument::Build(ApiRoutes::All())).toJson(QJsonDocument::Indented);
        return 0;
    }
    const QString settingsFile = parser.value(settingsOption);
    QTextStream err(stderr);

    if (parser.isSet(userOption))
        return addUser(settingsFile, parser.value(userOption), parser.isSet(stdinOption),
                       parser.isSet(roleOption) ? parser.value(roleOption) : QString());
    if (parser.isSet(roleOption)) {
        err << "--rolle gilt nur zusammen mit --benutzer NAME.\n";
        return 2;
    }

    AuswertungSettings settings;
    try {
        settings = AuswertungSettings::Load(settingsFile);
    } catch (const SettingsError &e) {
        err << QString::fromUtf8(e.what()) << "\n";
        return 2;
    }
    warnIfReadableByOthers(settingsFile);

    {
        // A first connection only to say early what is wrong; the workers open their own.
        TMyConnection probe;
        ReaderConnection::Configure(settings, probe);
        try {
            probe.Open();
        } catch (const Exception &e) {
            // The service still starts: its pages say that the database is away and it
            // connects as soon as the server answers.
            err << "Keine Verbindung zur Datenbank (" << e.Message()
                << "). Der Dienst startet trotzdem und versucht es bei jeder Anfrage erneut.\n";
        }
    }

    QHostAddress address;
    if (!address.setAddress(settings.listenAddress)) {
        err << "Die Adresse „" << settings.listenAddress << "“ in [Dienst] ist keine IP-Adresse.\n";
        return 2;
    }
    AuswertungService service(settings);
    if (!service.Listen(address, quint16(settings.listenPort))) {
        err << "Der Dienst kann nicht auf " << settings.listenAddress << ":" << settings.listenPort << " lauschen (" << service.ErrorText()
            << ").\n";
        return service.CertificateProblem() ? 2 : 1;
    }
    // Users changed with --benutzer count at once; SIGHUP also renews the certificate.
    ServiceReload reload(service, settingsFile);
    // The stations' alert mails, when [Meldungen] names a mail server.
    StationAlerts alerts(settings);
    if (settings.mail.Enabled())
        alerts.Start();
    if (settings.users.isEmpty())
        err << "Hinweis: Es ist noch kein Benutzer eingerichtet (schwellwacht-auswertung --benutzer NAME).\n";
    QTextStream(stdout) << "Schwellwacht-Auswertung läuft auf " << (settings.Https() ? "https" : "http") << "://" << settings.listenAddress
                        << ":" << settings.listenPort << "/\n"
                        << Qt::flush;
    return app.exec();
}
