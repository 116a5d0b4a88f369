/*
 * Serves the web evaluation. Each request is first planned (lane and body limit) and then handled:
 * API paths go to ApiGate, and the rest are matched against AuswertungRoutes. Handle finds the
 * session from the cookie and checks the route's access against the user's role, and for a POST
 * also the form token, before it calls the route's handler; exceptions become German error pages.
 * Accounts are an immutable shared snapshot behind m_accountsMutex that ReplaceUsers swaps whole,
 * while sessions and the login throttle sit behind m_mutex. Login checks the origin, a
 * cookie-bound login token and the throttle, verifies the password outside the lock, and then
 * creates the session.
 */
#include "auswertung/AuswertungApp.h"

#include "auswertung/LoginTarget.h"
#include "auswertung/api/ApiGate.h"
#include "auswertung/http/FormFields.h"
#include "auswertung/http/Multipart.h"
#include "auswertung/pages/LoginPage.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/pages/RefusalPage.h"
#include "auswertung/pages/ResendPage.h"
#include "platform/Exceptions.h"
#include "platform/PasswordHash.h"

#include <QDateTime>
#include <QDebug>
#include <QUrl>

#include <cmath>

namespace {

// The login cookie is scoped to this path, so browsers send it only with requests to the login
// form.
const QByteArray kLoginPath = "/anmelden";
// The login form's token travels in this cookie (only to /anmelden) and in the form: a
// page of another site can set neither, so it cannot log a browser into its account.
constexpr auto kLoginCookie = "schwellwacht_anmeldung";

// MariaDB's answer to a statement that ran past max_statement_time.
constexpr int kStatementTimeout = 1969;

// A form token may also come in this header (a script that posts).
const QByteArray kFormTokenHeader = "X-Schwellwacht-Formular";

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameToken(const QByteArray &a, const QByteArray &b)
{
    // Different lengths fail at once, so timing can reveal only the length. Two empty tokens never
    // match, which keeps a missing cookie from matching a missing field.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    // Each byte's XOR is ORed in, so one differing byte anywhere leaves difference non-zero.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

// host[:port] of an origin or a URL ("https://a.example:8443/x" -> "a.example:8443").
QByteArray authorityOf(const QByteArray &url)
{
    // No "://", or one at the very start, gives an empty authority, which never equals a non-empty
    // Host.
    const qsizetype scheme = url.indexOf("://");
    if (scheme <= 0)
        return {};
    QByteArray rest = url.mid(scheme + 3);
    for (const char end : {'/', '?', '#'})
        if (const qsizetype at = rest.indexOf(end); at >= 0)
            rest.truncate(at);
    // Lowered to match the lowered Host header; the port is kept, so a different port does not
    // match.
    return rest.toLower();
}

// Whether the browser says the form was sent from a page of this service: Origin (or, in
// browsers that leave it out, Referer) names the address the request went to. A client
// that names neither (a script, curl) still needs the login token.
bool fromOwnPage(const WebRequest &request)
{
    const QByteArray host = request.Header("Host").trimmed().toLower();
    const QByteArray origin = request.Header("Origin").trimmed();
    // An Origin of "null" is refused, and so is any named Origin when Host is missing.
    if (!origin.isEmpty())
        return origin != "null" && !host.isEmpty() && authorityOf(origin) == host;
    const QByteArray referer = request.Header("Referer").trimmed();
    if (!referer.isEmpty())
        return !host.isEmpty() && authorityOf(referer) == host;
    // With neither header the request passes this check, because the login token is still checked
    // after it.
    return true;
}

QByteArray sentFormToken(const WebRequest &request)
{
    // The header takes precedence; only without it is the body parsed for the form field.
    const QByteArray header = request.Header(kFormTokenHeader);
    if (!header.isEmpty())
        return header;
    return PostedFields(request).RawValue(QLatin1String(PageLayout::FormTokenName)).toLatin1();
}

// Why a role may not open a page, in the words of the role table.
QString refusalText(Access access)
{
    switch (access) {
        case Access::Verwalter:
            return QStringLiteral("Die Stammdaten dürfen nur Benutzer mit der Rolle Verwalter sehen und ändern.");
        case Access::Datenschutz:
            return QStringLiteral("Das Zugriffsprotokoll sehen nur Benutzer mit der Rolle Datenschutz.");
        case Access::Leser:
            return QStringLiteral("Diese Seite zeigt Daten der Mitarbeiter; die Rolle Datenschutz sieht nur das Zugriffsprotokoll.");
        case Access::Public:
        case Access::Session:
            break;
    }
    // Public and Session routes are never refused by role in mayUse, so they fall through to the
    // generic text.
    return QStringLiteral("Diese Seite ist für diesen Benutzer nicht freigegeben.");
}

}  // namespace

// Settle seconds become milliseconds in 64 bits, so large settings do not overflow.
AuswertungApp::AuswertungApp(const AuswertungSettings &settings, const QString &measurementTable)
    : m_settings(settings), m_table(measurementTable), m_watermark(qint64(settings.api.settleSeconds) * 1000)
{
    m_started.start();
    // Session and throttle times all come from this monotonic clock, counted from construction, so
    // changes to the wall clock do not move expiry.
    m_monotonic = [this] { return m_started.elapsed(); };
    m_accounts = std::make_shared<const Accounts>(Accounts{settings.users, settings.userNames, settings.roles});
}

std::shared_ptr<const AuswertungApp::Accounts> AuswertungApp::accounts() const
{
    // Returns the shared snapshot. Callers keep using it after the lock is released, and
    // ReplaceUsers swaps the pointer without changing the snapshot it replaces.
    std::lock_guard lock(m_accountsMutex);
    return m_accounts;
}

QStringList AuswertungApp::ReplaceUsers(const AuswertungSettings &fresh)
{
    // Old and new users are compared by key: removed users and users with a changed password are
    // logged out, while new users and role changes are only reported.
    auto next = std::make_shared<const Accounts>(Accounts{fresh.users, fresh.userNames, fresh.roles});
    const std::shared_ptr<const Accounts> before = accounts();
    QStringList changes;
    QStringList loggedOut;
    for (auto it = before->users.constBegin(); it != before->users.constEnd(); ++it) {
        const auto now = next->users.constFind(it.key());
        if (now == next->users.constEnd()) {
            changes << QStringLiteral("Benutzer %1 entfernt").arg(before->userNames.value(it.key(), it.key()));
            loggedOut << it.key();
        } else if (*now != *it) {
            changes << QStringLiteral("Passwort von %1 geändert").arg(before->userNames.value(it.key(), it.key()));
            loggedOut << it.key();
        }
    }
    for (auto it = next->users.constBegin(); it != next->users.constEnd(); ++it)
        if (!before->users.contains(it.key()))
            changes << QStringLiteral("Benutzer %1 neu").arg(next->userNames.value(it.key(), it.key()));
    for (auto it = next->users.constBegin(); it != next->users.constEnd(); ++it)
        if (before->users.contains(it.key()) && before->RoleOf(it.key()) != next->RoleOf(it.key()))
            changes << QStringLiteral("Rolle von %1 geändert").arg(next->userNames.value(it.key(), it.key()));
    {
        // The new passwords first, then the old sessions end: no moment in which an old
        // password or an old session still counts after the sessions are gone.
        std::lock_guard lock(m_accountsMutex);
        m_accounts = std::move(next);
    }
    // Sessions end under m_mutex after the accounts are swapped; Login compares the hash again
    // with the current accounts after verifying, so it refuses a password checked against the old
    // accounts.
    std::lock_guard lock(m_mutex);
    for (const QString &user : loggedOut) {
        const int ended = m_sessions.RemoveUser(user);
        // Only non-zero counts are reported.
        if (ended > 0)
            changes << QStringLiteral("%1 Sitzung(en) von %2 beendet").arg(ended).arg(before->userNames.value(user, user));
    }
    return changes;
}

QByteArray AuswertungApp::OpenSession(const QString &user)
{
    std::lock_guard lock(m_mutex);
    return m_sessions.Create(user, m_monotonic());
}

std::optional<SessionInfo> AuswertungApp::session(const WebRequest &request) const
{
    // A missing cookie or an empty value means no session, without taking the lock.
    const QByteArray token = CookieValue(request.Header("Cookie"), CookieName);
    if (token.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // The lock covers the lookup because the handlers of several workers reach m_sessions.
    return m_sessions.Use(token, m_monotonic());
}

QByteArray AuswertungApp::sessionCookie(const QByteArray &token, bool clear) const
{
    // The session cookie goes to the whole site, is kept from scripts and is not sent with
    // cross-site requests; Secure is added only when the settings ask for it.
    QByteArray cookie = QByteArray(CookieName) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_settings.secureCookies)
        cookie += "; Secure";
    // Clearing sends an empty value with Max-Age=0, so the browser drops the cookie.
    if (clear)
        cookie += "; Max-Age=0";
    return cookie;
}

void AuswertungApp::addSecurityHeaders(WebResponse &response) const
{
    response.AddHeader("Content-Security-Policy",
                       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
                       "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.AddHeader("X-Content-Type-Options", "nosniff");
    response.AddHeader("X-Frame-Options", "DENY");
    response.AddHeader("Referrer-Policy", "same-origin");
    // A handler's own Cache-Control is kept; every other response is marked not to be stored.
    if (response.Header("Cache-Control").isEmpty())
        response.AddHeader("Cache-Control", "no-store");
    // HSTS is sent only when the service runs over HTTPS, for one year in seconds.
    if (m_settings.Https())
        response.AddHeader("Strict-Transport-Security", "max-age=31536000");
}

QString AuswertungApp::RouteLabel(const WebRequest &request)
{
    // Gives the route's pattern instead of the raw path for the log; every unknown request shares
    // one label.
    if (ApiGate::Covers(request.path)) {
        const QString label = ApiGate::RouteLabel(request);
        return label.isEmpty() ? QStringLiteral("(unbekannt)") : label;
    }
    const Route *route = AuswertungRoutes::Find(request.method, request.path);
    return route ? QString::fromLatin1(route->path) : QStringLiteral("(unbekannt)");
}

qint64 AuswertungApp::BodyLimitOf(const Route *route) const
{
    // Upload and archive limits are in megabytes and the form limit is in kilobytes, so
    // formKilobytes 64 gives 65536 bytes. A null route gets the form limit.
    if (route && route->body == BodyLimit::Upload)
        return qint64(m_settings.uploadMegabytes) * 1024 * 1024;
    if (route && route->body == BodyLimit::Archive)
        return qint64(m_settings.archiveMegabytes) * 1024 * 1024;
    return qint64(m_settings.formKilobytes) * 1024;
}

Viewer AuswertungApp::viewerOf(const SessionInfo &s) const
{
    const UserRole role = accounts()->RoleOf(s.user);
    return Viewer{s.user, s.formToken, role == UserRole::Verwalter, role == UserRole::Datenschutz, m_settings.validity.Shifts()};
}

bool AuswertungApp::mayUse(const Route &route, const SessionInfo &s) const
{
    const UserRole role = accounts()->RoleOf(s.user);
    // Leser admits every role except Datenschutz, while Verwalter and Datenschutz each admit only
    // that role.
    switch (route.access) {
        case Access::Public:
        case Access::Session:
            return true;
        case Access::Leser:
            return role != UserRole::Datenschutz;
        case Access::Verwalter:
            return role == UserRole::Verwalter;
        case Access::Datenschutz:
            return role == UserRole::Datenschutz;
    }
    return false;
}

QByteArray AuswertungApp::HomeOf(const QString &user) const
{
    // The Datenschutz role starts at the access log, every other role at the root page.
    return accounts()->RoleOf(user) == UserRole::Datenschutz ? QByteArrayLiteral("/datenschutz") : QByteArrayLiteral("/");
}

RequestPlan AuswertungApp::Plan(const WebRequest &request) const
{
    // Plan runs before the body is read and decides the worker lane and how many body bytes are
    // accepted.
    if (ApiGate::Covers(request.path)) {
        const ApiGate::Plan api = ApiGate::PlanOf(request, m_settings.api);
        RequestPlan plan;
        // API reads share the pages' lane, API writes the Stammdaten lane, and anything else runs
        // directly.
        plan.lane = api.lane == ApiLane::Read ? Lane::Pages : api.lane == ApiLane::Write ? Lane::Stammdaten : Lane::Direct;
        // A large body only with a key in force (while the keys were never read, a key cannot
        // be told from a guess: then the route's limit).
        const bool large = api.body == ApiBody::Large
                           && (!m_keyring.Loaded() || m_keyring.InForce(ApiGate::BearerOf(request), QDateTime::currentDateTimeUtc()));
        plan.maxBodyBytes = large ? qint64(m_settings.uploadMegabytes) * 1024 * 1024 : qint64(m_settings.formKilobytes) * 1024;
        return plan;
    }
    const Route *route = AuswertungRoutes::Find(request.method, request.path);
    RequestPlan plan;
    // An unknown route keeps the lane RequestPlan starts with and gets the form limit.
    plan.maxBodyBytes = BodyLimitOf(nullptr);
    if (!route)
        return plan;
    // Without the session the route needs, or without the role, the answer is a redirect
    // or a short refusal: nothing for a worker. The body of a refused request is still
    // read, but only to the form limit: an upload's size is for a Verwalter's session, so
    // that nobody without a login makes the service hold megabytes.
    if (route->access == Access::Public) {
        plan.lane = route->lane;
        plan.maxBodyBytes = BodyLimitOf(route);
    } else if (const std::optional<SessionInfo> s = session(request); s && mayUse(*route, *s)) {
        plan.lane = route->lane;
        // A gigabyte to disk only for a page of this session: its form token in the header.
        if (route->body != BodyLimit::Archive || sameToken(request.Header(kFormTokenHeader), s->formToken)) {
            plan.maxBodyBytes = BodyLimitOf(route);
            plan.spoolBody = route->body == BodyLimit::Archive;
        }
    }
    return plan;
}

WebResponse AuswertungApp::Handle(const WebRequest &request, TMyConnection *database)
{
    WebResponse response;
    // Pending imports expire on every request, whether API or page.
    m_imports.Expire(m_monotonic());
    if (ApiGate::Covers(request.path)) {
        // API responses skip the page error handling below and only get the security headers.
        response = ApiGate::Handle(request, database, *this);
        addSecurityHeaders(response);
        return response;
    }
    try {
        bool pathKnown = false;
        const Route *route = AuswertungRoutes::Find(request.method, request.path, &pathKnown);
        std::optional<SessionInfo> s;
        // Public routes never look up the session, so their handlers get an empty Viewer.
        if (!route || route->access != Access::Public)
            s = session(request);
        if (route && route->access == Access::Public) {
            response = route->handler(RouteCall{*this, request, Viewer(), database});
        } else if (!s) {
            // After the login, back to this page.
            response = WebResponse::Redirect(LoginTarget::LoginAddress(LoginTarget::Of(request)));
        } else if (!route) {
            // pathKnown separates a path that exists for another method (405) from one that does
            // not exist at all (404).
            response = pathKnown ? PageLayout::Message(QStringLiteral("Nicht erlaubt"),
                                                       QStringLiteral("Diese Anfrage ist hier nicht erlaubt."), 405, viewerOf(*s))
                                 : PageLayout::Message(QStringLiteral("Seite nicht gefunden"), QStringLiteral("Diese Seite gibt es nicht."),
                                                       404, viewerOf(*s));
        } else if (!mayUse(*route, *s) && request.path == QLatin1String("/") && HomeOf(s->user) != "/") {
            // The start page of a role that sees none of the people's data is its own.
            response = WebResponse::Redirect(HomeOf(s->user));
        } else if (!mayUse(*route, *s)) {
            // The user name is cut to 64 characters in the log.
            qWarning().noquote() << "Auswertung:" << request.method << request.path << "von" << s->user.left(64) << "("
                                 << request.remoteAddress << ") abgelehnt: Rolle"
                                 << AuswertungSettings::RoleText(accounts()->RoleOf(s->user));
            response = PageLayout::Message(QStringLiteral("Keine Berechtigung"), refusalText(route->access), 403, viewerOf(*s));
        } else if (request.method == "POST" && !sameToken(sentFormToken(request), s->formToken) && ResendPage::Offered(request)) {
            // A form of this service from an earlier login: nothing happens, but what was
            // typed is kept for sending again.
            qWarning().noquote() << "Auswertung:" << request.method << request.path << "von" << s->user.left(64) << "("
                                 << request.remoteAddress << ") abgelehnt: Formularkennung veraltet, zum erneuten Senden angeboten.";
            // The resend page keeps what was typed; nothing is changed on the server.
            response = ResendPage::Render(request, viewerOf(*s));
        } else if (request.method == "POST" && !sameToken(sentFormToken(request), s->formToken)) {
            // A form of another site (or an old page of an ended session): nothing happens.
            qWarning().noquote() << "Auswertung:" << request.method << request.path << "von" << s->user.left(64) << "("
                                 << request.remoteAddress << ") abgelehnt: Formularkennung fehlt oder passt nicht.";
            response = RefusalPage::Render({QStringLiteral("Formular abgelaufen"),
                                            QStringLiteral("Das Formular gehört nicht zu dieser Anmeldung (abgelaufen oder von einer "
                                                           "anderen Seite). Es wurde nichts geändert."),
                                            QStringLiteral("Bitte die Seite neu laden und erneut versuchen."), 403},
                                           request, viewerOf(*s));
        } else {
            // Reached only with a session, a role allowed for the route and, for a POST, the
            // matching form token.
            response = route->handler(RouteCall{*this, request, viewerOf(*s), database});
        }
    } catch (const Exception &e) {
        // The person gets a plain German message; the server's own text goes to the log.
        qWarning().noquote() << "Auswertung:" << request.method << request.path << "–" << DescribeException(e);
        // Only an EMyError with the statement-timeout code gets the "query too long" page; every
        // other Exception reads as an unreachable database.
        const auto *refusal = dynamic_cast<const EMyError *>(&e);
        if (refusal && refusal->ErrorCode() == kStatementTimeout)
            response = PageLayout::Message(
                QStringLiteral("Abfrage zu lang"),
                QStringLiteral("Die Datenbank hat die Abfrage nach %1 abgebrochen, damit sie andere nicht aufhält. "
                               "Bitte den Zeitraum oder die Auswahl verkleinern.")
                    .arg(m_settings.statementSeconds == 1 ? QStringLiteral("einer Sekunde")
                                                          : QStringLiteral("%1 Sekunden").arg(m_settings.statementSeconds)),
                503, Viewer());
        else
            response = PageLayout::Message(QStringLiteral("Datenbank nicht erreichbar"),
                                           QStringLiteral("Die Datenbank ist gerade nicht erreichbar oder hat die Abfrage abgelehnt. "
                                                          "Bitte in einer Minute erneut versuchen; bleibt es dabei, den Betreuer der "
                                                          "Station verständigen."),
                                           503, Viewer());
        // The header marks the response as a database failure, independent of its German text.
        response.AddHeader("X-Schwellwacht-Fehler", "datenbank");
    } catch (const std::exception &e) {
        // Other exceptions give a 500 with only the page text; e.what() goes to the log alone.
        qWarning().noquote() << "Auswertung:" << request.method << request.path << "–" << e.what();
        response = PageLayout::Message(QStringLiteral("Interner Fehler"),
                                       QStringLiteral("Die Seite konnte nicht erstellt werden. Bitte erneut versuchen."), 500, Viewer());
    }
    addSecurityHeaders(response);
    return response;
}

WebResponse AuswertungApp::Busy(const WebRequest &request) const
{
    qWarning().noquote() << "Auswertung:" << request.method << RouteLabel(request) << "von" << request.remoteAddress
                         << "– alle Arbeiter belegt, abgewiesen.";
    if (ApiGate::Covers(request.path)) {
        WebResponse response = ApiGate::Busy();
        addSecurityHeaders(response);
        return response;
    }
    WebResponse response =
        RefusalPage::Render({QStringLiteral("Gerade ausgelastet"), QStringLiteral("Der Dienst bearbeitet gerade sehr viele Anfragen."),
                             QStringLiteral("Bitte in einigen Sekunden erneut versuchen; es wurde nichts geändert."), 503},
                            request, refusedViewer(request));
    // A Retry-After of five seconds matches the page's advice to try again in a few seconds.
    response.AddHeader("Retry-After", "5");
    addSecurityHeaders(response);
    return response;
}

Viewer AuswertungApp::refusedViewer(const WebRequest &request) const
{
    // Refusal pages still show the user's header when a valid session cookie came along.
    const std::optional<SessionInfo> s = session(request);
    return s ? viewerOf(*s) : Viewer();
}

WebResponse AuswertungApp::Refusal(int status, const WebRequest &request) const
{
    if (ApiGate::Covers(request.path)) {
        // For the API, 503 is answered as busy and any other status as too large, with the planned
        // limit.
        WebResponse response = status == 503 ? ApiGate::Busy() : ApiGate::TooLarge(Plan(request).maxBodyBytes);
        addSecurityHeaders(response);
        return response;
    }
    const Viewer viewer = refusedViewer(request);
    if (status == 503) {
        WebResponse response = RefusalPage::Render(
            {QStringLiteral("Gerade ausgelastet"), QStringLiteral("Der Dienst nimmt gerade sehr viele Dateien auf einmal an."),
             QStringLiteral("Bitte in einigen Sekunden erneut versuchen; es wurde nichts geändert."), 503},
            request, viewer);
        response.AddHeader("Retry-After", "5");
        addSecurityHeaders(response);
        return response;
    }
    // Plan is worked out again, so the text names the limit that this very request was held to.
    const qint64 limit = Plan(request).maxBodyBytes;
    const auto sizeText = [](qint64 bytes) {
        // Whole megabytes from 1 MiB up, otherwise whole kilobytes: 65536 bytes shows "64 KB", and
        // 3 MiB shows "3 MB".
        return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024)) : QStringLiteral("%1 KB").arg(bytes / 1024);
    };
    RefusalPage::Refusal refusal{QStringLiteral("Anfrage abgelehnt"), QStringLiteral("Der Dienst nimmt diese Anfrage nicht an."),
                                 QStringLiteral("Bitte zurückgehen und es erneut versuchen."), status};
    if (status == 413) {
        const Route *route = AuswertungRoutes::Find(request.method, request.path);
        refusal.title = QStringLiteral("Anfrage zu groß");
        refusal.text = QStringLiteral("Die Anfrage ist größer, als der Dienst hier annimmt (höchstens %1). Es wurde nichts gespeichert.")
                           .arg(sizeText(limit));
        // For an upload or archive route without a session, the form limit was applied, so the
        // advice is to log in.
        if (route && route->body != BodyLimit::Form && viewer.user.isEmpty())
            refusal.advice = QStringLiteral(
                "Die Anmeldung ist abgelaufen, und ohne Anmeldung nimmt der Dienst keine Dateien an. Bitte "
                "anmelden und die Datei erneut senden.");
        else if (route && route->body != BodyLimit::Form && BodyLimitOf(route) > limit)
            refusal.advice = QStringLiteral(
                "Die Seite gehört nicht mehr zu dieser Anmeldung. Bitte die Seite neu laden und die Datei "
                "erneut wählen.");
        else if (request.path == QLatin1String("/stammdaten/import"))
            refusal.advice = QStringLiteral(
                                 "Die Fotos als ZIP-Archiv im Feld „Fotos als ZIP-Archiv“ wählen: die Seite sendet es für sich "
                                 "(bis %1), die CSV-Datei danach. Dazu muss JavaScript im Browser eingeschaltet sein.")
                                 .arg(sizeText(qint64(m_settings.archiveMegabytes) * 1024 * 1024));
        else if (route && route->body == BodyLimit::Archive)
            refusal.advice = QStringLiteral(
                "Bitte die Fotos auf mehrere ZIP-Archive verteilen und nacheinander einlesen, jedes mit der "
                "CSV-Datei seiner Mitarbeiter.");
        else if (route && route->body == BodyLimit::Upload)
            refusal.advice = QStringLiteral("Bitte eine kleinere Datei wählen (höchstens %1).").arg(sizeText(limit));
        else
            refusal.advice = QStringLiteral("Bitte zurückgehen und weniger auf einmal senden.");
    }
    WebResponse response = RefusalPage::Render(refusal, request, viewer);
    addSecurityHeaders(response);
    return response;
}

