// The HR import of the web overview with 1000 people and their camera photos (0.5 MP,
// as an HR system keeps them), against the real server:
//
//   Import/HrImport  the preview (CSV and ZIP read, every person compared with the
//                    database, every photo prepared as the upload does and its small
//                    picture made, on all cores) and the confirmation (people in batches
//                    per transaction through the contact model, with the change protocol,
//                    the photo's origin and its small picture)
//   Import/Again     the same files once more: the preview finds everyone unchanged (a
//                    photo is known by its file's MD5, so none is prepared again) and
//                    nothing is written
//   Import/Naive     the way of a hand-written script: the CSV split at ";", each photo
//                    prepared the same way, then per person one INSERT for the contact,
//                    one for the employee and one UPDATE per column, each a text
//                    statement of its own (values written into the text, escaped by the
//                    driver; no prepared statements, no transaction, no checks, no
//                    protocol), run again in full for the same file
//
// Each repetition imports new personnel numbers, so every run of HrImport and Naive adds
// 1000 people; each is checked afterwards: the rows with their photos are there (and for
// HrImport the small picture of each photo's version), and for Again nothing changed
// (protocol and rows counted). A check that fails ends the program.

#include "auswertung/stammdaten/HrImport.h"
#include "auswertung/stammdaten/PhotoPreparation.h"
#include "auswertung/stammdaten/ZipArchive.h"
#include "bench/CameraPhoto.h"
#include "bench/ImportedEmployees.h"
#include "db/MyConnection.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace {

constexpr int kPeople = 1000;
constexpr int kDistinctPhotos = 25;
const QString kDepartment = QStringLiteral("Import");

TestDatabase *g_db = nullptr;
TMyConnection *g_connection = nullptr;
int g_nextNumber = 100000;
ImportFiles g_lastImported;
std::map<std::string, std::vector<double>> g_rowsPerSecond;

[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "FEHLER: %s\n", qPrintable(why));
    std::fflush(stdout);
    delete g_connection;
    delete g_db;
    std::_Exit(1);
}

ImportFiles nextFiles(int &first)
{
    first = g_nextNumber;
    g_nextNumber += 10000;
    return BenchImportFiles(kDepartment, kPeople, first, CameraPhotoSize(0.5), kDistinctPhotos);
}

// The people of the range with a photo, as the stations will read them.
int arrived(int first)
{
    return g_db->Count(QStringLiteral("MITARBEITER M JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID"),
                       QStringLiteral("CAST(M.PERSONALNUMMER AS UNSIGNED) BETWEEN %1 AND %2 AND M.FOTO_MD5 IS NOT NULL "
                                      "AND M.INAKTIV = 'N' AND K.MITARBEITER = 'J'")
                           .arg(first)
                           .arg(first + kPeople - 1));
}

// Of those, the people whose small picture is of their photo's version.
int withSmallPicture(int first)
{
    return g_db->Count(QStringLiteral("MITARBEITER M JOIN MITARBEITER_VORSCHAUBILD V ON V.MITARBEITER_ID = M.MITARBEITER_ID "
                                      "AND V.FOTO_MD5 = M.FOTO_MD5"),
                       QStringLiteral("CAST(M.PERSONALNUMMER AS UNSIGNED) BETWEEN %1 AND %2").arg(first).arg(first + kPeople - 1));
}

void record(benchmark::State &state, const std::string &name, double seconds)
{
    state.SetIterationTime(seconds);
    state.counters["rows_per_s"] = kPeople / seconds;
    g_rowsPerSecond[name].push_back(kPeople / seconds);
}

void HrImportRun(benchmark::State &state)
{
    for (auto _ : state) {
        int first = 0;
        const ImportFiles files = nextFiles(first);
        QElapsedTimer clock;
        clock.start();
        const ImportPlan plan = HrImport::Plan(*g_connection, files.csv, files.zip, false);
        const double previewMs = clock.nsecsElapsed() / 1e6;
        if (plan.Count(ImportChange::Kind::Add) != kPeople || !plan.refusals.isEmpty())
            fail(QStringLiteral("preview: %1 new, %2 refused").arg(plan.Count(ImportChange::Kind::Add)).arg(plan.refusals.size()));
        const ImportOutcome outcome = HrImport::Apply(*g_connection, plan, QStringLiteral("bench"), QDateTime::currentDateTime());
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (outcome.saved != kPeople || arrived(first) != kPeople || withSmallPicture(first) != kPeople)
            fail(QStringLiteral("import: %1 saved, %2 arrived, %3 with their small picture")
                     .arg(outcome.saved)
                     .arg(arrived(first))
                     .arg(withSmallPicture(first)));
        state.counters["preview_ms"] = previewMs;
        state.counters["confirm_ms"] = seconds * 1000 - previewMs;
        record(state, "HrImport", seconds);
        g_lastImported = files;
    }
}

void AgainRun(benchmark::State &state)
{
    if (g_lastImported.csv.isEmpty()) {  // run alone: import once first
        int first = 0;
        g_lastImported = nextFiles(first);
        RunBenchImport(*g_connection, g_lastImported, kPeople);
    }
    for (auto _ : state) {
        const int protocol = g_db->Count(QStringLiteral("STAMMDATEN_PROTOKOLL"));
        QElapsedTimer clock;
        clock.start();
        const ImportPlan plan = HrImport::Plan(*g_connection, g_lastImported.csv, g_lastImported.zip, false);
        const ImportOutcome outcome = HrImport::Apply(*g_connection, plan, QStringLiteral("bench"), QDateTime::currentDateTime());
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (plan.unchanged != kPeople || !plan.changes.isEmpty() || outcome.saved != 0
            || g_db->Count(QStringLiteral("STAMMDATEN_PROTOKOLL")) != protocol)
            fail(QStringLiteral("again: %1 unchanged, %2 changes").arg(plan.unchanged).arg(plan.changes.size()));
        record(state, "Again", seconds);
    }
}

