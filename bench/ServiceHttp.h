#pragma once
// What the benchmarks of the real web overview share: one HTTP request on a fresh
// connection with its time, the service's free port, its resident memory, and latency
// percentiles.

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ServiceHttp {

struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    qint64 bodyBytes = 0;
    qint64 lines = 0;  // CR LF in the body
    double seconds = 0;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// HTTP/1.0, so the body ends with the connection (no chunk framing in a CSV); keep: at
// most this much of the body is kept, the rest counted.
Answer Request(quint16 port, const QByteArray &method, const QByteArray &path, const Headers &headers = {}, const QByteArray &body = {},
               qsizetype keep = 1 << 20);

// A login as a browser makes it: the login page first, for its token and cookie, then the
// form. The form's answer (303 and the session cookie when it worked).
Answer Login(quint16 port, const QByteArray &user, const QByteArray &password);

// The session cookie ("name=value") an answer sets; empty when none.
QByteArray SessionCookie(const Answer &answer);

// A port on the loopback nobody listens on now.
quint16 FreePort();

qint64 ResidentKb(qint64 pid);

// The largest resident size of the process while work() runs, sampled every 10 ms.
template <typename Work>
qint64 PeakWhile(qint64 pid, Work work)
{
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{ResidentKb(pid)};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    work();
    done = true;
    sampler.join();
    return peak;
}

double Percentile(std::vector<double> values, double p);

}  // namespace ServiceHttp
