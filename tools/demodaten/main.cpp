// schwellwacht-demodaten: fills a station database with demo data.
//
//   schwellwacht-demodaten --env DIR/connection.env   (written by scripts/db-server)
//                          [--messungen TAGE]        also a measurement history of that many days

#include "db/MyConnection.h"
#include "db/ServerAddressFile.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "tools/demodaten/DemoData.h"
#include "tools/demodaten/DemoMeasurements.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlError>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Füllt eine Stationsdatenbank mit Demodaten."));
    parser.addHelpOption();
    const QCommandLineOption env(QStringLiteral("env"), QStringLiteral("Verbindungsdatei von scripts/db-server"), QStringLiteral("file"));
    parser.addOption(env);
    const QCommandLineOption history(QStringLiteral("messungen"), QStringLiteral("Messverlauf der letzten TAGE Tage anlegen"),
                                     QStringLiteral("tage"));
    parser.addOption(history);
    CommandLine::Parse(parser, app);
    QTextStream err(stderr);

    const std::optional<ServerAddress> address = ReadServerAddressFile(parser.value(env));
    if (!address) {
        err << "Die Verbindungsdatei kann nicht gelesen werden: " << parser.value(env) << "\n";
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    try {
        OpenServerAddress(db, *address);
    } catch (const Exception &e) {
        err << "Keine Verbindung zur Datenbank: " << e.Message() << "\n";
        return 1;
    }
    if (!SpeakUtf8mb4(db)) {
        err << "Keine Verbindung zur Datenbank: " << db.lastError().text() << "\n";
        return 1;
    }
    try {
        const DemoDataSummary s = FillDemoData(db, DemoDataOptions{});
        QTextStream(stdout) << "Demodaten: " << s.departments << " Abteilungen, " << s.employees << " Mitarbeiter, " << s.photos
                            << " Fotos\n";
        if (parser.isSet(history)) {
            bool ok = false;
            const int days = parser.value(history).toInt(&ok);
            if (!ok || days < 1 || days > 3650) {
                err << "--messungen erwartet eine Zahl von Tagen (1 bis 3650).\n";
                return 2;
            }
            const DemoMeasurementsSummary m = FillDemoMeasurements(db, QDate::currentDate(), days);
            QTextStream(stdout) << "Messverlauf: " << m.rows << " Urteile, davon " << m.failed << " nicht bestanden\n";
        }
    } catch (const std::exception &e) {
        err << "Fehler beim Anlegen der Demodaten: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