// ------------------------------------------------------------------ the naive way

QString literal(const QVariant &value)
{
    QSqlField field(QStringLiteral("v"), value.metaType());
    field.setValue(value);
    return g_db->Admin().driver()->formatValue(field);
}

void exec(QSqlQuery &query, const QString &text)
{
    if (!query.exec(text))
        fail(QStringLiteral("naive: %1").arg(text.left(80)));
}

void naiveImport(const ImportFiles &files, int departmentId)
{
    QString problem;
    std::optional<ZipArchive> zip = ZipArchive::Open(files.zip, &problem);
    if (!zip)
        fail(problem);
    QSqlQuery query(g_db->Admin());
    const QList<QByteArray> lines = files.csv.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines.at(i).trimmed().split(';');
        if (cells.size() < 7)
            continue;
        const ZipArchive::Entry *entry = zip->Find(QString::fromUtf8(cells.at(6)));
        if (!entry)
            fail(QStringLiteral("naive: no photo %1").arg(QString::fromUtf8(cells.at(6))));
        const PreparedPhoto photo = PhotoPreparation::Prepare(zip->Extract(*entry, PhotoPreparation::MaxBytes, &problem), PhotoFrame());
        exec(query, QStringLiteral("INSERT INTO KONTAKTDATEN (NACHNAME, MITARBEITER, PLZ_ID) VALUES (%1, 'J', '1')")
                        .arg(literal(QString::fromUtf8(cells.at(1)))));
        const QString contact = query.lastInsertId().toString();
        exec(query, QStringLiteral("UPDATE KONTAKTDATEN SET VORNAME = %1 WHERE KONTAKTDATEN_ID = %2")
                        .arg(literal(QString::fromUtf8(cells.at(2))), contact));
        exec(query, QStringLiteral("INSERT INTO MITARBEITER (KONTAKTDATEN_ID) VALUES (%1)").arg(contact));
        const QString id = query.lastInsertId().toString();
        const QList<QPair<QString, QVariant>> columns = {
            {QStringLiteral("PERSONALNUMMER"), QString::fromUtf8(cells.at(0))},
            {QStringLiteral("LOGINNAME"), QString::fromUtf8(cells.at(4))},
            {QStringLiteral("ABTEILUNG_ID"), departmentId},
            {QStringLiteral("ESD_MESSUNG"), QString::fromUtf8(cells.at(5))},
            {QStringLiteral("INAKTIV"), QStringLiteral("N")},
            {QStringLiteral("FOTO"), photo.jpeg},
        };
        for (const auto &[column, value] : columns)
            exec(query, QStringLiteral("UPDATE MITARBEITER SET %1 = %2 WHERE MITARBEITER_ID = %3").arg(column, literal(value), id));
    }
}

void NaiveRun(benchmark::State &state)
{
    const int departmentId =
        g_db->Scalar(QStringLiteral("SELECT ABTEILUNG_ID FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG = ?"), {kDepartment}).toInt();
    for (auto _ : state) {
        int first = 0;
        const ImportFiles files = nextFiles(first);
        QElapsedTimer clock;
        clock.start();
        naiveImport(files, departmentId);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (arrived(first) != kPeople)
            fail(QStringLiteral("naive: %1 arrived").arg(arrived(first)));
        record(state, "Naive", seconds);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printSummary()
{
    std::printf("\nHR import of %d people with %d distinct 0.5 MP photos (rows per second, median of the repetitions)\n\n", kPeople,
                kDistinctPhotos);
    std::printf("| way | n | rows/s |\n|---|---|---|\n");
    for (const char *name : {"HrImport", "Again", "Naive"}) {
        const auto it = g_rowsPerSecond.find(name);
        if (it != g_rowsPerSecond.end())
            std::printf("| %s | %zu | %.0f |\n", name, it->second.size(), median(it->second));
    }
    const auto import = g_rowsPerSecond.find("HrImport");
    if (import != g_rowsPerSecond.end()) {
        const double rows = median(import->second);
        QFile loadavg(QStringLiteral("/proc/loadavg"));
        const QString load = loadavg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2)
                                                               : QStringLiteral("?");
        std::printf("\nGoal (load average %s on %d cores)\n  %-62s %-8s %.0f rows/s\n", qPrintable(load), QThread::idealThreadCount(),
                    "HR import >= 200 rows/s (median, preview and confirmation)", rows >= 200 ? "erfüllt" : "VERFEHLT", rows);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (auto [name, fn, repetitions] : {std::tuple{"Import/HrImport/1000", &HrImportRun, 3}, std::tuple{"Import/Again/1000", &AgainRun, 3},
                                         std::tuple{"Import/Naive/1000", &NaiveRun, 3}})
        benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions);
    int code = 0;
    try {
        g_db = new TestDatabase(QStringLiteral("importbench"));
        PrepareImportDatabase(g_db->Admin(), kDepartment);
        g_connection = new TMyConnection();
        g_db->Configure(g_connection);
        g_connection->Open();
        benchmark::RunSpecifiedBenchmarks();
        printSummary();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "FEHLER: %s\n", e.what());
        code = 1;
    }
    delete g_connection;
    delete g_db;
    benchmark::Shutdown();
    return code;
}
