// How long the main screen's grid reload takes for a department of 24 employees whose
// photos are 4000 x 3000 camera JPEGs, read from the real server: the first load (every
// photo decoded) and the steady five-second reload (photos unchanged).

#include "app/Schwellwacht.h"
#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "platform/Application.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"

#include <QImage>
#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

RecordingPresenter g_boxes;
TestDatabase *g_db = nullptr;
QTemporaryDir *g_folder = nullptr;

QByteArray cameraPhoto(int seed)
{
    // A picture with detail, so the JPEG is as large as a real one (several MB).
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 7 + seed * 31) & 0xFF, (y * 5 + x / 3) & 0xFF, ((x ^ y) + seed) & 0xFF);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

void seed()
{
    g_db = new TestDatabase(QStringLiteral("bench"));
    for (int i = 0; i < 24; ++i) {
        EmployeeSeed e;
        e.nachname = QStringLiteral("Name%1").arg(i, 2, 10, QLatin1Char('0'));
        e.vorname = QStringLiteral("Vorname");
        e.abteilung = QStringLiteral("SMD / AOI");
        e.foto = cameraPhoto(i % 4);
        SeedEmployee(*g_db, e);
    }
}

void startStation()
{
    CreateGlobals();
    UseSettingsFor(FDM, *g_db, g_folder->path());
    FDM->MitDB_Verbinden();
    FMain->sglobAktive_Abteilung = QStringLiteral("SMD / AOI");
}

void BM_GridFirstLoad(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        startStation();
        state.ResumeTiming();
        FMain->Lade_MA_Abteilung(QString());
        state.PauseTiming();
        DestroyGlobals();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridSteadyReload(benchmark::State &state)
{
    startStation();
    FMain->Lade_MA_Abteilung(QString());
    for (auto _ : state)
        FMain->Lade_MA_Abteilung(QString());
    DestroyGlobals();
}
BENCHMARK(BM_GridSteadyReload)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

RecordingPresenter &Boxes() { return g_boxes; }

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Set_Application_Title(kApplicationTitle);
    Dialogs::SetPresenter(&g_boxes);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    g_folder = &folder;
    seed();
    benchmark::RunSpecifiedBenchmarks();
    delete g_db;
    Dialogs::SetPresenter(nullptr);
    return 0;
}
