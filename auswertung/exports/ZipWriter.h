#pragma once
// A ZIP archive made in memory, for a download of several files in one (a person's own
// copy): entries stored as they are (CSV files and a JPEG gain little by packing), names in
// UTF-8, every entry with its checksum and the moment it was made. No ZIP64: the archive
// stays below 4 GB, which the callers' contents are far from.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class ZipWriter {
public:
    explicit ZipWriter(const QDateTime &made) : m_made(made) {}

    void Add(const QString &name, const QByteArray &data);
    // The archive with its directory; Add() may not follow.
    QByteArray Finish();

private:
    QDateTime m_made;
    QByteArray m_data;
    QByteArray m_directory;
    int m_entries = 0;
};
