// Paging back through the grid of a large site whose photos the memory cache keeps
// compressed (1000 employees, 3 MP camera photos, at the slot size of a 1920 x 1080
// screen): what one press of the page button costs the screen's thread, side by side in
// one run:
//
//   OnScreenThread  the old way: the slots' pictures decoded from their compressed form on
//                   the screen's thread as the page is filled (the cache's Find)
//   OnPool          the station's grid: the pages beside the one shown decoded ahead on the
//                   worker pool, a page pressed to before that decoded there too, the slot
//                   keeping the placeholder meanwhile
//
// Both page forward through every page first (every picture shown once, the cache's bound
// for decoded pictures then holds only the last few pages), then back, one press per page,
// each waited for until every slot of the page shows its own person's picture and nothing
// is being decoded. Every press is checked: each slot carries its employee and shows the
// picture the cache holds for them, and the pictures the page needed decoded were really
// decoded (on the screen's thread in the old way, ahead on the pool in the new one).
// Figures per press come from bench/UiThreadMeter.h: the screen thread's busy time and
// its longest event, and the time until every slot showed its picture. No server: every
// photo is in the cache at its version and size, so nothing is fetched.

#include "bench/CameraPhoto.h"
#include "bench/OffscreenScreen.h"
#include "bench/UiThreadMeter.h"
#include "db/DatabaseWorker.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "employees/SlotPicture.h"
#include "kiosk/PhotoGrid.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/PictureBox.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString kDepartment = QStringLiteral("Montage");
constexpr int kEmployees = 1000;
constexpr double kMegapixels = 3.0;
constexpr int kDistinctPhotos = 8;
constexpr int kTimeoutMs = 30000;

MeteredApplication *g_app = nullptr;

struct Press {
    double BusyMs = 0;          // the screen's thread, the press and everything it caused
    double LongestEventMs = 0;  // its longest single event (or the press itself)
    QString LongestEvent;       // what that was
    double ShownMs = 0;         // until every slot showed its own picture
    int DecodedOnScreen = 0;    // pictures of the page that were compressed at the press
};
std::map<std::string, std::vector<Press>> g_presses;
std::map<std::string, qint64> g_decodedBytes;

[[noreturn]] void fail(const QString &problem)
{
    std::fprintf(stderr, "FEHLER: %s\n", qPrintable(problem));
    std::exit(1);
}

// The people and their photos as the cache holds them after a page was left long ago:
// compressed at slot size, each person's own (the camera photo of one of a few seeds with
// the person's number written across, so that no two pictures are alike).
struct Site {
    QSize Slot;
    QList<EmployeeRow> Rows;
    QHash<int, QByteArray> Compressed;

    explicit Site(const QSize &slot) : Slot(slot)
    {
        QList<QImage> decoded;
        for (int seed = 1; seed <= kDistinctPhotos; ++seed)
            decoded << TPhotoCache::Decode(CameraPhoto(CameraPhotoSize(kMegapixels), seed), slot, nullptr);
        for (int i = 0; i < kEmployees; ++i) {
            EmployeeRow row;
            row.Id = 1000 + i;
            row.Nachname = QStringLiteral("N%1").arg(row.Id);
            row.Vorname = QStringLiteral("V");
            row.HasPhoto = true;
            row.PhotoVersion = QStringLiteral("%1").arg(row.Id, 32, 16, QLatin1Char('0'));
            Rows << row;
            QImage picture = decoded.at(i % kDistinctPhotos);
            QPainter painter(&picture);
            painter.setPen(Qt::yellow);
            painter.drawText(picture.rect(), Qt::AlignBottom | Qt::AlignHCenter, QString::number(row.Id));
            painter.end();
            Compressed.insert(row.Id, SlotPicture::Encode(picture));
        }
    }
};

// One grid on a window of the screen's size, with its own loader and cache filled from
// the site. onPool: the station's grid; else the loader has no services, and the pictures
// are decoded on the screen's thread before the page is filled (the old way).
class Station {
public:
    Station(const Site &site, bool onPool) : m_site(site), m_onPool(onPool)
    {
        m_window.resize(1920, 1080);
        m_grid = new TPhotoGrid(m_scaler, m_loader, &m_window);
        m_grid->resize(1920, 1080);
        m_window.show();
        m_scaler.Apply(&m_window);
        QImage placeholder(site.Slot, QImage::Format_RGB32);
        placeholder.fill(Qt::gray);
        m_grid->SetPlaceholder(placeholder);
        if (onPool)
            m_loader.UseServices(&m_worker, &m_roster, &m_photos);
        m_grid->UseServices(&m_roster, &m_photos, nullptr);
        for (const EmployeeRow &row : site.Rows)
            m_photos.Put(row.Id, row.PhotoVersion, site.Slot, QImage(), QString(), 0, site.Compressed.value(row.Id));
        m_roster.SetDepartment(kDepartment, site.Rows);
    }

