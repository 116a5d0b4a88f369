// The main screen's grid against the real server, with camera photos (a 12 MP photo is
// about 4 MB): the station's own load (TFMain with its database worker) side by side with
// the naive load of old (every column of the list, a contact search per employee, every
// photo fetched twice and decoded at full size on every reload, all on the screen's
// thread), in the same run on the same data.
//
//   FirstLoad     a fresh station shows its window and fills the grid (new connection,
//                 empty photo cache in memory): Cold with an empty photo store on the
//                 disk and no small pictures on the server (every photo decoded), Small
//                 with an empty store and the server's small pictures of every photo
//                 (each slot compared with what Cold showed), Warm with the store as the
//                 start before left it (nothing changed since); the naive load connects
//                 and loads
//   SteadyReload  the five-second reload with nothing changed, for 24, 100 and 1000
//                 employees with 0.3, 3 and 12 MP photos
//   Paging        1000 employees with 3 MP photos, every page of the grid one after the
//                 other: forward with every photo new, back over the same pages, and
//                 forward again after a restart (memory empty, the store filled)
//
// Each repetition is one load; the summary at the end gives median and minimum. Every
// load is checked: the employees listed and shown in the slots, their photos in the cache
// and on screen, the statements the server ran. A check that fails ends the program with
// an error, so a load that did nothing (server away) can never pass for a fast one.
//
// The screen's thread is measured from outside (bench/UiThreadMeter.h): the time it spends
// delivering events during the load, its longest single event, and the longest gap of a
// 1 ms timer ticking on it. Bytes and statements come from the server's status counters.

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "bench/BenchEmployees.h"
#include "bench/CameraPhoto.h"
#include "bench/ImportedEmployees.h"
#include "bench/NaiveGridLoad.h"
#include "bench/OffscreenScreen.h"
#include "bench/ServerCounters.h"
#include "bench/UiThreadMeter.h"
#include "config/uFDM.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "employees/PhotoCache.h"
#include "employees/PhotoStore.h"
#include "employees/SlotPicture.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/ApplicationTitle.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

const QString kStartDepartment = QStringLiteral("SMD / AOI");
constexpr int kDistinctPhotos = 4;
constexpr int kLoadTimeoutMs = 120000;

MeteredApplication *g_app = nullptr;
RecordingPresenter g_boxes;
TestDatabase *g_db = nullptr;
ServerCounters *g_counters = nullptr;
QTemporaryDir *g_folder = nullptr;

// ------------------------------------------------------------------ data

struct Scenario {
    int Employees = 0;
    double Megapixels = 0;
    QString Department;
    BenchDepartment Seeded;
    bool IsSeeded = false;
    // Brought in by the web overview's HR import (photos prepared as it does), not seeded.
    bool Imported = false;

    QSize PhotoSize() const { return CameraPhotoSize(Megapixels); }
    int Shown() const { return std::min(Employees, int(TFMain::SlotCount)); }
    QString Label() const
    {
        return QStringLiteral("%1%2x%3MP").arg(Imported ? QStringLiteral("Imported/") : QString()).arg(Employees).arg(Megapixels);
    }
};

std::vector<Scenario> &scenarios()
{
    static std::vector<Scenario> list = [] {
        std::vector<Scenario> made;
        for (double mp : {0.3, 3.0, 12.0}) {
            for (int n : {24, 100, 1000}) {
                Scenario s;
                s.Employees = n;
                s.Megapixels = mp;
                // The start department holds the 24 employees with 12 MP photos.
                s.Department = n == 24 && mp == 12.0 ? kStartDepartment : QStringLiteral("Raster %1 x %2 MP").arg(n).arg(mp);
                made.push_back(s);
            }
        }
        Scenario imported;
        imported.Employees = 1000;
        imported.Megapixels = 0.3;
        imported.Department = QStringLiteral("HR-Import 1000 x 0.3 MP");
        imported.Imported = true;
        made.push_back(imported);
        return made;
    }();
    return list;
}

// The department filled through the HR import on a connection of its own.
BenchDepartment importDepartment(const Scenario &s)
{
    PrepareImportDatabase(g_db->Admin(), s.Department);
    TMyConnection connection;
    g_db->Configure(&connection);
    connection.Open();
    RunBenchImport(connection, BenchImportFiles(s.Department, s.Employees, 500000, s.PhotoSize(), kDistinctPhotos), s.Employees);
    return ReadBenchDepartment(g_db->Admin(), s.Department);
}

Scenario &scenario(int employees, double megapixels, bool imported = false)
{
    for (Scenario &s : scenarios()) {
        if (s.Employees == employees && s.Megapixels == megapixels && s.Imported == imported) {
            if (!s.IsSeeded) {
                QElapsedTimer clock;
                clock.start();
                s.Seeded = imported ? importDepartment(s)
                                    : SeedBenchDepartment(g_db->Admin(), s.Department, s.Employees, s.PhotoSize(), kDistinctPhotos);
                s.IsSeeded = true;
                std::fprintf(stderr, "Testdaten \"%s\": %d Mitarbeiter, Fotos %dx%d, zusammen %.0f MB, in %.1f s\n",
                             qPrintable(s.Department), s.Employees, s.PhotoSize().width(), s.PhotoSize().height(),
                             s.Seeded.PhotoBytes / 1e6, clock.elapsed() / 1000.0);
            }
            return s;
        }
    }
    std::abort();
}

