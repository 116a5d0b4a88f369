#include "auswertung/metriken/ServiceMetrics.h"

#include "auswertung/metriken/MetricsText.h"
#include "auswertung/queries/StationQueries.h"
#include "auswertung/queries/TesterChecks.h"
#include "auswertung/queries/VerdictsToday.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "platform/Exceptions.h"

#include <QDebug>

namespace ServiceMetrics {
namespace {

using Labels = MetricsText::Labels;

double seconds(const QDateTime &time)
{
    return double(time.toSecsSinceEpoch());
}

struct StationGauge {
    const char *name;
    const char *help;
    double (*value)(const StationInfo &, const AuswertungSettings &);
};

const StationGauge kStationGauges[] = {
    {"schwellwacht_station_up", "1 while the station's heartbeat is younger than [Stationen] StillMinuten, else 0.",
     [](const StationInfo &s, const AuswertungSettings &settings) {
         return s.silentSeconds <= settings.stations.silentMinutes * 60 ? 1.0 : 0.0;
     }},
    {"schwellwacht_station_last_seen_timestamp_seconds", "When the station last wrote its heartbeat (database server's clock).",
     [](const StationInfo &s, const AuswertungSettings &) { return seconds(s.lastSeen); }},
    {"schwellwacht_station_silent_seconds", "Seconds since the station's last heartbeat (database server's clock).",
     [](const StationInfo &s, const AuswertungSettings &) { return double(s.silentSeconds); }},
    {"schwellwacht_station_tester_connected", "1 while the station's ESD tester is plugged in and answering, else 0.",
     [](const StationInfo &s, const AuswertungSettings &) { return s.testerConnected ? 1.0 : 0.0; }},
    {"schwellwacht_station_database_reachable", "1 while the station reaches the database, else 0.",
     [](const StationInfo &s, const AuswertungSettings &) { return s.databaseReachable ? 1.0 : 0.0; }},
    {"schwellwacht_station_verdicts_waiting", "Verdicts waiting in the station's journal for the database.",
     [](const StationInfo &s, const AuswertungSettings &) { return double(s.waiting); }},
    {"schwellwacht_station_verdicts_waiting_oldest_age_seconds", "Age of the oldest waiting verdict; 0 when none waits.",
     [](const StationInfo &s, const AuswertungSettings &) { return double(std::max(0, s.waitingSeconds)); }},
    {"schwellwacht_station_verdicts_set_aside", "Verdicts the database refused, set aside in the station's journal.",
     [](const StationInfo &s, const AuswertungSettings &) { return double(s.setAside); }},
    {"schwellwacht_station_tester_checks_waiting", "Checks of the tester kept by the station for the database.",
     [](const StationInfo &s, const AuswertungSettings &) { return double(s.checksWaiting); }},
    {"schwellwacht_station_clock_offset_seconds", "How far the station's clock is off the database server's.",
     [](const StationInfo &s, const AuswertungSettings &) { return double(s.clockOffsetSeconds); }},
};

void stations(MetricsText &out, const QList<StationInfo> &list, const AuswertungSettings &settings)
{
    for (const StationGauge &gauge : kStationGauges) {
        out.Metric(gauge.name, "gauge", QString::fromLatin1(gauge.help));
        for (const StationInfo &s : list)
            out.Sample(gauge.name, {{"station", s.station}}, gauge.value(s, settings));
    }
}

void testerChecks(MetricsText &out, const QList<TesterCheckInfo> &checks)
{
    out.Metric("schwellwacht_tester_check_overdue", "gauge",
               QStringLiteral("1 when the tester's check against its reference resistors is overdue."));
    for (const TesterCheckInfo &c : checks)
        out.Sample("schwellwacht_tester_check_overdue", {{"station", c.station}, {"pruefgeraet", c.pruefgeraet}}, c.Overdue() ? 1 : 0);
    out.Metric("schwellwacht_tester_check_due_timestamp_seconds", "gauge",
               QStringLiteral("When the tester's next check is due (testers whose checks all failed or never ran have none)."));
    for (const TesterCheckInfo &c : checks)
        if (c.DueAt().isValid())
            out.Sample("schwellwacht_tester_check_due_timestamp_seconds", {{"station", c.station}, {"pruefgeraet", c.pruefgeraet}},
                       seconds(c.DueAt()));
}

void verdictsToday(MetricsText &out, const QList<DepartmentVerdicts> &departments)
{
    out.Metric("schwellwacht_verdicts_today", "gauge", QStringLiteral("Verdicts since midnight per department and result."));
    for (const DepartmentVerdicts &d : departments) {
        out.Sample("schwellwacht_verdicts_today", {{"abteilung", d.abteilung}, {"ergebnis", QStringLiteral("bestanden")}}, d.passed);
        out.Sample("schwellwacht_verdicts_today", {{"abteilung", d.abteilung}, {"ergebnis", QStringLiteral("nicht_bestanden")}}, d.failed);
    }
}

void service(MetricsText &out, const ServiceFigures &figures)
{
    out.Metric("schwellwacht_start_time_seconds", "gauge", QStringLiteral("When the web overview started (Unix time)."));
    out.Sample("schwellwacht_start_time_seconds", {}, double(figures.startedAtSeconds));
    out.Metric("schwellwacht_http_open_connections", "gauge", QStringLiteral("Connections open to the web overview now."));
    out.Sample("schwellwacht_http_open_connections", {}, figures.openConnections);
    out.Metric("schwellwacht_http_connections_cut_off_total", "counter",
               QStringLiteral("Connections cut because they sent their request too slowly."));
    out.Sample("schwellwacht_http_connections_cut_off_total", {}, double(figures.cutOffConnections));
    out.Metric("schwellwacht_worker_threads", "gauge", QStringLiteral("Threads of each worker pool."));
    for (const PoolFigures &p : figures.pools)
        out.Sample("schwellwacht_worker_threads", {{"pool", p.name}}, p.threads);
    out.Metric("schwellwacht_worker_busy", "gauge", QStringLiteral("Threads of each worker pool busy now."));
    for (const PoolFigures &p : figures.pools)
        out.Sample("schwellwacht_worker_busy", {{"pool", p.name}}, p.busy);
    out.Metric("schwellwacht_worker_queue_length", "gauge", QStringLiteral("Requests waiting for a thread of each worker pool."));
    for (const PoolFigures &p : figures.pools)
        out.Sample("schwellwacht_worker_queue_length", {{"pool", p.name}}, p.waiting);
    if (!figures.requests)
        return;
    out.Metric("schwellwacht_http_requests_total", "counter", QStringLiteral("Requests answered, by route pattern, method and status."));
    for (const RequestMeter::Count &c : figures.requests->Counts())
        out.Sample("schwellwacht_http_requests_total",
                   {{"route", c.route}, {"method", QString::fromLatin1(c.method)}, {"code", QString::number(c.status)}},
                   double(c.requests));
    out.Metric("schwellwacht_http_request_duration_seconds", "histogram",
               QStringLiteral("Time from a complete request to its answer (waiting for a worker included), by route pattern."));
    for (const RequestMeter::Histogram &h : figures.requests->Histograms()) {
        quint64 cumulative = 0;
        for (size_t i = 0; i < RequestMeter::Bounds.size(); ++i) {
            cumulative += h.buckets[i];
            out.Sample("schwellwacht_http_request_duration_seconds_bucket",
                       {{"route", h.route}, {"le", QString::number(RequestMeter::Bounds[i], 'g', 6)}}, double(cumulative));
        }
        out.Sample("schwellwacht_http_request_duration_seconds_bucket", {{"route", h.route}, {"le", QStringLiteral("+Inf")}},
                   double(h.count));
        out.Sample("schwellwacht_http_request_duration_seconds_sum", {{"route", h.route}}, h.sum);
        out.Sample("schwellwacht_http_request_duration_seconds_count", {{"route", h.route}}, double(h.count));
    }
}

}  // namespace

QByteArray Render(TMyConnection *connection, const AuswertungSettings &settings, const ServiceFigures &figures, const QDateTime &now)
{
    MetricsText out;
    bool databaseUp = false;
    QList<StationInfo> stationList;
    QList<TesterCheckInfo> checks;
    QList<DepartmentVerdicts> departments;
    if (connection) {
        try {
            stationList = StationQueries::Stations(*connection);
            checks = TesterChecks::Latest(*connection);
            departments = VerdictsToday::ByDepartment(*connection, now.date());
            databaseUp = true;
        } catch (const Exception &e) {
            qWarning().noquote() << "Auswertung: /metrics ohne Datenbank –" << DescribeException(e);
        }
    }
    out.Metric("schwellwacht_database_up", "gauge",
               QStringLiteral("1 when the web overview could read the database for this scrape, else 0."));
    out.Sample("schwellwacht_database_up", {}, databaseUp ? 1 : 0);
    stations(out, stationList, settings);
    testerChecks(out, checks);
    verdictsToday(out, departments);
    service(out, figures);
    return out.Text();
}

}  // namespace ServiceMetrics
