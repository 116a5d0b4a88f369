#include "auswertung/metriken/RequestMeter.h"

void RequestMeter::Record(const QString &route, const QByteArray &method, int status, double seconds)
{
    std::lock_guard lock(m_mutex);
    ++m_counts[std::make_tuple(route, method, status)];
    Histogram &histogram = m_histograms[route];
    histogram.route = route;
    for (size_t i = 0; i < Bounds.size(); ++i) {
        if (seconds <= Bounds[i]) {
            ++histogram.buckets[i];
            break;
        }
    }
    ++histogram.count;
    histogram.sum += seconds;
}

QList<RequestMeter::Count> RequestMeter::Counts() const
{
    std::lock_guard lock(m_mutex);
    QList<Count> counts;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        counts << Count{std::get<0>(it.key()), std::get<1>(it.key()), std::get<2>(it.key()), it.value()};
    return counts;
}

QList<RequestMeter::Histogram> RequestMeter::Histograms() const
{
    std::lock_guard lock(m_mutex);
    return m_histograms.values();
}