    // Shows the first page and pages forward to the last one, every page waited for.
    void WalkForward()
    {
        press([this] { m_grid->ShowDepartment(kDepartment); }, 0);
        while (m_grid->Pages().Page() < m_grid->Pages().PageCount() - 1) {
            const int next = m_grid->Pages().Page() + 1;
            press([this] { m_grid->NextPage(); }, next);
        }
    }

    // One press back, measured; false on the first page.
    bool Back(Press *measured)
    {
        const int page = m_grid->Pages().Page() - 1;
        if (page < 0)
            return false;
        *measured = press([this] { m_grid->PreviousPage(); }, page);
        return true;
    }

    qint64 DecodedBytes() const { return m_photos.DecodedBytes(); }
    qint64 DecodedLimitBytes() const { return m_photos.DecodedLimitBytes(); }

private:
    QList<EmployeeRow> rowsOf(int page) const { return m_site.Rows.mid(page * TPhotoGrid::SlotCount, TPhotoGrid::SlotCount); }

    // Every slot of the page shown carries its employee and shows the picture the cache
    // holds for them, decoded.
    bool slotsRight() const
    {
        const QList<EmployeeRow> rows = rowsOf(m_grid->Pages().Page());
        for (int n = 1; n <= TPhotoGrid::SlotCount; ++n) {
            const auto *image = FindControl<TPictureBox>(m_grid, QStringLiteral("imgMitarbeiter%1").arg(n));
            if (n > rows.size()) {
                if (!image->isHidden())
                    return false;
                continue;
            }
            const TPhotoCache::Entry *kept = m_photos.Peek(rows.at(n - 1).Id);
            if (image->isHidden() || image->Tag != rows.at(n - 1).Id || !kept || kept->Image.isNull()
                || image->Picture().cacheKey() != kept->Image.cacheKey())
                return false;
        }
        return true;
    }

    Press press(const std::function<void()> &action, int page)
    {
        Press result;
        for (const EmployeeRow &row : rowsOf(page)) {
            const TPhotoCache::Entry *kept = m_photos.Peek(row.Id);
            result.DecodedOnScreen += kept && kept->AwaitsDecoding() ? 1 : 0;
        }
        const std::function<void()> old = [this, page, action] {
            // What the grid did before: each slot's picture decoded as the page is filled.
            for (const EmployeeRow &row : rowsOf(page))
                m_photos.Find(row.Id);
            action();
        };
        QElapsedTimer clock;
        clock.start();
        double shownMs = -1;
        const UiThreadMeter::Result r = g_app->Meter.Measure(
            m_onPool ? action : old,
            [&] {
                if (shownMs < 0 && m_grid->Pages().Page() == page && slotsRight())
                    shownMs = clock.nsecsElapsed() / 1e6;
                return shownMs >= 0 && !m_loader.PhotosInFlight();
            },
            kTimeoutMs);
        if (m_worker.Pending() > 0)
            fail(QStringLiteral("the grid asked the server for photos: the cache holds them at another size than the slots'"));
        if (!r.Done || !slotsRight())
            fail(QStringLiteral("%1, page %2: not every slot shows its own picture")
                     .arg(m_onPool ? "OnPool" : "OnScreenThread")
                     .arg(page + 1));
        result.BusyMs = r.BusyMs;
        result.LongestEventMs = r.LongestEventMs;
        result.LongestEvent = r.LongestEvent;
        result.ShownMs = shownMs;
        return result;
    }

    const Site &m_site;
    bool m_onPool;
    TDesignScaler m_scaler{QSize(1920, 1093)};
    TDatabaseWorker m_worker;  // never asked: every photo is in the cache
    TGridLoader m_loader;
    TRoster m_roster;
    TPhotoCache m_photos;
    QWidget m_window;  // goes first, with the grid, before what the grid uses
    TPhotoGrid *m_grid = nullptr;
};

std::unique_ptr<Site> g_site;

