/*
 * Maps each method and path to a handler and the access, lane and body limit it runs under. Each
 * handler adapts a RouteCall to a page function. databasePage builds the queries and a PageContext
 * on the lane's connection, and withMasterData builds a StammdatenContext from the posted body or
 * the query string. Find walks the table in order, so the first route whose path and method both
 * match wins. Along the way it records whether the path matched at all, which tells a wrong method
 * apart from an unknown path.
 */
#include "auswertung/AuswertungRoutes.h"

#include "auswertung/api/ApiKeyPages.h"
#include "auswertung/datenschutz/AccessLogPage.h"
#include "auswertung/datenschutz/CopyPages.h"
#include "auswertung/exports/HeuteExport.h"
#include "auswertung/exports/MessungenExport.h"
#include "auswertung/http/FormFields.h"
#include "auswertung/http/Multipart.h"
#include "auswertung/http/StaticFiles.h"
#include "auswertung/pages/AuswertungPage.h"
#include "auswertung/pages/HeutePage.h"
#include "auswertung/pages/LoginPage.h"
#include "auswertung/pages/MessungenPage.h"
#include "auswertung/pages/MitarbeiterPage.h"
#include "auswertung/pages/PageContext.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/pages/StationenPage.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "auswertung/stammdaten/AbsencePages.h"
#include "auswertung/stammdaten/BulkPages.h"
#include "auswertung/stammdaten/DepartmentPages.h"
#include "auswertung/stammdaten/ImportArchivePage.h"
#include "auswertung/stammdaten/ImportPages.h"
#include "auswertung/stammdaten/ImportProgressPages.h"
#include "auswertung/stammdaten/PersonListPage.h"
#include "auswertung/stammdaten/PersonPages.h"
#include "auswertung/stammdaten/PhotoPages.h"
#include "auswertung/stammdaten/PinPages.h"
#include "auswertung/stammdaten/ProtocolPage.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

