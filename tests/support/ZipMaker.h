#pragma once
// ZIP archives made in memory, for the HR import's tests and benchmark: each entry stored
// or deflated, and on request with the header lying about its size or checksum (as a zip
// bomb or a damaged archive does).

#include <QByteArray>
#include <QList>

struct ZipSource {
    QByteArray name;
    QByteArray data;
    bool deflate = true;
    qint64 claimedSize = -1;  // -1: the true size
    bool wrongCrc = false;
};

QByteArray MakeZip(const QList<ZipSource> &sources);