// ------------------------------------------------------------------ results

struct Sample {
    double Ms = 0;
    double BusyMs = 0;
    double LongestEventMs = 0;
    double LongestGapMs = 0;
    qint64 Bytes = 0;
    qint64 Selects = 0;
    QString LongestEvent;
    double WindowStartMs = 0;
    double CpuMs = 0;
    double BusyCpuMs = 0;
    double LongestEventCpuMs = 0;
};

std::map<std::string, std::vector<Sample>> g_samples;
std::vector<std::string> g_order;  // names in the order they ran

void record(benchmark::State &state, const std::string &name, const UiThreadMeter::Result &r, const ServerCounts &sent)
{
    state.SetIterationTime(r.ElapsedMs / 1000.0);
    state.counters["ui_busy_ms"] = r.BusyMs;
    state.counters["ui_longest_ms"] = r.LongestEventMs;
    state.counters["ui_gap_ms"] = r.LongestGapMs;
    state.counters["cpu_ms"] = r.CpuMs;
    state.counters["ui_busy_cpu_ms"] = r.BusyCpuMs;
    state.counters["kb_sent"] = sent.BytesSent / 1024.0;
    state.counters["selects"] = double(sent.Selects);
    if (!g_samples.count(name))
        g_order.push_back(name);
    g_samples[name].push_back(Sample{r.ElapsedMs, r.BusyMs, r.LongestEventMs, r.LongestGapMs, sent.BytesSent, sent.Selects, r.LongestEvent,
                                     r.WindowStartMs, r.CpuMs, r.BusyCpuMs, r.LongestEventCpuMs});
}

// A load that did not load what it should ends the run: its time would mean nothing.
[[noreturn]] void fail(benchmark::State &, const std::string &name, const QString &why)
{
    std::fprintf(stderr, "FEHLER in %s: %s\n", name.c_str(), qPrintable(why));
    std::fflush(stdout);
    delete g_db;
    std::_Exit(1);
}

// ------------------------------------------------------------------ stations

enum class Session { None, Naive, Station };
Session g_session = Session::None;
QString g_stationDepartment;

void endSession()
{
    if (g_session == Session::None)
        return;
    DestroyGlobals();
    bEinstellungen_gelesen = false;
    g_session = Session::None;
    g_stationDepartment.clear();
}

void createGlobals(Session session)
{
    endSession();
    g_boxes.Clear();
    CreateGlobals();
    UseSettingsFor(FDM, *g_db, g_folder->path());
    // The bench starts every load itself: no scheduled reload, no welcome page, and no
    // reload by the measurement screen's close timer, which runs from its creation.
    FMain->Timer1->stop();
    FMain->Timer2->stop();
    FMessung->Timer1->stop();
    g_session = session;
}

// The worker has answered everything and the grid's photos have arrived.
bool workerIdle()
{
    return Services().Worker.Pending() == 0 && !FMain->PhotosLoading();
}

QString storeFolder()
{
    return TPhotoStore::DefaultFolder();
}

// Photos the store holds on the disk (it writes on a thread of its own).
int storedPhotos()
{
    return int(QDir(storeFolder()).entryList({QStringLiteral("*.foto")}, QDir::Files).size());
}

