#pragma once
// The Prometheus text format (version 0.0.4): each metric once with its HELP and TYPE,
// then its samples; label values escaped (backslash, quote, line break).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class MetricsText {
public:
    using Labels = QList<QPair<QByteArray, QString>>;
    static constexpr auto ContentType = "text/plain; version=0.0.4; charset=utf-8";

    // Starts a metric: type "gauge", "counter" or "histogram".
    void Metric(const QByteArray &name, const QByteArray &type, const QString &help);
    void Sample(const QByteArray &name, const Labels &labels, double value);

    const QByteArray &Text() const { return m_text; }

    static QByteArray Escape(const QString &labelValue);

private:
    QByteArray m_text;
};
