#pragma once
// One HTTP request and its answer as plain values, so the service's logic runs and is
// tested without a socket; the HTTP front end only converts.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct WebRequest {
    QByteArray method = "GET";  // upper case
    QString path;               // decoded, without the query
    QByteArray query;           // raw query string, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString remoteAddress;

    // Header value by name, ignoring case; empty when absent.
    QByteArray Header(const QByteArray &name) const;
};

struct WebResponse {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void AddHeader(const QByteArray &name, const QByteArray &value) { headers.append({name, value}); }
    QByteArray Header(const QByteArray &name) const;

    static WebResponse Redirect(const QByteArray &location);
};