// Waits until the store holds at least n photos: what the next start may find.
bool waitForStore(int n)
{
    QElapsedTimer clock;
    clock.start();
    while (storedPhotos() < n) {
        if (clock.elapsed() > kLoadTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// The grid shows the department's first page: the right employees in order, each with
// their own photo from the cache. Empty text when it does.
QString gridProblem(const Scenario &s)
{
    if (!workerIdle())
        return QStringLiteral("the database worker is still busy");
    if (Services().Worker.Stalled() || FMain->Outage().IsDown())
        return QStringLiteral("the server did not answer");
    const QList<EmployeeRow> listed = Services().Roster.Department(s.Department);
    if (listed.size() != s.Employees)
        return QStringLiteral("%1 employees listed instead of %2").arg(listed.size()).arg(s.Employees);
    for (int n = 1; n <= TFMain::SlotCount; ++n) {
        auto *label = FindControl<QLabel>(FMain, QStringLiteral("lblUser%1").arg(n));
        auto *image = FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n));
        if (!label || !image)
            return QStringLiteral("slot %1 missing").arg(n);
        if (n > s.Shown()) {
            if (!label->isHidden())
                return QStringLiteral("slot %1 in use, beyond the department").arg(n);
            continue;
        }
        const int id = s.Seeded.Ids.at(n - 1);
        if (label->isHidden() || image->isHidden() || image->Tag != id)
            return QStringLiteral("slot %1 does not show employee %2 (tag %3)").arg(n).arg(id).arg(image->Tag);
        const TPhotoCache::Entry *photo = Services().Photos.Peek(id);
        if (!photo || photo->Image.isNull())
            return QStringLiteral("no photo of employee %1 in the cache").arg(id);
        if (image->Picture().cacheKey() != photo->Image.cacheKey())
            return QStringLiteral("slot %1 does not show the photo of employee %2").arg(n).arg(id);
    }
    if (!g_boxes.boxes.empty())
        return QStringLiteral("a box: ") + g_boxes.Texts().join(QLatin1Char('|'));
    return QString();
}

// Shows the station's window with s's department loaded and its photos in the cache.
void showStation(benchmark::State &state, const std::string &name, const Scenario &s)
{
    if (g_session != Session::Station) {
        createGlobals(Session::Station);
        FMain->ShowMainWindow();
        g_app->Meter.Measure([] {}, [] { return workerIdle() && Services().Roster.HasDepartment(kStartDepartment); }, kLoadTimeoutMs);
        FMain->Timer2->stop();
        g_stationDepartment = kStartDepartment;
    }
    if (g_stationDepartment != s.Department) {
        FMain->sglobAktive_Abteilung = s.Department;
        g_app->Meter.Measure([] { FMain->Lade_MA_Abteilung(QString()); },
                             [&] { return workerIdle() && Services().Roster.HasDepartment(s.Department); }, kLoadTimeoutMs);
        g_stationDepartment = s.Department;
    }
    const QString problem = gridProblem(s);
    if (!problem.isEmpty()) {
        fail(state, name, QStringLiteral("before the measurement: ") + problem);
    }
}

// ------------------------------------------------------------------ benchmarks

void NaiveFirstLoad(benchmark::State &state, const std::string &name, int employees, double megapixels)
{
    Scenario &s = scenario(employees, megapixels);
    for (auto _ : state) {
        createGlobals(Session::Naive);
        const ServerCounts before = g_counters->Read();
        NaiveGridLoadResult loaded;
        bool connected = false;
        const UiThreadMeter::Result r = g_app->Meter.Measure(
            [&] {
                connected = FDM->MitDB_Verbinden();
                loaded = NaiveGridLoad(*FDM->MyCon, s.Department, s.PhotoSize());
            },
            [] { return true; }, kLoadTimeoutMs, 0);
        const ServerCounts sent = g_counters->Since(before);
        if (!connected || loaded.Ids != s.Seeded.Ids || loaded.ContactsFound != s.Employees || loaded.PhotosDecoded != s.Employees
            || !g_boxes.boxes.empty()) {
            fail(state, name,
                 QStringLiteral("naive load: %1 listed, %2 found, %3 decoded of %4")
                     .arg(loaded.Ids.size())
                     .arg(loaded.ContactsFound)
                     .arg(loaded.PhotosDecoded)
                     .arg(s.Employees));
        }
        record(state, name, r, sent);
    }
    endSession();
}

void NaiveSteadyReload(benchmark::State &state, const std::string &name, int employees, double megapixels)
{
    Scenario &s = scenario(employees, megapixels);
    if (g_session != Session::Naive) {
        createGlobals(Session::Naive);
        if (!FDM->MitDB_Verbinden()) {
            fail(state, name, QStringLiteral("no connection"));
        }
    }
    for (auto _ : state) {
        const ServerCounts before = g_counters->Read();
        NaiveGridLoadResult loaded;
        const UiThreadMeter::Result r = g_app->Meter.Measure([&] { loaded = NaiveGridLoad(*FDM->MyCon, s.Department, s.PhotoSize()); },
                                                             [] { return true; }, kLoadTimeoutMs, 0);
        const ServerCounts sent = g_counters->Since(before);
        // Both copies of every photo came over the wire.
        if (loaded.Ids != s.Seeded.Ids || loaded.ContactsFound != s.Employees || loaded.PhotosDecoded != s.Employees
            || sent.Selects != 1 + s.Employees || sent.BytesSent < 2 * s.Seeded.PhotoBytes || !g_boxes.boxes.empty()) {
            fail(state, name,
                 QStringLiteral("naive reload: %1 listed, %2 found, %3 decoded of %4, %5 selects, %6 bytes")
                     .arg(loaded.Ids.size())
                     .arg(loaded.ContactsFound)
                     .arg(loaded.PhotosDecoded)
                     .arg(s.Employees)
                     .arg(sent.Selects)
                     .arg(sent.BytesSent));
        }
        record(state, name, r, sent);
    }
}

enum class Start { Cold, Small, Warm };

// The department's employees for an IN (...) of the benchmark's own statements.
QString idList(const Scenario &s)
{
    QStringList ids;
    for (int id : s.Seeded.Ids)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

// What each slot showed in the last cold start without small pictures: the photo's way,
// against which the small pictures' way is compared.
std::map<int, QImage> g_photoWay;
// How far the small pictures' way stood from the photo's, per channel in levels of 0..255
// (the largest over all slots and starts), and what the scaler and one compression give
// away on these photos.
struct Agreement {
    double Mean = 0;
    int P99 = 0;
    double ToleranceMean = 0;
    int ToleranceP99 = 0;
    bool Measured = false;
};
Agreement g_agreement;

// Mean and 99th percentile of the absolute differences of two pictures of one size.
std::pair<double, int> distance(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return {255.0, 255};
    std::vector<int> differences;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            for (const int d : {std::abs(qRed(p[column]) - qRed(q[column])), std::abs(qGreen(p[column]) - qGreen(q[column])),
                                std::abs(qBlue(p[column]) - qBlue(q[column]))}) {
                differences.push_back(d);
                sum += d;
            }
        }
    }
    std::sort(differences.begin(), differences.end());
    return {sum / double(differences.size()), differences[differences.size() * 99 / 100]};
}