void PageBack(benchmark::State &state, const std::string &name, bool onPool)
{
    Station station(*g_site, onPool);
    station.WalkForward();
    std::vector<Press> &presses = g_presses[name];
    for (auto _ : state) {
        Press press;
        if (!station.Back(&press))
            fail(QStringLiteral("%1: fewer pages than presses").arg(QString::fromStdString(name)));
        state.SetIterationTime(press.BusyMs / 1000);
        presses.push_back(press);
    }
    g_decodedBytes[name] = station.DecodedBytes();
    if (station.DecodedBytes() > station.DecodedLimitBytes())
        fail(QStringLiteral("%1: %2 bytes decoded beyond the bound").arg(QString::fromStdString(name)).arg(station.DecodedBytes()));
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

template <typename Get>
std::vector<double> figures(const std::vector<Press> &presses, Get get)
{
    std::vector<double> v;
    for (const Press &p : presses)
        v.push_back(get(p));
    return v;
}

void printSummary()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QString load =
        loadavg.open(QIODevice::ReadOnly) ? QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2) : QStringLiteral("?");
    std::printf("\nPaging back, %d employees x %.0f MP, slot %d x %d, one press per page; load average %s on %d cores\n\n", kEmployees,
                kMegapixels, g_site->Slot.width(), g_site->Slot.height(), qPrintable(load), QThread::idealThreadCount());
    std::printf(
        "| way | presses | screen thread per press ms (p50 / max) | longest screen event ms (p50 / max) | every slot shows its "
        "picture after ms (p50 / max) | pictures compressed at the press (sum) | decoded in the cache at the end |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const auto &[name, presses] : g_presses) {
        const auto busy = figures(presses, [](const Press &p) { return p.BusyMs; });
        const auto event = figures(presses, [](const Press &p) { return p.LongestEventMs; });
        const auto shown = figures(presses, [](const Press &p) { return p.ShownMs; });
        int compressed = 0;
        for (const Press &p : presses)
            compressed += p.DecodedOnScreen;
        std::printf("| %s | %zu | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f | %d | %.1f MB |\n", name.c_str(), presses.size(),
                    percentile(busy, 0.5), percentile(busy, 1), percentile(event, 0.5), percentile(event, 1), percentile(shown, 0.5),
                    percentile(shown, 1), compressed, g_decodedBytes[name] / 1048576.0);
    }
    std::printf("\nThe longest screen event of each way\n\n");
    for (const auto &[name, presses] : g_presses) {
        const auto longest = std::max_element(presses.begin(), presses.end(),
                                              [](const Press &a, const Press &b) { return a.LongestEventMs < b.LongestEventMs; });
        std::printf("  %-26s %6.2f ms  %s\n", name.c_str(), longest->LongestEventMs, qPrintable(longest->LongestEvent));
    }
    const auto old = g_presses.find("PageBack/OnScreenThread");
    const auto pool = g_presses.find("PageBack/OnPool");
    if (old != g_presses.end() && pool != g_presses.end()) {
        int oldDecoded = 0, poolCompressed = 0;
        for (const Press &p : old->second)
            oldDecoded += p.DecodedOnScreen;
        for (const Press &p : pool->second)
            poolCompressed += p.DecodedOnScreen;
        const double oldMax = percentile(figures(old->second, [](const Press &p) { return p.BusyMs; }), 1);
        const double poolMax = percentile(figures(pool->second, [](const Press &p) { return p.LongestEventMs; }), 1);
        std::printf("\nChecks\n");
        std::printf("  %-70s %s\n", "the old way decoded pictures on the screen's thread (else it compares nothing)",
                    oldDecoded > 0 ? qPrintable(QStringLiteral("ja, %1").arg(oldDecoded)) : "NEIN");
        std::printf("  %-70s %s\n", "the new way found the page decoded ahead (pictures compressed at a press)",
                    qPrintable(QString::number(poolCompressed)));
        std::printf("  %-70s %.2f ms vs %.2f ms\n", "longest screen event of a press, new way, against the old way's most", poolMax,
                    oldMax);
        if (oldDecoded == 0)
            fail(QStringLiteral("the old way decoded nothing on the screen's thread"));
        else if (poolCompressed >= oldDecoded)
            fail(QStringLiteral("the new way found as many pictures still compressed as the old way: nothing was decoded ahead"));
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    UseOffscreenScreen(home.path());
    MeteredApplication application(argc, argv);
    g_app = &application;
    benchmark::Initialize(&argc, argv);

    // The slot size of the station on this screen (the grid's 180 x 225 design pixels).
    const double scale = std::min(1920.0 / 1920, 1080.0 / 1093);
    g_site = std::make_unique<Site>(QSize(qRound(180 * scale), qRound(225 * scale)));
    const int presses = (kEmployees + TPhotoGrid::SlotCount - 1) / TPhotoGrid::SlotCount - 1;
    for (bool onPool : {false, true}) {
        const std::string name = onPool ? "PageBack/OnPool" : "PageBack/OnScreenThread";
        benchmark::RegisterBenchmark(name.c_str(), PageBack, name, onPool)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(presses);
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    g_site.reset();
    benchmark::Shutdown();
    return 0;
}
