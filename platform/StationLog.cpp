/*
 * Appends time-stamped lines to a log file, either at the path given to SetPath or at a default in
 * the station data folder. One mutex guards the path and serialises writes, so lines from several
 * threads never interleave.
 */
#include "platform/StationLog.h"

#include "platform/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace StationLog {
namespace {

constexpr qint64 kRotateAtBytes = 1024 * 1024;

QMutex g_mutex;
// Empty means the default path is used.
QString g_path;

QString defaultPath()
{
    return QDir(StationDataFolder()).filePath(QStringLiteral("Schwellwacht.log"));
}

}  // namespace

QString Path()
{
    QMutexLocker locker(&g_mutex);
    return g_path.isEmpty() ? defaultPath() : g_path;
}

void SetPath(const QString &path)
{
    QMutexLocker locker(&g_mutex);
    g_path = path;
}

void Write(const QString &text)
{
    // Read before taking the lock, because Path() locks the same non-recursive mutex and would
    // deadlock if called while it is held.
    const QString path = Path();
    QMutexLocker locker(&g_mutex);
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // Only one old generation is kept: an existing ".1" is removed so that the rename can take its
    // name.
    if (info.exists() && info.size() > kRotateAtBytes) {
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
    }
    QFile file(path);
    // A log that cannot be written must never stop the station.
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + text + QLatin1Char('\n');
    file.write(line.toUtf8());
}

}  // namespace StationLog