// The small pictures of the department's photos, made and written as a writer of photos
// does; with the tolerance of the two ways on these photos at this slot: the station's
// scaled decoding against the exact picture, plus one compression as the station keeps
// pictures.
void makeSmallPictures(benchmark::State &state, const std::string &name, const Scenario &s, const QSize &slot)
{
    TMyConnection connection;
    g_db->Configure(&connection);
    connection.Open();
    QHash<QString, QByteArray> photos;  // version -> photo
    QList<std::pair<int, QString>> people;
    {
        TMyQuery q(&connection);
        q.SQL.SetText(QStringLiteral("SELECT MITARBEITER_ID, FOTO_MD5, FOTO FROM MITARBEITER WHERE MITARBEITER_ID IN (%1)").arg(idList(s)));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            people << std::pair<int, QString>{q.Fields(0).AsInteger(), q.Fields(1).AsString()};
            if (!photos.contains(q.Fields(1).AsString()))
                photos.insert(q.Fields(1).AsString(), q.Fields(2).AsBytes());
        }
    }
    QHash<QString, QByteArray> small;
    for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
        if (SmallPicture::VersionOf(it.value()) != it.key())
            fail(state, name, QStringLiteral("the server's version of a photo is not its MD5"));
        small.insert(it.key(), SmallPicture::Make(it.value()));
        const QImage viaPhoto = TPhotoCache::Decode(it.value(), slot, nullptr);
        const QImage exact = QImage::fromData(it.value(), "JPEG").scaled(slot, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto scaler = distance(viaPhoto, exact);
        const auto compression = distance(SlotPicture::Decode(SlotPicture::Encode(viaPhoto)), viaPhoto);
        g_agreement.ToleranceMean = std::max(g_agreement.ToleranceMean, scaler.first + compression.first);
        g_agreement.ToleranceP99 = std::max(g_agreement.ToleranceP99, scaler.second + compression.second);
    }
    for (const auto &[id, version] : people)
        SmallPictureQueries::Write(connection, id, version, small.value(version));
    const int written = g_db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD"), QStringLiteral("MITARBEITER_ID IN (%1)").arg(idList(s)));
    if (written != s.Employees)
        fail(state, name, QStringLiteral("%1 small pictures written for %2 employees").arg(written).arg(s.Employees));
}

void dropSmallPictures(const Scenario &s)
{
    g_db->Exec(QStringLiteral("DELETE FROM MITARBEITER_VORSCHAUBILD WHERE MITARBEITER_ID IN (%1)").arg(idList(s)));
}

// From showing the window to the full grid: the window's first paint, the settings, the
// connection, the list, the departments and every photo. Cold: with an empty store on the
// disk (every photo from the server); Small: the same with the server's small pictures;
// Warm: with the store the start before filled.
void StationFirstLoad(benchmark::State &state, const std::string &name, Start kind)
{
    Scenario &s = scenario(24, 12.0);
    const bool cold = kind != Start::Warm;
    // Only the start with small pictures finds any.
    dropSmallPictures(s);
    if (kind == Start::Small) {
        if (g_photoWay.size() != size_t(s.Shown()))
            fail(state, name, QStringLiteral("runs only after FirstLoad/Cold (it compares the slots with it)"));
        makeSmallPictures(state, name, s, g_photoWay.begin()->second.size());
    }
    if (!cold && storedPhotos() < s.Shown()) {
        // The start that fills the store, not measured.
        endSession();
        QDir(storeFolder()).removeRecursively();
        createGlobals(Session::Station);
        g_app->Meter.Measure([] { FMain->ShowMainWindow(); }, [&] { return workerIdle() && Services().Roster.HasDepartment(s.Department); },
                             kLoadTimeoutMs);
        if (!waitForStore(s.Shown()))
            fail(state, name, QStringLiteral("the store holds only %1 photos").arg(storedPhotos()));
    }
    for (auto _ : state) {
        endSession();
        if (cold)
            QDir(storeFolder()).removeRecursively();
        createGlobals(Session::Station);
        const ServerCounts before = g_counters->Read();
        const UiThreadMeter::Result r =
            g_app->Meter.Measure([] { FMain->ShowMainWindow(); },
                                 [&] { return workerIdle() && Services().Roster.HasDepartment(s.Department); }, kLoadTimeoutMs, 5, true);
        const ServerCounts sent = g_counters->Since(before);
        QString problem = r.Done ? gridProblem(s) : QStringLiteral("no full grid within %1 s").arg(kLoadTimeoutMs / 1000);
        const qint64 photoBytes = s.Seeded.PhotoBytes / s.Employees;
        if (problem.isEmpty() && kind == Start::Cold && sent.BytesSent < photoBytes * s.Shown() * 9 / 10)
            problem = QStringLiteral("only %1 bytes came from the server").arg(sent.BytesSent);
        if (problem.isEmpty() && kind == Start::Small && sent.BytesSent >= photoBytes)
            problem =
                QStringLiteral("a photo came from the server (%1 bytes) although every one has its small picture").arg(sent.BytesSent);
        if (problem.isEmpty() && kind == Start::Warm && sent.BytesSent >= photoBytes)
            problem = QStringLiteral("a photo came from the server (%1 bytes) although the store holds them all").arg(sent.BytesSent);
        if (!problem.isEmpty()) {
            fail(state, name, problem);
        }
        for (int n = 0; n < s.Shown(); ++n) {
            const int id = s.Seeded.Ids.at(n);
            const QImage shown = Services().Photos.Peek(id)->Image;
            if (kind == Start::Cold) {
                g_photoWay[id] = shown;
            } else if (kind == Start::Small) {
                const auto apart = distance(shown, g_photoWay.at(id));
                g_agreement.Mean = std::max(g_agreement.Mean, apart.first);
                g_agreement.P99 = std::max(g_agreement.P99, apart.second);
                g_agreement.Measured = true;
            }
        }
        record(state, name, r, sent);
        g_stationDepartment = s.Department;
        // What the next warm start finds: every photo of the grid in the store.
        if (!waitForStore(s.Shown()))
            fail(state, name, QStringLiteral("the store holds only %1 photos").arg(storedPhotos()));
    }
    // The next benchmark goes on with this station.
    FMain->Timer2->stop();
    dropSmallPictures(s);
}

