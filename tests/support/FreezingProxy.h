#pragma once
// A TCP proxy between the station and its database server that can freeze connections:
// what a frozen connection carries is held in the proxy, in both directions, until the
// test lets it go (it arrives late, as after a network hang) or cuts it (it never
// arrives; the server sees the connection close). Connections made after a freeze are
// not frozen, so a worker that gives a hanging connection up and connects anew gets
// through — the situation of a station whose server hung for a while.
//
// Connections are numbered from 1 in the order they were accepted. The proxy runs on a
// thread of its own, so it passes data also while the test's thread waits.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <memory>

class FreezingProxy {
public:
    explicit FreezingProxy(quint16 serverPort);
    ~FreezingProxy();
    FreezingProxy(const FreezingProxy &) = delete;
    FreezingProxy &operator=(const FreezingProxy &) = delete;

    // The port the station connects to (127.0.0.1).
    quint16 Port() const;

    // Freezes every connection open now; returns their numbers.
    QList<int> FreezeOpen();
    // Freezes the next connection whose client sends a statement containing text, right
    // before that statement (it is held too). Once, then disarmed.
    void FreezeAtStatement(const QByteArray &text);
    // The connections frozen now.
    QList<int> Frozen() const;
    // Lets these frozen connections go on: what was held arrives now.
    void Release(const QList<int> &connections);
    // Closes these connections on both sides; what was held never arrives.
    void Cut(const QList<int> &connections);
    // New connections are closed at once (true) or passed on again (false).
    void RefuseNew(bool refuse);
    // True once this connection has ended on both sides.
    bool Closed(int connection) const;

private:
    class Core;
    class Thread;
    std::unique_ptr<Thread> m_thread;
};