WebResponse AuswertungApp::loginPage(const QString &message, const QString &name, int status, const QByteArray &target) const
{
    // A fresh token is made for every rendering of the login form and set both in the form and in
    // the path-scoped cookie; Login requires the two to match.
    const QByteArray token = RandomToken::Hex(32);
    // The page learns whether any user exists at all.
    WebResponse response = LoginPage::Render({message, name, accounts()->users.isEmpty(), token, LoginTarget::Accepted(target)}, status);
    QByteArray cookie = QByteArray(kLoginCookie) + '=' + token + "; Path=" + kLoginPath + "; HttpOnly; SameSite=Strict";
    if (m_settings.secureCookies)
        cookie += "; Secure";
    response.AddHeader("Set-Cookie", cookie);
    return response;
}

WebResponse AuswertungApp::LoginForm(const WebRequest &request)
{
    // The target page comes from the query string of the GET.
    return loginPage(QString(), QString(), 200, FormFields::Parse(request.query).RawValue(QLatin1String(LoginPage::TargetField)).toUtf8());
}

QByteArray AuswertungApp::afterLogin(const QString &user, const QByteArray &target) const
{
    // Without an accepted target the user goes to the role's start page.
    const QByteArray accepted = LoginTarget::Accepted(target);
    if (accepted.isEmpty())
        return HomeOf(user);
    // A page the role may not open would only answer "Keine Berechtigung", an unknown one
    // "Seite nicht gefunden": then the start page.
    const qsizetype end = accepted.indexOf('?');
    // The route is looked up by the decoded path, without the query string.
    const Route *route = AuswertungRoutes::Find("GET", QUrl::fromPercentEncoding(end < 0 ? accepted : accepted.left(end)));
    // The form token is left empty because only the user's role matters here.
    if (!route || (route->access != Access::Public && !mayUse(*route, SessionInfo{user, {}})))
        return HomeOf(user);
    return accepted;
}

