#include "auswertung/pages/HeuteFilter.h"

#include "auswertung/pages/Html.h"

#include <QCryptographicHash>
#include <QUrl>

namespace HeuteFilter {
namespace {

const QString kField = QStringLiteral("abteilung");
// The employees without a department have a section of their own; this is its choice.
const QString kWithout = QStringLiteral("(ohne Abteilung)");

// One cookie per user, so that two people who share a browser keep their own choice. The
// name says nothing about the user.
QByteArray cookieName(const QString &user)
{
    return "schwellwacht_heute_" + QCryptographicHash::hash(user.toLower().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

QString nameOf(const DepartmentToday &d)
{
    return d.name.isEmpty() ? kWithout : d.name;
}

}  // namespace

QString Chosen(const WebRequest &request, const FormFields &fields, const QString &user, bool &given)
{
    given = fields.Has(kField);
    if (given) {
        const QString value = fields.Value(kField);
        return value == QLatin1String("alle") ? QString() : value;
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(CookieValue(request.Header("Cookie"), cookieName(user))));
}

QByteArray Remember(const QString &user, const QString &department, bool secure)
{
    QByteArray cookie = cookieName(user) + '=' + QUrl::toPercentEncoding(department) + "; Path=/; HttpOnly; SameSite=Strict";
    cookie += department.isEmpty() ? "; Max-Age=0" : "; Max-Age=31536000";
    if (secure)
        cookie += "; Secure";
    return cookie;
}

TodayOverview Only(const TodayOverview &overview, const QString &department, bool &found)
{
    found = false;
    if (department.isEmpty())
        return overview;
    for (const DepartmentToday &d : overview.departments) {
        if (nameOf(d) != department)
            continue;
        TodayOverview one = overview;
        one.departments = {d};
        one.passed = d.passed;
        one.failedOnly = d.failedOnly;
        one.notTested = d.notTested;
        one.absent = d.absent;
        found = true;
        return one;
    }
    return overview;
}

QString Form(const TodayOverview &overview, const QString &chosen)
{
    QString options = QStringLiteral("<option value=\"alle\"%1>alle Abteilungen</option>")
                          .arg(chosen.isEmpty() ? QStringLiteral(" selected") : QString());
    for (const DepartmentToday &d : overview.departments) {
        const QString name = nameOf(d);
        options += QStringLiteral("<option value=\"%1\"%2>%1</option>")
                       .arg(HtmlEscape(name), name == chosen ? QStringLiteral(" selected") : QString());
    }
    return QStringLiteral(
               "<form class=\"filter abteilungswahl\" id=\"heute-filter\" method=\"get\" action=\"/heute\"><label>Abteilung "
               "<select name=\"abteilung\" id=\"heute-abteilung\">%1</select></label><button type=\"submit\">Zeigen</button></form>")
        .arg(options);
}

}  // namespace HeuteFilter