namespace {

WebResponse loginPage(const RouteCall &call)
{
    return call.app.LoginForm(call.request);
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
    // mid(8) strips the eight characters of "/static/", so "/static/app.js" is served as "app.js".
    if (std::optional<WebResponse> file = StaticFiles::Serve(call.request.path.mid(8)))
        return *file;
    // A file StaticFiles does not have gets a 404 message page in the viewer's layout.
    return PageLayout::Message(QStringLiteral("Seite nicht gefunden"), QStringLiteral("Diese Datei gibt es nicht."), 404, call.viewer);
}

// A page that reads the database, with the statements on the lane's own connection.
template <WebResponse (*page)(const PageContext &)>
WebResponse databasePage(const RouteCall &call)
{
    // These routes need the lane's reading connection; without it the page throws EMyError instead
    // of rendering.
    if (!call.database)
        throw EMyError(QStringLiteral("Für diese Seite steht keine Datenbankverbindung bereit."));
    // The queries run on this lane's connection against the measurement table the service names.
    AuswertungQueries queries(*call.database, call.app.MeasurementTable());
    // Query-string fields are parsed once, and the clock is read once, so the whole page works
    // from one moment.
    PageContext context{call.request, FormFields::Parse(call.request.query), call.viewer, queries,
                        Clock::Now(), call.app.Settings().Validity()};
    // The shared recent result is chosen by the context's own absence kinds, so the context has to
    // be built before this line.
    context.recentHeute = &call.app.RecentHeute(context.AbsenceKinds());
    context.monotonicMs = call.app.MonotonicMs();
    context.settings = &call.app.Settings();
    return page(context);
}

// A master-data page, on the master-data account's connection. Without that account in
// the settings there is no such connection, and the page says how to set it up.
template <typename Render>
WebResponse withMasterData(const RouteCall &call, Render render)
{
    // A missing connection has two causes. If no master-data account is configured, the page
    // explains the setup with a 503. If one is configured but the connection is missing, the page
    // throws like databasePage.
    if (!call.database) {
        if (!call.app.Settings().MasterDataConfigured())
            return PageLayout::Message(QStringLiteral("Stammdaten nicht eingerichtet"),
                                       QStringLiteral("Für die Stammdaten braucht der Dienst ein eigenes Datenbankkonto (Abschnitt "
                                                      "[Stammdaten] in Auswertung.ini, siehe Anleitung). Bitte den Betreuer der "
                                                      "Station verständigen."),
                                       503, call.viewer);
        throw EMyError(QStringLiteral("Für diese Seite steht keine Datenbankverbindung bereit."));
    }
    // A POST takes its fields from the body; any other method takes them from the query string.
    const bool posted = call.request.method == "POST";
    StammdatenContext context{call.request, posted ? PostedFields(call.request) : FormFields::Parse(call.request.query), call.viewer,
                              *call.database, Clock::Now()};
    context.imports = &call.app.Imports();
    context.importArchives = &call.app.ImportUploads();
    context.importProgress = &call.app.ImportSteps();
    // The cast to qint64 comes before the multiplication, so large settings stay exact. For
    // example, 4096 MB gives 4294967296 bytes, which does not fit in an int.
    context.archiveMaxBytes = qint64(call.app.Settings().archiveMegabytes) * 1024 * 1024;
    context.uploadMaxBytes = qint64(call.app.Settings().uploadMegabytes) * 1024 * 1024;
    context.monotonicMs = call.app.MonotonicMs();
    return render(context);
}

// Passes the page's function pointer as the render callable of withMasterData.
template <WebResponse (*page)(const StammdatenContext &)>
WebResponse masterDataPage(const RouteCall &call)
{
    return withMasterData(call, page);
}

// The API keys' pages: master-data pages that also renew the keys in force.
template <WebResponse (*page)(const StammdatenContext &, ApiKeyring &, int)>
WebResponse keyPage(const RouteCall &call)
{
    // The lambda captures call by reference; this holds because withMasterData calls it before
    // returning.
    return withMasterData(call, [&](const StammdatenContext &context) {
        // Beside the keyring, the page gets the settings' default per-minute rate for the keys.
        return page(context, call.app.Keyring(), call.app.Settings().api.defaultPerMinute);
    });
}

WebResponse keyRevoke(const RouteCall &call)
{
    // Revoking needs only the keyring, not the default rate.
    return withMasterData(call, [&](const StammdatenContext &context) { return ApiKeyPages::Revoke(context, call.app.Keyring()); });
}

// What the HR import's pages load besides them, from memory on the HTTP thread.
WebResponse importProgress(const RouteCall &call)
{
    // Reads the progress from memory only, which lets this route run on the Direct lane without a
    // connection.
    return ImportProgressPages::Progress(call.request, call.viewer, call.app.ImportSteps());
}

WebResponse importPicture(const RouteCall &call)
{
    return ImportProgressPages::Picture(call.request, call.viewer, call.app.Imports(), call.app.MonotonicMs());
}

// clang-format off
const Route kRoutes[] = {
    // method  path                      access             lane               body             handler
    {"GET",  "/anmelden",               Access::Public,    Lane::Direct,      BodyLimit::Form, &loginPage},
    {"POST", "/anmelden",               Access::Public,    Lane::Login,       BodyLimit::Form, &login},
    {"GET",  "/static/auswertung.css",  Access::Public,    Lane::Direct,      BodyLimit::Form, &publicStyle},
    {"POST", "/abmelden",               Access::Session,   Lane::Direct,      BodyLimit::Form, &logout},
    {"GET",  "/static/",                Access::Session,   Lane::Direct,      BodyLimit::Form, &staticFile},
    {"GET",  "/",                       Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<HeutePage::Render>},
    {"GET",  "/heute",                  Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<HeutePage::Render>},
    {"GET",  "/heute.csv",              Access::Leser,     Lane::Reports,     BodyLimit::Form, &databasePage<HeuteExport::Csv>},
    {"GET",  "/heute/inhalt",           Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<HeutePage::Content>},
    {"GET",  "/messungen",              Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<MessungenPage::Render>},
    {"GET",  "/messungen.csv",          Access::Leser,     Lane::Reports,     BodyLimit::Form, &databasePage<MessungenExport::Csv>},
    {"GET",  "/messungen/druck",        Access::Leser,     Lane::Reports,     BodyLimit::Form, &databasePage<MessungenPage::Print>},
    {"GET",  "/mitarbeiter",            Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<MitarbeiterPage::Render>},
    {"GET",  "/auswertung",             Access::Leser,     Lane::Reports,     BodyLimit::Form, &databasePage<AuswertungPage::Render>},
    {"GET",  "/stationen",              Access::Leser,     Lane::Pages,       BodyLimit::Form, &databasePage<StationenPage::Render>},
    {"GET",  "/stammdaten",             Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PersonListPage::Render>},
    {"POST", "/stammdaten/sammelaenderung", Access::Verwalter, Lane::Stammdaten, BodyLimit::Form, &masterDataPage<BulkPages::Change>},
    {"GET",  "/stammdaten/person",      Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PersonPages::Form>},
    {"POST", "/stammdaten/person",      Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PersonPages::Save>},
    {"GET",  "/stammdaten/foto",        Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PhotoPages::Show>},
    {"POST", "/stammdaten/foto",        Access::Verwalter, Lane::Stammdaten,  BodyLimit::Upload, &masterDataPage<PhotoPages::Save>},
    {"GET",  "/stammdaten/abteilungen", Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<DepartmentPages::List>},
    {"GET",  "/stammdaten/abteilung",   Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<DepartmentPages::Form>},
    {"POST", "/stammdaten/abteilung",   Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<DepartmentPages::Save>},
    {"GET",  "/stammdaten/import",      Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<ImportPages::Form>},
    {"POST", "/stammdaten/import",      Access::Verwalter, Lane::Stammdaten,  BodyLimit::Upload, &masterDataPage<ImportPages::Preview>},
    {"POST", "/stammdaten/import/uebernehmen", Access::Verwalter, Lane::Stammdaten, BodyLimit::Form, &masterDataPage<ImportPages::Confirm>},
    {"POST", "/stammdaten/import/fotos", Access::Verwalter, Lane::Stammdaten,  BodyLimit::Archive, &masterDataPage<ImportArchivePage::Upload>},
    {"GET",  "/stammdaten/import/stand", Access::Verwalter, Lane::Direct,      BodyLimit::Form, &importProgress},
    {"GET",  "/stammdaten/import/bild", Access::Verwalter, Lane::Direct,       BodyLimit::Form, &importPicture},
    {"GET",  "/stammdaten/protokoll",   Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<ProtocolPage::Render>},
    {"POST", "/stammdaten/abwesenheit", Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PersonPages::SaveAbsence>},
    {"POST", "/stammdaten/pin",         Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<PinPages::Give>},
    {"GET",  "/stammdaten/abwesenheiten", Access::Verwalter, Lane::Stammdaten, BodyLimit::Form, &masterDataPage<AbsencePages::ImportForm>},
    {"POST", "/stammdaten/abwesenheiten", Access::Verwalter, Lane::Stammdaten, BodyLimit::Upload, &masterDataPage<AbsencePages::Import>},
    {"GET",  "/stammdaten/auskunft",    Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &masterDataPage<CopyPages::Print>},
    {"GET",  "/stammdaten/auskunft.zip", Access::Verwalter, Lane::Stammdaten, BodyLimit::Form, &masterDataPage<CopyPages::Zip>},
    {"GET",  "/datenschutz",            Access::Datenschutz, Lane::Reports,   BodyLimit::Form, &databasePage<AccessLogPage::Render>},
    {"GET",  "/datenschutz/zugriffe.csv", Access::Datenschutz, Lane::Reports, BodyLimit::Form, &databasePage<AccessLogPage::Csv>},
    {"GET",  "/stammdaten/schluessel",  Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &keyPage<ApiKeyPages::List>},
    {"POST", "/stammdaten/schluessel",  Access::Verwalter, Lane::Stammdaten,  BodyLimit::Form, &keyPage<ApiKeyPages::Make>},
    {"POST", "/stammdaten/schluessel/widerrufen", Access::Verwalter, Lane::Stammdaten, BodyLimit::Form, &keyRevoke},
};
// clang-format on

bool matches(const Route &route, const QString &path)
{
    const QLatin1String pattern(route.path);
    // A pattern ending in "/" is a prefix, but "/" itself stays exact. "/static/" matches
    // "/static/x.css" but not "/static/" alone, because the path must be longer than the pattern.
    if (pattern.size() > 1 && pattern.endsWith(QLatin1Char('/')))
        return path.startsWith(pattern) && path.size() > pattern.size();
    return path == pattern;
}

bool methodMatches(const Route &route, const QByteArray &method)
{
    const QByteArray wanted(route.method);
    // Each GET route also answers HEAD; no other method is widened.
    return method == wanted || (wanted == "GET" && method == "HEAD");
}

}  // namespace

namespace AuswertungRoutes {

// pathKnown is optional; when it is given, it is reset first so a miss reports false.
const Route *Find(const QByteArray &method, const QString &path, bool *pathKnown)
{
    if (pathKnown)
        *pathKnown = false;
    // Table order matters. "/static/auswertung.css" comes before the "/static/" prefix, so the
    // public style sheet is found first, ahead of the session-only route. A POST to that path
    // matches neither route's method and gets null with pathKnown true.
    for (const Route &route : kRoutes) {
        if (!matches(route, path))
            continue;
        // Set as soon as any route's path matches, even when its method then fails; this is the
        // 405 case.
        if (pathKnown)
            *pathKnown = true;
        if (methodMatches(route, method))
            return &route;
    }
    return nullptr;
}

}  // namespace AuswertungRoutes
