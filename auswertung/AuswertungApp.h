#pragma once
// The web service without its socket: finds a request's route (AuswertungRoutes), lets
// nothing but the public routes through without a valid session, nothing through to a
// role the route is not for (master data: Verwalter; access log: Datenschutz; the people's
// data: not Datenschutz), and no POST without the session's form token; then answers. Logins are checked against the Argon2id hashes of the
// settings and throttled; every answer carries the headers that keep a browser from
// running anything but our own scripts.
//
// The JSON API and /metrics (ApiGate) take no session: their own keys, their own answers.
//
// Handle may run on several threads at once (each with its own database connection);
// sessions and the login throttle are shared under a lock.

#include "auswertung/AuswertungRoutes.h"
#include "auswertung/LoginThrottle.h"
#include "auswertung/SessionStore.h"
#include "auswertung/api/ApiKeyring.h"
#include "auswertung/api/ApiRoute.h"
#include "auswertung/api/VerdictWatermark.h"
#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/RecentResult.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "auswertung/stammdaten/ImportArchives.h"
#include "auswertung/stammdaten/ImportPreviews.h"
#include "auswertung/stammdaten/ImportProgress.h"

#include <QElapsedTimer>

#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TMyConnection;

class AuswertungApp : public RouteServices, public ApiServices {
public:
    static constexpr auto CookieName = "schwellwacht_sitzung";

    // measurementTable: see AuswertungQueries (the benchmark's copy without indexes).
    explicit AuswertungApp(const AuswertungSettings &settings,
                           const QString &measurementTable = QString::fromLatin1(AuswertungQueries::MeasurementTable));

    // Cheap, before the body is read: where the request's work runs and how large its
    // body may be. A request without the session its route needs is answered directly.
    RequestPlan Plan(const WebRequest &request) const;
    // Answers on the calling thread. database: the connection of the request's lane; null
    // on lanes without one.
    WebResponse Handle(const WebRequest &request, TMyConnection *database);

    // Pages for requests the service cannot take now (all workers busy, shutting down),
    // and for what the HTTP layer refuses itself (413).
    WebResponse Busy(const WebRequest &request) const;
    WebResponse Refusal(int status, const WebRequest &request) const;

    // The routes' own work (AuswertungRoutes).
    WebResponse LoginForm(const WebRequest &request) override;
    WebResponse Login(const WebRequest &request) override;
    WebResponse Logout(const WebRequest &request) override;
    const AuswertungSettings &Settings() const override { return m_settings; }
    bool HasUsers() const override { return !accounts()->users.isEmpty(); }

    // The users, their passwords and roles as the settings file has them now: a user whose
    // password changed or who is gone is logged out at once (every session of theirs ends);
    // a changed role counts from the next request. Safe while requests run. What changed,
    // for the log (empty: nothing).
    QStringList ReplaceUsers(const AuswertungSettings &fresh);
    const QString &MeasurementTable() const override { return m_table; }
    RecentResult &RecentHeute(AbsenceKind kind) override { return kind == AbsenceKind::Shown ? m_recentHeuteWithKinds : m_recentHeute; }
    qint64 MonotonicMs() const override { return m_monotonic(); }
    ImportPreviews &Imports() override { return m_imports; }
    ImportArchives &ImportUploads() override { return m_importArchives; }
    ImportProgress &ImportSteps() override { return m_importProgress; }
    ApiKeyring &Keyring() override { return m_keyring; }
    VerdictWatermark &Watermark() override { return m_watermark; }
    ServiceFigures Figures() const override { return m_figures ? m_figures() : ServiceFigures(); }

    // The service's own figures for /metrics (AuswertungService gives them).
    void SetFigures(std::function<ServiceFigures()> figures) { m_figures = std::move(figures); }
    // The route's pattern, for the service's figures: never the path a request named.
    static QString RouteLabel(const WebRequest &request);

    // Heute is made at most this often; everyone within it shares the same picture.
    static constexpr qint64 HeuteShareMs = 2000;

    // For tests and the benchmark: monotonic milliseconds (login throttle, sessions).
    void SetMonotonicClockForTesting(std::function<qint64()> clock) { m_monotonic = std::move(clock); }
    // Logs the user in without a password check; the session token.
    QByteArray OpenSession(const QString &user);

    // The largest body the route takes, in bytes.
    qint64 BodyLimitOf(const Route *route) const;
    // Where the user's role begins: "/" (Heute), or the access log for the role Datenschutz.
    QByteArray HomeOf(const QString &user) const;

private:
    // The users of the settings file, replaced whole when the file changes.
    struct Accounts {
        QMap<QString, QByteArray> users;   // lower-case name -> hash
        QMap<QString, QString> userNames;  // lower-case name -> name as written
        QMap<QString, UserRole> roles;     // lower-case name -> role; absent: Leser
        UserRole RoleOf(const QString &user) const { return roles.value(user.toLower(), UserRole::Leser); }
    };
    std::shared_ptr<const Accounts> accounts() const;

    std::optional<SessionInfo> session(const WebRequest &request) const;
    Viewer viewerOf(const SessionInfo &session) const;
    // Who is turned away, for the refusal's menu: nobody when the request has no session.
    Viewer refusedViewer(const WebRequest &request) const;
    bool mayUse(const Route &route, const SessionInfo &session) const;
    QByteArray sessionCookie(const QByteArray &token, bool clear) const;
    // The login page with a new login token, in its form and in a cookie only the login sees.
    WebResponse loginPage(const QString &message, const QString &name, int status, const QByteArray &target = {}) const;
    // Where a login of the user leads: the target asked for, when it is a local page the
    // user's role may open; otherwise the role's start page.
    QByteArray afterLogin(const QString &user, const QByteArray &target) const;
    void addSecurityHeaders(WebResponse &response) const;

    AuswertungSettings m_settings;
    QString m_table;
    mutable std::mutex m_mutex;  // sessions and throttle
    mutable std::mutex m_accountsMutex;
    std::shared_ptr<const Accounts> m_accounts;
    mutable SessionStore m_sessions;
    LoginThrottle m_throttle;
    RecentResult m_recentHeute{HeuteShareMs};
    RecentResult m_recentHeuteWithKinds{HeuteShareMs};
    ImportPreviews m_imports;
    ImportArchives m_importArchives;
    ImportProgress m_importProgress;
    ApiKeyring m_keyring;
    VerdictWatermark m_watermark;
    std::function<ServiceFigures()> m_figures;
    QElapsedTimer m_started;
    std::function<qint64()> m_monotonic;
};
