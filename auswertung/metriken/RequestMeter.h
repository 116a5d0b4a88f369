#pragma once
// The service's own request figures for /metrics: how many requests each route answered
// with which status, and how long they took from arriving complete to the answer (queue
// time included) as a histogram. Routes are counted by their pattern, never by the path
// a request named, so a personnel number in a path never becomes a label and the number
// of series stays fixed. Shared by every thread under a lock.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <mutex>

class RequestMeter {
public:
    // Upper bounds of the histogram's buckets in seconds (the last one, +Inf, is implied).
    static constexpr std::array<double, 11> Bounds = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 5.0};

    void Record(const QString &route, const QByteArray &method, int status, double seconds);

    struct Count {
        QString route;
        QByteArray method;
        int status = 0;
        quint64 requests = 0;
    };
    struct Histogram {
        QString route;
        std::array<quint64, Bounds.size()> buckets{};  // cumulative counts are made when written
        quint64 count = 0;
        double sum = 0;
    };
    QList<Count> Counts() const;
    QList<Histogram> Histograms() const;

private:
    mutable std::mutex m_mutex;
    QMap<std::tuple<QString, QByteArray, int>, quint64> m_counts;
    QMap<QString, Histogram> m_histograms;
};