// Pages through the whole department, one page after the other; each page waited for
// until its photos are in, and checked. forward: from the first page to the last, else
// back. The pages' measurements added up (longest event and gap: the longest of them).
UiThreadMeter::Result pageThrough(benchmark::State &state, const std::string &name, const Scenario &s, bool forward)
{
    UiThreadMeter::Result all;
    all.Done = true;
    const int pages = FMain->GridPages().PageCount();
    for (int i = 1; i < pages; ++i) {
        const UiThreadMeter::Result r = g_app->Meter.Measure([forward] { forward ? FMain->NextPage() : FMain->PreviousPage(); },
                                                             [] { return workerIdle(); }, kLoadTimeoutMs);
        all.Done = all.Done && r.Done;
        all.ElapsedMs += r.ElapsedMs;
        all.BusyMs += r.BusyMs;
        all.BusyCpuMs += r.BusyCpuMs;
        all.CpuMs += r.CpuMs;
        all.Events += r.Events;
        all.LongestGapMs = std::max(all.LongestGapMs, r.LongestGapMs);
        all.LongestEventCpuMs = std::max(all.LongestEventCpuMs, r.LongestEventCpuMs);
        if (r.LongestEventMs > all.LongestEventMs) {
            all.LongestEventMs = r.LongestEventMs;
            all.LongestEvent = r.LongestEvent;
        }
        // Every slot of the page shows its own photo.
        const int page = FMain->GridPages().Page();
        for (int n = 1; n <= TFMain::SlotCount && page * TFMain::SlotCount + n <= s.Employees; ++n) {
            auto *image = FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n));
            const int id = s.Seeded.Ids.at(page * TFMain::SlotCount + n - 1);
            const TPhotoCache::Entry *photo = Services().Photos.Peek(id);
            if (!r.Done || image->Tag != id || !photo || photo->Image.isNull() || image->Picture().cacheKey() != photo->Image.cacheKey())
                fail(state, name, QStringLiteral("page %1, slot %2: not the photo of employee %3").arg(page + 1).arg(n).arg(id));
        }
    }
    return all;
}

// way: 0 forward with every photo new (the store emptied first), 1 back over the same
// pages, 2 forward again after a restart (memory empty, the store as the first way left it).
void StationPaging(benchmark::State &state, const std::string &name, int way)
{
    Scenario &s = scenario(1000, 3.0);
    if (way == 0) {
        endSession();
        QDir(storeFolder()).removeRecursively();
    }
    if (way == 2) {
        if (!waitForStore(s.Employees))
            fail(state, name, QStringLiteral("the store holds only %1 photos").arg(storedPhotos()));
        endSession();
    }
    for (auto _ : state) {
        // The way back goes on where the way forward ended: on the last page.
        if (way != 1)
            showStation(state, name, s);
        else if (g_session != Session::Station || g_stationDepartment != s.Department
                 || FMain->GridPages().Page() != FMain->GridPages().PageCount() - 1)
            fail(state, name, QStringLiteral("the way back does not start on the last page"));
        const ServerCounts before = g_counters->Read();
        const UiThreadMeter::Result r = pageThrough(state, name, s, way != 1);
        const ServerCounts sent = g_counters->Since(before);
        const qint64 newPhotos = s.Seeded.PhotoBytes * (s.Employees - s.Shown()) / s.Employees;
        if (way == 0 && sent.BytesSent < newPhotos * 9 / 10)
            fail(state, name, QStringLiteral("only %1 of %2 bytes of photos came from the server").arg(sent.BytesSent).arg(newPhotos));
        record(state, name, r, sent);
    }
}

