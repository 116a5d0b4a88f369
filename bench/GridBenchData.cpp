// grid_bench_data: fills a station database with one department of employees with camera
// photos, for the measurement of the real station (bench/station-start).
//
//   grid_bench_data --env DIR/connection.env --datenbank NAME --mitarbeiter N --megapixel MP
//                   [--abteilung NAME]   (default "SMD / AOI", the department the station starts with)
//
// Prints the employees' count and the bytes of all their photos: "N BYTES".

#include "bench/BenchEmployees.h"
#include "bench/CameraPhoto.h"
#include "db/ServerAddressFile.h"
#include "platform/Exceptions.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSqlError>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Photos are drawn with QPainter, which needs the GUI part of Qt (no display).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption env(QStringLiteral("env"), QStringLiteral("Verbindungsdatei von scripts/db-server"), QStringLiteral("datei"));
    const QCommandLineOption database(QStringLiteral("datenbank"), QStringLiteral("Datenbank (mit Schema)"), QStringLiteral("name"));
    const QCommandLineOption employees(QStringLiteral("mitarbeiter"), QStringLiteral("Anzahl Mitarbeiter"), QStringLiteral("n"));
    const QCommandLineOption megapixels(QStringLiteral("megapixel"), QStringLiteral("Fotogröße in Megapixeln"), QStringLiteral("mp"));
    const QCommandLineOption department(QStringLiteral("abteilung"), QStringLiteral("Abteilung"), QStringLiteral("name"),
                                        QStringLiteral("SMD / AOI"));
    parser.addOptions({env, database, employees, megapixels, department});
    parser.process(app);
    QTextStream err(stderr);

    const std::optional<ServerAddress> address = ReadServerAddressFile(parser.value(env));
    if (!address) {
        err << "Die Verbindungsdatei kann nicht gelesen werden: " << parser.value(env) << "\n";
        return 2;
    }
    bool countOk = false, sizeOk = false;
    const int count = parser.value(employees).toInt(&countOk);
    const double mp = parser.value(megapixels).toDouble(&sizeOk);
    if (!countOk || count < 1 || !sizeOk || mp <= 0 || parser.value(database).isEmpty()) {
        err << "--datenbank, --mitarbeiter und --megapixel sind nötig.\n";
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
    ServerAddress target = *address;
    target.database = parser.value(database);
    try {
        OpenServerAddress(db, target);
    } catch (const Exception &e) {
        err << "Keine Verbindung zur Datenbank: " << e.Message() << "\n";
        return 1;
    }
    try {
        const BenchDepartment seeded = SeedBenchDepartment(db, parser.value(department), count, CameraPhotoSize(mp), 4);
        QTextStream(stdout) << seeded.Ids.size() << " " << seeded.PhotoBytes << "\n";
    } catch (const std::exception &e) {
        err << "Fehler beim Anlegen der Testdaten: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
