/*
 * Writes a one-screen JSON description into the folder and points QT_QPA_PLATFORM at Qt's
 * offscreen platform with that file, so it only takes effect when called before the application
 * object exists.
 */
#include "bench/OffscreenScreen.h"

#include <QDir>
#include <QFile>

void UseOffscreenScreen(const QString &folder)
{
    const QString screen = QDir(folder).filePath(QStringLiteral("screen.json"));
    {
        QFile file(screen);
        file.open(QIODevice::WriteOnly);
        file.write(R"({ "screens": [ { "name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).toUtf8());
}
