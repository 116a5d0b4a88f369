#pragma once
// The Stationen page as a coordinator gets it, rendered on a connection (no HTTP): for the
// tests that look at what the page says about what the stations wrote.

#include "auswertung/pages/StationenPage.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "db/MyConnection.h"

inline QString RenderStationen(TMyConnection &connection)
{
    AuswertungQueries queries(connection);
    WebRequest request;
    Viewer viewer;
    viewer.user = QStringLiteral("koordinator");
    PageContext context{request, FormFields(), viewer, queries, QDateTime::currentDateTime(), ValidityRules()};
    AuswertungSettings settings;
    context.settings = &settings;
    return QString::fromUtf8(StationenPage::Render(context).body);
}
