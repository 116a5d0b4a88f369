#pragma once
// The web service without its socket: routes a request to its page, and lets nothing but
// the login page through without a valid session. Logins are checked against the
// Argon2id hashes of the settings and throttled; every answer carries the headers that
// keep a browser from running anything but our own scripts.

#include "auswertung/AuswertungQueries.h"
#include "auswertung/AuswertungSettings.h"
#include "auswertung/LoginThrottle.h"
#include "auswertung/SessionStore.h"
#include "auswertung/WebTypes.h"

#include <QElapsedTimer>

#include <functional>

class TMyConnection;

class AuswertungApp {
public:
    static constexpr auto CookieName = "schwellwacht_sitzung";

    // measurementTable: see AuswertungQueries (the benchmark's copy without indexes).
    AuswertungApp(const AuswertungSettings &settings, TMyConnection &connection,
                  const QString &measurementTable = QString::fromLatin1(AuswertungQueries::MeasurementTable));

    WebResponse Handle(const WebRequest &request);

    // For tests and the benchmark: monotonic milliseconds (login throttle, sessions).
    void SetMonotonicClock(std::function<qint64()> clock) { m_monotonic = std::move(clock); }
    // Logs the user in without a password check; the session token.
    QByteArray OpenSession(const QString &user);

private:
    WebResponse route(const WebRequest &request);
    WebResponse login(const WebRequest &request);
    WebResponse logout(const WebRequest &request);
    QByteArray sessionCookie(const QByteArray &token, bool clear) const;
    static void addSecurityHeaders(WebResponse &response);

    AuswertungSettings m_settings;
    TMyConnection &m_connection;
    AuswertungQueries m_queries;
    SessionStore m_sessions;
    LoginThrottle m_throttle;
    QElapsedTimer m_started;
    std::function<qint64()> m_monotonic;
};
