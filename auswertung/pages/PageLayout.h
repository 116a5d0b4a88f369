#pragma once
// The frame every page of the service shares: head, navigation, the logged-in user with
// the logout button, the content, and the page's own scripts. Texts passed in as
// "html" are already escaped markup; everything else is escaped here.

#include "auswertung/http/WebTypes.h"

#include <QString>
#include <QStringList>

// Who looks at a page: the name, the session's form token (every form that changes
// something sends it back) and the role: a Verwalter is offered the master data (and sees
// the kinds of absences), the role Datenschutz only the access log.
struct Viewer {
    QString user;  // plain text; empty: no navigation (login page)
    QByteArray formToken;
    bool verwalter = false;
    bool datenschutz = false;
    bool shifts = false;  // the site counts passes per shift: the start page is "Diese Schicht"
};

struct PageParts {
    QString title;   // plain text
    QString active;  // navigation entry: "heute", "messungen", "mitarbeiter", "auswertung", "stationen",
                     // "stammdaten", "datenschutz"
    Viewer viewer;
    QString html;         // the content of <main>
    QStringList scripts;  // paths under /static/
    QStringList styles;   // extra style sheets under /static/
    QString headHtml;     // extra markup in <head>
    QString bodyClass;
};

namespace PageLayout {

QString Render(const PageParts &parts);
WebResponse Page(const PageParts &parts, int status = 200);
// A box with the given texts (plain), for input the page had to ignore.
QString Notices(const QStringList &texts, const QString &kind = QStringLiteral("hinweis"));
// A small page with one message, e.g. for a missing page or an unreachable database.
WebResponse Message(const QString &title, const QString &text, int status, const Viewer &viewer);
// The hidden field that carries the viewer's form token in a form that changes something.
QString FormTokenField(const Viewer &viewer);
constexpr auto FormTokenName = "formular";

}  // namespace PageLayout