WebResponse AuswertungApp::Login(const WebRequest &request)
{
    const FormFields form = FormFields::Parse(request.body);
    const QString name = form.Value(QStringLiteral("name"));
    // The target is filtered again on the way in, so every answer below carries only an accepted
    // target.
    const QByteArray target = LoginTarget::Accepted(form.RawValue(QLatin1String(LoginPage::TargetField)).toUtf8());
    // A login sent from another site's page (login CSRF) changes nothing, not even a
    // session this browser has.
    if (!fromOwnPage(request)) {
        qWarning().noquote() << "Auswertung: Anmeldung von" << request.remoteAddress << "abgelehnt: gesendet von fremder Seite"
                             << QString::fromLatin1(request.Header("Origin").isEmpty() ? request.Header("Referer").left(200)
                                                                                       : request.Header("Origin").left(200));
        return loginPage(QStringLiteral("Die Anmeldung kam von einer fremden Seite und wurde abgelehnt. "
                                        "Bitte hier erneut anmelden."),
                         QString(), 403, target);
    }
    // Two empty values also fail, since sameToken refuses empty tokens; the typed name is kept for
    // the next form.
    if (!sameToken(form.RawValue(QLatin1String(LoginPage::TokenField)).toLatin1(), CookieValue(request.Header("Cookie"), kLoginCookie))) {
        qWarning().noquote() << "Auswertung: Anmeldung von" << request.remoteAddress << "abgelehnt: Anmeldekennung fehlt oder passt nicht.";
        return loginPage(QStringLiteral("Die Anmeldeseite war abgelaufen oder stammt nicht von diesem Dienst. "
                                        "Bitte erneut anmelden."),
                         name, 403, target);
    }
    // Passwords are taken exactly as typed, blanks included.
    const QString password = form.RawValue(QStringLiteral("passwort"));
    const std::shared_ptr<const Accounts> known = accounts();

    // The throttle is asked by name and address before any hash work, so a blocked guess costs no
    // verification.
    qint64 wait = 0;
    {
        std::lock_guard lock(m_mutex);
        wait = m_throttle.WaitMs(name, request.remoteAddress, m_monotonic());
    }
    if (wait > 0) {
        // Rounds up to whole seconds, so 1500 ms becomes 2 s, which is also sent as Retry-After.
        const int seconds = int(std::ceil(double(wait) / 1000.0));
        WebResponse response =
            loginPage(QStringLiteral("Zu viele Fehlversuche. Bitte in %1 Sekunden erneut versuchen.").arg(seconds), name, 429, target);
        response.AddHeader("Retry-After", QByteArray::number(seconds));
        return response;
    }
    // The slow part, outside the lock.
    const auto hash = known->users.constFind(name.toLower());
    bool valid = false;
    // An unknown name still runs a verification, so the time taken does not reveal which names
    // exist.
    if (hash == known->users.constEnd())
        PasswordHash::VerifyNothing(password);
    else
        valid = PasswordHash::Verify(*hash, password);

    // The lock is held from here to the end and covers the throttle update and the session
    // creation.
    std::lock_guard lock(m_mutex);
    const qint64 now = m_monotonic();
    if (!valid) {
        // A non-empty text returned by Failed is logged as it is.
        const QString spreadGuess = m_throttle.Failed(name, request.remoteAddress, now);
        qWarning().noquote() << "Auswertung: Anmeldung abgelehnt für" << name.left(64) << "von" << request.remoteAddress;
        if (!spreadGuess.isEmpty())
            qWarning().noquote() << "Auswertung:" << spreadGuess;
        return loginPage(QStringLiteral("Benutzername oder Passwort ist falsch."), name, 401, target);
    }
    m_throttle.Succeeded(name, request.remoteAddress);
    // The password was checked against the users as they were; a change since ends the
    // sessions made with the old one, this one included.
    if (accounts()->users.value(name.toLower()) != *hash)
        return loginPage(QStringLiteral("Benutzername oder Passwort ist falsch."), name, 401, target);
    // Names are looked up lower-cased; the session carries the stored display name, or the name as
    // typed when there is none.
    const QString user = known->userNames.value(name.toLower(), name);
    WebResponse response = WebResponse::Redirect(afterLogin(user, target));
    // m_sessions.Create is called directly because m_mutex is already held here.
    response.AddHeader("Set-Cookie", sessionCookie(m_sessions.Create(user, now), false));
    return response;
}

WebResponse AuswertungApp::Logout(const WebRequest &request)
{
    {
        std::lock_guard lock(m_mutex);
        // The cookie is cleared and the browser sent to the login page whether or not a session
        // was found.
        m_sessions.Remove(CookieValue(request.Header("Cookie"), CookieName));
    }
    WebResponse response = WebResponse::Redirect(kLoginPath);
    response.AddHeader("Set-Cookie", sessionCookie(QByteArray(), true));
    return response;
}
