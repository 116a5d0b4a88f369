#include "auswertung/AuswertungRoutes.h"

#include "auswertung/AuswertungPage.h"
#include "auswertung/AuswertungSettings.h"
#include "auswertung/FormFields.h"
#include "auswertung/HeutePage.h"
#include "auswertung/LoginPage.h"
#include "auswertung/MessungenExport.h"
#include "auswertung/MessungenPage.h"
#include "auswertung/MitarbeiterPage.h"
#include "auswertung/PageContext.h"
#include "auswertung/PageLayout.h"
#include "auswertung/StaticFiles.h"
#include "auswertung/StationenPage.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace {

WebResponse loginPage(const RouteCall &call)
{
    return LoginPage::Render(QString(), QString(), call.app.Settings().users.isEmpty());
}

WebResponse login(const RouteCall &call)
{
    return call.app.Login(call.request);
}

WebResponse logout(const RouteCall &call)
{
    return call.app.Logout(call.request);
}

// The login page's own style sheet is the one file served without a session.
WebResponse publicStyle(const RouteCall &)
{
    return *StaticFiles::Serve(QStringLiteral("auswertung.css"));
}

WebResponse staticFile(const RouteCall &call)
{
    if (std::optional<WebResponse> file = StaticFiles::Serve(call.request.path.mid(8)))
        return *file;
    return PageLayout::Message(QStringLiteral("Seite nicht gefunden"), QStringLiteral("Diese Datei gibt es nicht."), 404, call.user);
}

// A page that reads the database, with the statements on the lane's own connection.
template <WebResponse (*page)(const PageContext &)>
WebResponse databasePage(const RouteCall &call)
{
    if (!call.database)
        throw EMyError(QStringLiteral("Für diese Seite steht keine Datenbankverbindung bereit."));
    AuswertungQueries queries(*call.database, call.app.MeasurementTable());
    PageContext context{call.request, FormFields::Parse(call.request.query),
                        call.user,    queries,
                        Clock::Now(), ValidityRule::Hours(call.app.Settings().validityHours)};
    context.recentHeute = &call.app.RecentHeute();
    context.monotonicMs = call.app.MonotonicMs();
    context.settings = &call.app.Settings();
    return page(context);
}

// clang-format off
const Route kRoutes[] = {
    // method  path                      session lane            body             handler
    {"GET",  "/anmelden",               false, Lane::Direct,  BodyLimit::Form, &loginPage},
    {"POST", "/anmelden",               false, Lane::Login,   BodyLimit::Form, &login},
    {"GET",  "/static/auswertung.css",  false, Lane::Direct,  BodyLimit::Form, &publicStyle},
    {"POST", "/abmelden",               true,  Lane::Direct,  BodyLimit::Form, &logout},
    {"GET",  "/static/",                true,  Lane::Direct,  BodyLimit::Form, &staticFile},
    {"GET",  "/",                       true,  Lane::Pages,   BodyLimit::Form, &databasePage<HeutePage::Render>},
    {"GET",  "/heute",                  true,  Lane::Pages,   BodyLimit::Form, &databasePage<HeutePage::Render>},
    {"GET",  "/heute/inhalt",           true,  Lane::Pages,   BodyLimit::Form, &databasePage<HeutePage::Content>},
    {"GET",  "/messungen",              true,  Lane::Pages,   BodyLimit::Form, &databasePage<MessungenPage::Render>},
    {"GET",  "/messungen.csv",          true,  Lane::Reports, BodyLimit::Form, &databasePage<MessungenExport::Csv>},
    {"GET",  "/messungen/druck",        true,  Lane::Reports, BodyLimit::Form, &databasePage<MessungenPage::Print>},
    {"GET",  "/mitarbeiter",            true,  Lane::Pages,   BodyLimit::Form, &databasePage<MitarbeiterPage::Render>},
    {"GET",  "/auswertung",             true,  Lane::Reports, BodyLimit::Form, &databasePage<AuswertungPage::Render>},
    {"GET",  "/stationen",              true,  Lane::Pages,   BodyLimit::Form, &databasePage<StationenPage::Render>},
};
// clang-format on

bool matches(const Route &route, const QString &path)
{
    const QLatin1String pattern(route.path);
    if (pattern.size() > 1 && pattern.endsWith(QLatin1Char('/')))
        return path.startsWith(pattern) && path.size() > pattern.size();
    return path == pattern;
}

bool methodMatches(const Route &route, const QByteArray &method)
{
    const QByteArray wanted(route.method);
    return method == wanted || (wanted == "GET" && method == "HEAD");
}

}  // namespace

namespace AuswertungRoutes {

const Route *Find(const QByteArray &method, const QString &path, bool *pathKnown)
{
    if (pathKnown)
        *pathKnown = false;
    for (const Route &route : kRoutes) {
        if (!matches(route, path))
            continue;
        if (pathKnown)
            *pathKnown = true;
        if (methodMatches(route, method))
            return &route;
    }
    return nullptr;
}

}  // namespace AuswertungRoutes
