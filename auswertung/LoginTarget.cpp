/*
 * Builds and checks the path a login returns to. Of turns a GET or HEAD request into an encoded
 * path with its query, Accepted filters such a target, and LoginAddress wraps an accepted target
 * into the login link.
 */
#include "auswertung/LoginTarget.h"

#include "auswertung/pages/LoginPage.h"

#include <QUrl>

namespace LoginTarget {

namespace {

constexpr qsizetype kLongestTarget = 2000;

bool isLoginOrLogout(const QByteArray &path)
{
    return path == "/anmelden" || path == "/abmelden";
}

}  // namespace

QByteArray Of(const WebRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return {};
    // Characters in this list stay as they are, so "/messungen" keeps its slashes while a space
    // becomes %20, which Accepted then lets through.
    QByteArray target = QUrl::toPercentEncoding(request.path, "/-._~!$&'()*+,;=:@");
    if (!request.query.isEmpty())
        target += '?' + request.query;
    // The start page is where a login leads anyway.
    return target == "/" ? QByteArray() : Accepted(target);
}

QByteArray Accepted(const QByteArray &sent)
{
    if (sent.isEmpty() || sent.size() > kLongestTarget || sent.at(0) != '/' || sent.contains("//"))
        return {};
    for (const char c : sent) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '\\')
            return {};
    }
    const qsizetype end = sent.indexOf('?');
    // Only the part before "?" is compared, so "/anmelden?ziel=x" is refused too.
    if (isLoginOrLogout(end < 0 ? sent : sent.left(end)))
        return {};
    return sent;
}

QByteArray LoginAddress(const QByteArray &target)
{
    const QByteArray accepted = Accepted(target);
    if (accepted.isEmpty())
        return QByteArrayLiteral("/anmelden");
    return "/anmelden?" + QByteArray(LoginPage::TargetField) + '=' + QUrl::toPercentEncoding(QString::fromLatin1(accepted));
}

}  // namespace LoginTarget