void StationSteadyReload(benchmark::State &state, const std::string &name, int employees, double megapixels, bool imported)
{
    Scenario &s = scenario(employees, megapixels, imported);
    showStation(state, name, s);
    for (auto _ : state) {
        const ServerCounts before = g_counters->Read();
        const UiThreadMeter::Result r =
            g_app->Meter.Measure([] { FMain->Lade_MA_Abteilung(QString()); }, [] { return workerIdle(); }, kLoadTimeoutMs);
        const ServerCounts sent = g_counters->Since(before);
        QString problem = r.Done ? gridProblem(s) : QStringLiteral("the reload did not end");
        // The list, and nothing else (a reload that never reached the server runs none).
        if (problem.isEmpty() && sent.Selects != 1)
            problem = QStringLiteral("%1 statements instead of the one list").arg(sent.Selects);
        if (problem.isEmpty() && sent.BytesSent < s.Employees * 20)
            problem = QStringLiteral("only %1 bytes for %2 employees").arg(sent.BytesSent).arg(s.Employees);
        if (!problem.isEmpty()) {
            fail(state, name, problem);
        }
        record(state, name, r, sent);
    }
}

// ------------------------------------------------------------------ registration

benchmark::internal::Benchmark *configure(benchmark::internal::Benchmark *b, int repetitions)
{
    return b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->DisplayAggregatesOnly(true);
}

std::string label(int employees, double megapixels)
{
    return Scenario{employees, megapixels, {}, {}, false, false}.Label().toStdString();
}

template <typename Fn, typename... Args>
void add(const std::string &name, int repetitions, Fn fn, Args... args)
{
    configure(benchmark::RegisterBenchmark(name.c_str(), fn, name, args...), repetitions);
}

void registerBenchmarks()
{
    add("FirstLoad/Naive/24x12MP", 3, NaiveFirstLoad, 24, 12.0);
    add("FirstLoad/Cold/24x12MP", 5, StationFirstLoad, Start::Cold);
    add("FirstLoad/Small/24x12MP", 5, StationFirstLoad, Start::Small);
    add("FirstLoad/Warm/24x12MP", 5, StationFirstLoad, Start::Warm);
    add("SteadyReload/Station/24x12MP", 20, StationSteadyReload, 24, 12.0, false);
    for (double mp : {0.3, 3.0, 12.0}) {
        for (int n : {24, 100, 1000}) {
            if (n != 24 || mp != 12.0)
                add("SteadyReload/Station/" + label(n, mp), 15, StationSteadyReload, n, mp, false);
        }
    }
    // The same reload after the HR import brought a department of 1000 in.
    add("SteadyReload/Station/Imported/1000x0.3MP", 15, StationSteadyReload, 1000, 0.3, true);
    // The naive reload where it takes at most a few seconds.
    add("SteadyReload/Naive/24x12MP", 5, NaiveSteadyReload, 24, 12.0);
    for (auto [n, mp] : std::vector<std::pair<int, double>>{{24, 0.3}, {24, 3.0}, {100, 0.3}, {100, 3.0}, {1000, 0.3}})
        add("SteadyReload/Naive/" + label(n, mp), 3, NaiveSteadyReload, n, mp);
    add("Paging/Forward/1000x3MP", 1, StationPaging, 0);
    add("Paging/Back/1000x3MP", 1, StationPaging, 1);
    add("Paging/AfterRestart/1000x3MP", 1, StationPaging, 2);
}

// ------------------------------------------------------------------ summary

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <typename Get>
std::pair<double, double> medianMin(const std::vector<Sample> &samples, Get get)
{
    std::vector<double> v;
    for (const Sample &s : samples)
        v.push_back(get(s));
    return {median(v), *std::min_element(v.begin(), v.end())};
}

template <typename Get>
double maximum(const std::vector<Sample> &samples, Get get)
{
    double m = 0;
    for (const Sample &s : samples)
        m = std::max(m, double(get(s)));
    return m;
}

const std::vector<Sample> *samplesOf(const std::string &name)
{
    const auto it = g_samples.find(name);
    return it == g_samples.end() || it->second.empty() ? nullptr : &it->second;
}

void goal(const char *what, bool measured, bool met, const QString &figures)
{
    std::printf("  %-62s %-8s %s\n", what, !measured ? "—" : met ? "erfüllt" : "VERFEHLT", qPrintable(figures));
}

