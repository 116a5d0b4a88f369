#pragma once
// What a master-data page gets: the request with its fields (the query of a GET, the
// body of a POST), who asks, and the master-data connection of its worker.

#include "auswertung/http/FormFields.h"
#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/AccessLog.h"

#include <QDateTime>

class ImportArchives;
class ImportPreviews;
class ImportProgress;
class TMyConnection;

struct StammdatenContext {
    const WebRequest &request;
    FormFields fields;
    Viewer viewer;
    TMyConnection &connection;
    QDateTime now;
    // The HR import's previews, kept between the upload and the confirmation.
    ImportPreviews *imports = nullptr;
    // The import's photo archives sent before its file, and how far a running import is.
    ImportArchives *importArchives = nullptr;
    ImportProgress *importProgress = nullptr;
    qint64 archiveMaxBytes = 0;  // [Dienst] FotoArchivMB
    qint64 uploadMaxBytes = 0;   // [Dienst] HochladenMB
    qint64 monotonicMs = 0;

    // Puts a view of one person's data on record in the access log before the page goes
    // out; throws EMyError when it cannot, and nothing is shown.
    void RecordView(const QString &was, int mitarbeiterId, const QString &umfang = QString()) const
    {
        AccessLog::Write(connection, AccessEntry{now, viewer.user, was, mitarbeiterId, umfang});
    }
};

// A master-data page in the overview's frame, with "Stammdaten" marked in the menu.
inline WebResponse StammdatenPage(const StammdatenContext &context, const QString &title, const QString &html, int status = 200,
                                  const QStringList &scripts = {})
{
    PageParts parts;
    parts.scripts = scripts;
    parts.title = title;
    parts.active = QStringLiteral("stammdaten");
    parts.viewer = context.viewer;
    parts.html = html;
    return PageLayout::Page(parts, status);
}
