#pragma once
// The service's routes in one table: method and path, who may use it, where the work
// runs (its lane), how large a body may be, and the handler.
//
// Lanes: Direct runs on the HTTP thread and must neither wait nor touch the database;
// Login checks passwords (seconds of CPU under attack, no database); Pages are the quick
// database pages, Heute first; Reports are the long ones (CSV, the printed evidence, the
// Auswertung over months) on threads of their own, so they never hold up Heute;
// Stammdaten are the master-data pages, on threads with the master-data account's
// connection (the only lane that writes).
//
// Every POST with a session must carry the session's form token (PageLayout::FormTokenField
// or the header X-Schwellwacht-Formular); AuswertungApp refuses it otherwise, before the
// handler runs.

#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/queries/AuswertungQueries.h"

#include <QByteArray>
#include <QString>

class ApiKeyring;
class ImportArchives;
class ImportPreviews;
class ImportProgress;
class RecentResult;
class TMyConnection;
struct AuswertungSettings;

enum class Lane { Direct, Login, Pages, Reports, Stammdaten };

// Form: a few hundred bytes of fields ([Dienst] FormularKB); Upload: pictures and files
// ([Dienst] HochladenMB), only on the routes that take them; Archive: the HR import's photo
// archive alone, written to disk as it comes ([Dienst] FotoArchivMB), and only for a
// session of the route's role whose form token came in the header.
enum class BodyLimit { Form, Upload, Archive };

// Public: without a session; Session: any logged-in user (logout, the static files);
// Leser: the pages of the people's data, for the roles Leser and Verwalter; Verwalter:
// the master data and a person's own copy; Datenschutz: the access log. 403 for every
// other role.
enum class Access { Public, Session, Leser, Verwalter, Datenschutz };

// What the routes need of the service (AuswertungApp); the routes know nothing more of it.
class RouteServices {
public:
    // The login page with a fresh login token.
    virtual WebResponse LoginForm(const WebRequest &request) = 0;
    virtual WebResponse Login(const WebRequest &request) = 0;
    virtual WebResponse Logout(const WebRequest &request) = 0;
    virtual const AuswertungSettings &Settings() const = 0;
    // Whether any user is set up (the users come from the settings file as it is now).
    virtual bool HasUsers() const = 0;
    virtual const QString &MeasurementTable() const = 0;
    // The day's picture shared for a moment (HeutePage), one per absence detail, and the
    // clock it is timed by.
    virtual RecentResult &RecentHeute(AbsenceKind kind) = 0;
    virtual qint64 MonotonicMs() const = 0;
    // The HR import's previews of every session, its photo archives and its progress.
    virtual ImportPreviews &Imports() = 0;
    virtual ImportArchives &ImportUploads() = 0;
    virtual ImportProgress &ImportSteps() = 0;
    // The API's keys in force (the key pages renew them after a change).
    virtual ApiKeyring &Keyring() = 0;

protected:
    ~RouteServices() = default;
};

struct RouteCall {
    RouteServices &app;
    const WebRequest &request;
    Viewer viewer;            // empty on public routes
    TMyConnection *database;  // the lane's connection; null on lanes without one
};

struct Route {
    const char *method;  // "GET" also answers HEAD
    const char *path;    // exact; a path ending in "/" takes everything below it
    Access access;
    Lane lane;
    BodyLimit body;
    WebResponse (*handler)(const RouteCall &call);
};

struct RequestPlan {
    Lane lane = Lane::Direct;
    qint64 maxBodyBytes = 0;
    bool spoolBody = false;  // the body goes to disk (BodyLimit::Archive)
};

namespace AuswertungRoutes {

// The route for the method and path; nullptr when there is none. pathKnown tells whether
// the path exists with another method (405 instead of 404).
const Route *Find(const QByteArray &method, const QString &path, bool *pathKnown = nullptr);

}  // namespace AuswertungRoutes
