/*
 * Builds the station folder's path under the user's writable generic data location, without
 * creating it.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

QString StationDataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("Teststation Personenerdung"));
}
