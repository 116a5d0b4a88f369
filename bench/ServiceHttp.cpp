/*
 * Client helpers for benchmarking the web service over loopback. Request sends one HTTP/1.0
 * request on a fresh socket, reads until the server closes, times it and counts the body's CR LF
 * pairs. Login chains two Requests, carrying the login page's cookie and form token into the POST.
 */
#include "bench/ServiceHttp.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ServiceHttp {

using Clock = std::chrono::steady_clock;

Answer Request(quint16 port, const QByteArray &method, const QByteArray &path, const Headers &headers, const QByteArray &body,
               qsizetype keep)
{
    Answer answer;
    const Clock::time_point started = Clock::now();
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect returns the zero Answer: status 0, empty head and body, seconds 0.
    if (::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(s);
        return answer;
    }
    QByteArray out = method + ' ' + path + " HTTP/1.0\r\nHost: bench\r\n";
    for (const auto &header : headers)
        out += header.first + ": " + header.second + "\r\n";
    // Content-Length is sent only with a body, so a GET carries none.
    if (!body.isEmpty())
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n" + body;
    ::send(s, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
    QByteArray received;
    bool headDone = false;
    char buffer[1 << 16];
    char last = 0;
    for (;;) {
        const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        const char *from = buffer;
        qsizetype count = n;
        // Until the blank line arrives everything is buffered; once it is found, the head is split
        // off and the bytes already read past it become the body's start.
        if (!headDone) {
            received.append(buffer, n);
            const qsizetype end = received.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            headDone = true;
            answer.head = received.left(end);
            const QByteArray rest = received.mid(end + 4);
            answer.body = rest.left(keep);
            answer.bodyBytes = rest.size();
            for (qsizetype i = 0; i < rest.size(); ++i)
                if (rest.at(i) == '\n' && (i > 0 ? rest.at(i - 1) : last) == '\r')
                    ++answer.lines;
            last = rest.isEmpty() ? 0 : rest.back();
            continue;
        }
        // Only the first keep bytes of the body are stored; bodyBytes counts all of it.
        if (answer.body.size() < keep)
            answer.body.append(from, std::min<qsizetype>(count, keep - answer.body.size()));
        answer.bodyBytes += count;
        for (qsizetype i = 0; i < count; ++i) {
            if (from[i] == '\n' && (i > 0 ? from[i - 1] : last) == '\r')
                ++answer.lines;
        }
        last = from[count - 1];
    }
    ::close(s);
    answer.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Status is the second space-separated word of the head, so "HTTP/1.0 200 OK" gives 200; an
    // empty head or one without a space gives 0.
    const QList<QByteArray> statusLine = answer.head.split(' ');
    answer.status = statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    return answer;
}

quint16 FreePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), size);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(probe);
    return ntohs(address.sin_port);
}

qint64 ResidentKb(qint64 pid)
{
    static const char field[] = "VmRSS:";
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Returns the VmRSS line's first number, so "VmRSS:   123456 kB" gives 123456; 0 when the file
    // is unreadable or has no such line.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').first().toLongLong();
    return 0;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Index floor(p·n) clamped to the last, so p 0.5 of 10 values picks index 5, the sixth
    // smallest.
    return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

}  // namespace ServiceHttp

namespace {

QByteArray cookieOf(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n'))
        if (line.toLower().startsWith("set-cookie:")) {
            const QByteArray cookie = line.mid(11).trimmed().split(';').first();
            if (cookie.startsWith(name + '='))
                return cookie;
        }
    return {};
}

}  // namespace

namespace ServiceHttp {

Answer Login(quint16 port, const QByteArray &user, const QByteArray &password)
{
    const Answer page = Request(port, "GET", "/anmelden");
    const QByteArray cookie = cookieOf(page.head, "schwellwacht_anmeldung");
    const QByteArray marker = "name=\"anmeldung\" value=\"";
    const qsizetype at = page.body.indexOf(marker);
    // Without a 200, the cookie or the token field, the login page's own answer is returned
    // instead of the form's.
    if (page.status != 200 || cookie.isEmpty() || at < 0)
        return page;
    const QByteArray token = page.body.mid(at + marker.size(), 64);
    return Request(port, "POST", "/anmelden", {{"Content-Type", "application/x-www-form-urlencoded"}, {"Cookie", cookie}},
                   "anmeldung=" + token + "&name=" + user.toPercentEncoding() + "&passwort=" + password.toPercentEncoding());
}

QByteArray SessionCookie(const Answer &answer)
{
    return cookieOf(answer.head, "schwellwacht_sitzung");
}

}  // namespace ServiceHttp