void printSummary()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadavg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
    std::printf(
        "\nGrid loads, one load per repetition (median / minimum unless said; UI = the screen's thread; CPU = "
        "the whole process); load average %s on %d cores\n\n",
        qPrintable(load), QThread::idealThreadCount());
    std::printf(
        "| load | n | time ms | CPU ms | UI busy ms | UI busy, its CPU ms | longest UI event ms (median / max) | "
        "longest UI event, its CPU ms (median / max) | showing the window / its first paint ms (max) | longest 1 ms-timer gap ms "
        "(median / max) | KB sent | SELECTs |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string &name : g_order) {
        const std::vector<Sample> &samples = g_samples.at(name);
        const auto ms = medianMin(samples, [](const Sample &s) { return s.Ms; });
        const auto cpu = medianMin(samples, [](const Sample &s) { return s.CpuMs; });
        const auto busy = medianMin(samples, [](const Sample &s) { return s.BusyMs; });
        const auto event = medianMin(samples, [](const Sample &s) { return s.LongestEventMs; });
        const auto busyCpu = medianMin(samples, [](const Sample &s) { return s.BusyCpuMs; });
        const auto eventCpu = medianMin(samples, [](const Sample &s) { return s.LongestEventCpuMs; });
        const double expose = maximum(samples, [](const Sample &s) { return s.WindowStartMs; });
        const auto gap = medianMin(samples, [](const Sample &s) { return s.LongestGapMs; });
        const auto kb = medianMin(samples, [](const Sample &s) { return s.Bytes / 1024.0; });
        const auto selects = medianMin(samples, [](const Sample &s) { return double(s.Selects); });
        std::printf(
            "| %s | %zu | %.2f / %.2f | %.0f / %.0f | %.3f / %.3f | %.3f / %.3f | %.2f / %.2f | %.2f / %.2f | %s | "
            "%.2f / %.2f | %.1f | %.0f |\n",
            name.c_str(), samples.size(), ms.first, ms.second, cpu.first, cpu.second, busy.first, busy.second, busyCpu.first,
            busyCpu.second, event.first, maximum(samples, [](const Sample &s) { return s.LongestEventMs; }), eventCpu.first,
            maximum(samples, [](const Sample &s) { return s.LongestEventCpuMs; }),
            expose > 0 ? qPrintable(QString::number(expose, 'f', 2)) : "–", gap.first,
            maximum(samples, [](const Sample &s) { return s.LongestGapMs; }), kb.first, selects.first);
    }

    std::printf("\nThe longest single UI event of each load (over all repetitions)\n\n");
    for (const std::string &name : g_order) {
        const std::vector<Sample> &samples = g_samples.at(name);
        const auto longest = std::max_element(samples.begin(), samples.end(),
                                              [](const Sample &a, const Sample &b) { return a.LongestEventMs < b.LongestEventMs; });
        std::printf("  %-36s %6.2f ms  %s\n", name.c_str(), longest->LongestEventMs, qPrintable(longest->LongestEvent));
    }

    std::printf("\nGoals\n");
    const auto *naiveSteady = samplesOf("SteadyReload/Naive/24x12MP");
    const auto *steady = samplesOf("SteadyReload/Station/24x12MP");
    const auto *naiveFirst = samplesOf("FirstLoad/Naive/24x12MP");
    const auto *first = samplesOf("FirstLoad/Cold/24x12MP");
    const auto *warm = samplesOf("FirstLoad/Warm/24x12MP");
    const auto *large = samplesOf("SteadyReload/Station/1000x3MP");
    auto ms = [](const Sample &s) { return s.Ms; };
    auto kb = [](const Sample &s) { return s.Bytes / 1024.0; };
    if (naiveSteady && steady) {
        const double ratio = medianMin(*naiveSteady, ms).first / medianMin(*steady, ms).first;
        goal("steady reload 24 x 12 MP >= 100x faster than naive (medians)", true, ratio >= 100,
             QStringLiteral("%1x").arg(ratio, 0, 'f', 0));
    } else {
        goal("steady reload 24 x 12 MP >= 100x faster than naive (medians)", false, false, QString());
    }
    if (steady) {
        const double busy = medianMin(*steady, [](const Sample &s) { return s.BusyMs; }).first;
        goal("steady reload 24 x 12 MP: UI busy < 2 ms per reload (median)", true, busy < 2.0,
             QStringLiteral("%1 ms").arg(busy, 0, 'f', 3));
        goal("steady reload 24 x 12 MP: < 20 KB sent by the server (max)", true, maximum(*steady, kb) < 20.0,
             QStringLiteral("%1 KB").arg(maximum(*steady, kb), 0, 'f', 1));
    }
    if (first) {
        const double event = maximum(*first, [](const Sample &s) { return s.LongestEventMs; });
        const double gap = maximum(*first, [](const Sample &s) { return s.LongestGapMs; });
        const double expose = maximum(*first, [](const Sample &s) { return s.WindowStartMs; });
        const double eventCpu = maximum(*first, [](const Sample &s) { return s.LongestEventCpuMs; });
        goal("cold start 24 x 12 MP: no UI event > 16 ms (max over runs)", true, event <= 16.0,
             QStringLiteral("%1 ms (its own CPU at most %2 ms); showing the window or its first paint up to %3 ms, "
                            "1 ms-timer gap up to %4 ms")
                 .arg(event, 0, 'f', 1)
                 .arg(eventCpu, 0, 'f', 1)
                 .arg(expose, 0, 'f', 1)
                 .arg(gap, 0, 'f', 1));
        const double cold = medianMin(*first, ms).first;
        goal("cold start 24 x 12 MP: full grid < 1 s from showing the window (median)", true, cold < 1000,
             QStringLiteral("%1 ms").arg(cold, 0, 'f', 0));
    }
    if (naiveFirst && first) {
        const double ratio = medianMin(*naiveFirst, ms).first / medianMin(*first, ms).first;
        auto cpu = [](const Sample &s) { return s.CpuMs; };
        const double cpuRatio = medianMin(*naiveFirst, cpu).first / medianMin(*first, cpu).first;
        goal("cold start 24 x 12 MP: full grid >= 3x faster than naive (medians)", true, ratio >= 3,
             QStringLiteral("%1x (CPU time %2x less)").arg(ratio, 0, 'f', 1).arg(cpuRatio, 0, 'f', 1));
    }
    const auto *small = samplesOf("FirstLoad/Small/24x12MP");
    if (small) {
        const double grid = medianMin(*small, ms).first;
        goal("cold start with small pictures 24 x 12 MP: full grid < 200 ms from showing the window (median)", true, grid < 200,
             QStringLiteral("%1 ms (from exec: bench/station-start)").arg(grid, 0, 'f', 0));
        goal("cold start with small pictures 24 x 12 MP: < 1 MB from the server (max)", true, maximum(*small, kb) < 1024,
             QStringLiteral("%1 KB").arg(maximum(*small, kb), 0, 'f', 1));
        if (first) {
            const double cold = medianMin(*first, ms).first;
            goal("cold start with small pictures: faster than without (medians)", true, grid < cold,
                 QStringLiteral("%1x").arg(cold / grid, 0, 'f', 1));
        }
        goal("small pictures' way = photo's way within the scaler's tolerance (every slot)", g_agreement.Measured,
             g_agreement.Mean <= g_agreement.ToleranceMean && g_agreement.P99 <= g_agreement.ToleranceP99,
             QStringLiteral("apart %1 mean / %2 p99 levels; tolerance %3 / %4")
                 .arg(g_agreement.Mean, 0, 'f', 2)
                 .arg(g_agreement.P99)
                 .arg(g_agreement.ToleranceMean, 0, 'f', 2)
                 .arg(g_agreement.ToleranceP99));
    }
    if (warm) {
        const double grid = medianMin(*warm, ms).first;
        goal("warm start 24 x 12 MP: full grid < 250 ms from showing the window (median)", true, grid < 250,
             QStringLiteral("%1 ms (from exec: bench/station-start)").arg(grid, 0, 'f', 0));
        goal("warm start 24 x 12 MP: < 100 KB from the server (max)", true, maximum(*warm, kb) < 100,
             QStringLiteral("%1 KB").arg(maximum(*warm, kb), 0, 'f', 1));
    }
    for (const char *way : {"Paging/Back/1000x3MP", "Paging/AfterRestart/1000x3MP"}) {
        if (const auto *paging = samplesOf(way)) {
            goal(qPrintable(QStringLiteral("%1: every page again, < 1 MB from the server").arg(QLatin1String(way))), true,
                 maximum(*paging, kb) < 1024, QStringLiteral("%1 KB").arg(maximum(*paging, kb), 0, 'f', 1));
        }
    }
    const auto *imported = samplesOf("SteadyReload/Station/Imported/1000x0.3MP");
    const auto *seeded = samplesOf("SteadyReload/Station/1000x0.3MP");
    if (imported && seeded) {
        const double before = medianMin(*seeded, kb).first, after = medianMin(*imported, kb).first;
        goal("steady reload 1000 x 0.3 MP after the HR import: KB as seeded (+-10 %)", true, after <= before * 1.1,
             QStringLiteral("%1 KB after the import, %2 KB seeded (medians)").arg(after, 0, 'f', 1).arg(before, 0, 'f', 1));
    }
    if (large) {
        const double median1000 = medianMin(*large, ms).first;
        goal("steady reload 1000 x 3 MP < 50 ms (median)", true, median1000 < 50, QStringLiteral("%1 ms").arg(median1000, 0, 'f', 1));
    }
    std::fflush(stdout);
}

}  // namespace

RecordingPresenter &Boxes()
{
    return g_boxes;
}

int main(int argc, char **argv)
{
    // The journal and the log of the stations go into a folder of this run; the screen
    // is a 1920 x 1080 one without a display.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath(QStringLiteral("cache")).toUtf8());
    const QString runtime = QDir(home.path()).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    UseOffscreenScreen(home.path());

    MeteredApplication application(argc, argv);
    g_app = &application;
    Set_Application_Title(kApplicationTitle);
    Dialogs::SetPresenter(&g_boxes);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();

    QTemporaryDir folder;
    g_folder = &folder;
    int code = 0;
    try {
        g_db = new TestDatabase(QStringLiteral("gridbench"));
        ServerCounters counters(g_db->Admin());
        g_counters = &counters;
        benchmark::RunSpecifiedBenchmarks();
        endSession();
        printSummary();
        g_counters = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "FEHLER: %s\n", e.what());
        code = 1;
    }
    delete g_db;
    Dialogs::SetPresenter(nullptr);
    benchmark::Shutdown();
    return code;
}
