#include "auswertung/AuswertungApp.h"

#include "auswertung/AuswertungPage.h"
#include "auswertung/FormFields.h"
#include "auswertung/HeutePage.h"
#include "auswertung/LoginPage.h"
#include "auswertung/MessungenExport.h"
#include "auswertung/MessungenPage.h"
#include "auswertung/MitarbeiterPage.h"
#include "auswertung/PageContext.h"
#include "auswertung/PageLayout.h"
#include "auswertung/PasswordHash.h"
#include "auswertung/StaticFiles.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QDebug>

#include <cmath>

namespace {

const QString kLoginPath = QStringLiteral("/anmelden");
// The login page's own style sheet is the one file served without a session.
const QString kPublicStyle = QStringLiteral("/static/auswertung.css");

}  // namespace

AuswertungApp::AuswertungApp(const AuswertungSettings &settings, TMyConnection &connection, const QString &measurementTable)
    : m_settings(settings), m_connection(connection), m_queries(connection, measurementTable)
{
    m_started.start();
    m_monotonic = [this] { return m_started.elapsed(); };
}

QByteArray AuswertungApp::OpenSession(const QString &user)
{
    return m_sessions.Create(user, m_monotonic());
}

QByteArray AuswertungApp::sessionCookie(const QByteArray &token, bool clear) const
{
    QByteArray cookie = QByteArray(CookieName) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_settings.secureCookies)
        cookie += "; Secure";
    if (clear)
        cookie += "; Max-Age=0";
    return cookie;
}

void AuswertungApp::addSecurityHeaders(WebResponse &response)
{
    response.AddHeader("Content-Security-Policy",
                       "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; "
                       "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.AddHeader("X-Content-Type-Options", "nosniff");
    response.AddHeader("X-Frame-Options", "DENY");
    response.AddHeader("Referrer-Policy", "same-origin");
    if (response.Header("Cache-Control").isEmpty())
        response.AddHeader("Cache-Control", "no-store");
}

WebResponse AuswertungApp::Handle(const WebRequest &request)
{
    WebResponse response;
    try {
        response = route(request);
    } catch (const Exception &e) {
        // The person gets a plain German message; the server's own text goes to the log.
        qWarning().noquote() << "Auswertung:" << request.method << request.path << "–" << DescribeException(e);
        response = PageLayout::Message(QStringLiteral("Datenbank nicht erreichbar"),
                                       QStringLiteral("Die Datenbank ist gerade nicht erreichbar oder hat die Abfrage abgelehnt. "
                                                      "Bitte in einer Minute erneut versuchen; bleibt es dabei, den Betreuer der "
                                                      "Station verständigen."),
                                       503, QString());
    } catch (const std::exception &e) {
        qWarning().noquote() << "Auswertung:" << request.method << request.path << "–" << e.what();
        response = PageLayout::Message(QStringLiteral("Interner Fehler"),
                                       QStringLiteral("Die Seite konnte nicht erstellt werden. Bitte erneut versuchen."), 500, QString());
    }
    addSecurityHeaders(response);
    return response;
}

WebResponse AuswertungApp::route(const WebRequest &request)
{
    const QString &path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";

    if (path == kLoginPath) {
        if (post)
            return login(request);
        return LoginPage::Render(QString(), QString(), m_settings.users.isEmpty());
    }
    if (path == kPublicStyle && get)
        return *StaticFiles::Serve(QStringLiteral("auswertung.css"));

    const QByteArray token = CookieValue(request.Header("Cookie"), CookieName);
    const std::optional<QString> user = token.isEmpty() ? std::nullopt : m_sessions.Use(token, m_monotonic());
    if (!user)
        return WebResponse::Redirect(kLoginPath.toUtf8());

    if (path == QLatin1String("/abmelden") && post)
        return logout(request);
    if (!get)
        return PageLayout::Message(QStringLiteral("Nicht erlaubt"), QStringLiteral("Diese Anfrage ist hier nicht erlaubt."), 405, *user);

    if (path.startsWith(QLatin1String("/static/"))) {
        if (std::optional<WebResponse> file = StaticFiles::Serve(path.mid(8)))
            return *file;
        return PageLayout::Message(QStringLiteral("Seite nicht gefunden"), QStringLiteral("Diese Datei gibt es nicht."), 404, *user);
    }

    const PageContext context{
        request, FormFields::Parse(request.query), *user, m_queries, Clock::Now(), ValidityRule::Hours(m_settings.validityHours)};
    if (path == QLatin1String("/") || path == QLatin1String("/heute"))
        return HeutePage::Render(context);
    if (path == QLatin1String("/heute/inhalt"))
        return HeutePage::Content(context);
    if (path == QLatin1String("/messungen"))
        return MessungenPage::Render(context);
    if (path == QLatin1String("/messungen.csv"))
        return MessungenExport::Csv(context);
    if (path == QLatin1String("/messungen/druck"))
        return MessungenPage::Print(context);
    if (path == QLatin1String("/mitarbeiter"))
        return MitarbeiterPage::Render(context);
    if (path == QLatin1String("/auswertung"))
        return AuswertungPage::Render(context);
    return PageLayout::Message(QStringLiteral("Seite nicht gefunden"), QStringLiteral("Diese Seite gibt es nicht."), 404, *user);
}

WebResponse AuswertungApp::login(const WebRequest &request)
{
    const FormFields form = FormFields::Parse(request.body);
    const QString name = form.Value(QStringLiteral("name"));
    // Passwords are taken exactly as typed, blanks included.
    const QString password = form.RawValue(QStringLiteral("passwort"));
    const qint64 now = m_monotonic();
    const bool noUsers = m_settings.users.isEmpty();

    if (const qint64 wait = m_throttle.WaitMs(name, request.remoteAddress, now); wait > 0) {
        const int seconds = int(std::ceil(double(wait) / 1000.0));
        WebResponse response = LoginPage::Render(
            QStringLiteral("Zu viele Fehlversuche. Bitte in %1 Sekunden erneut versuchen.").arg(seconds), name, noUsers, 429);
        response.AddHeader("Retry-After", QByteArray::number(seconds));
        return response;
    }
    const auto hash = m_settings.users.constFind(name.toLower());
    bool valid = false;
    if (hash == m_settings.users.constEnd())
        PasswordHash::VerifyNothing(password);
    else
        valid = PasswordHash::Verify(*hash, password);
    if (!valid) {
        m_throttle.Failed(name, request.remoteAddress, now);
        qWarning().noquote() << "Auswertung: Anmeldung abgelehnt für" << name.left(64) << "von" << request.remoteAddress;
        return LoginPage::Render(QStringLiteral("Benutzername oder Passwort ist falsch."), name, noUsers, 401);
    }
    m_throttle.Succeeded(name);
    const QString user = m_settings.userNames.value(name.toLower(), name);
    WebResponse response = WebResponse::Redirect("/");
    response.AddHeader("Set-Cookie", sessionCookie(m_sessions.Create(user, now), false));
    return response;
}

WebResponse AuswertungApp::logout(const WebRequest &request)
{
    m_sessions.Remove(CookieValue(request.Header("Cookie"), CookieName));
    WebResponse response = WebResponse::Redirect(kLoginPath.toUtf8());
    response.AddHeader("Set-Cookie", sessionCookie(QByteArray(), true));
    return response;
}
