/*
 * Splits the proxy into a Core, which owns the listening socket and one Link per accepted
 * connection and lives on the proxy's thread, and a public face that marshals every call but Port
 * onto that thread through Thread::Run and blocks until it returns. Client bytes gather in a
 * Link's pending buffer and go on only as whole packets, so an armed statement can be caught
 * before it is sent. Server bytes pass straight through. Freezing diverts both directions into
 * toServer and toClient; Release flushes them and Cut drops them. Only m_port is read across
 * threads, under m_mutex.
 */
#include "tests/support/FreezingProxy.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <map>
#include <stdexcept>

namespace {

// A client packet: 3 bytes length, 1 byte sequence, the payload. COM_QUERY (0x03) and
// COM_STMT_PREPARE (0x16) carry the statement's text.
bool carriesStatement(const QByteArray &packet, const QByteArray &text)
{
    // Anything shorter than the 4-byte header plus a command byte cannot be inspected, so it never
    // matches.
    if (packet.size() < 5)
        return false;
    const char command = packet.at(4);
    // The text may sit anywhere in the payload, so part of a longer statement matches too.
    return (command == 0x03 || command == 0x16) && packet.mid(5).contains(text);
}

}  // namespace

class FreezingProxy::Core : public QObject {
public:
    explicit Core(quint16 serverPort) : m_serverPort(serverPort) {}

    void Listen()
    {
        m_listener = new QTcpServer(this);
        // A throw here is caught in run(), which leaves m_core null so that Thread's constructor
        // throws in turn.
        if (!m_listener->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("the proxy cannot listen");
        connect(m_listener, &QTcpServer::newConnection, this, &Core::accept);
        // Port() reads this from the test's thread, hence the lock.
        QMutexLocker locker(&m_mutex);
        m_port = m_listener->serverPort();
    }

    quint16 Port() const
    {
        QMutexLocker locker(&m_mutex);
        return m_port;
    }

    // The following run on the proxy's thread.
    QList<int> FreezeOpen()
    {
        // Closed links are skipped; a link already frozen is set again and listed again.
        QList<int> frozen;
        for (auto &[number, link] : m_links) {
            if (!link.closed) {
                link.frozen = true;
                frozen << number;
            }
        }
        return frozen;
    }
    void Arm(const QByteArray &text) { m_armedText = text; }
    QList<int> Frozen() const
    {
        QList<int> frozen;
        for (const auto &[number, link] : m_links) {
            if (link.frozen && !link.closed)
                frozen << number;
        }
        return frozen;
    }
    // Numbers that are unknown or not frozen are skipped. Held client bytes go first, written raw
    // without packet cutting, then any whole packets left in pending, then the held server
    // replies, and last any close seen while frozen is passed to the other side.
    void Release(const QList<int> &numbers)
    {
        for (int number : numbers) {
            const auto it = m_links.find(number);
            if (it == m_links.end() || !it->second.frozen)
                continue;
            Link &link = it->second;
            link.frozen = false;
            // If the server is not connected, the clear below drops what was held for it.
            if (link.server && link.server->state() == QAbstractSocket::ConnectedState)
                link.server->write(link.toServer);
            link.toServer.clear();
            forwardPackets(link);
            if (link.client && link.client->state() == QAbstractSocket::ConnectedState)
                link.client->write(link.toClient);
            link.toClient.clear();
            if (link.clientGone && link.server)
                link.server->disconnectFromHost();
            if (link.serverGone && link.client)
                link.client->disconnectFromHost();
        }
    }
    // Works on frozen and unfrozen links alike; the buffers are emptied before the aborts so
    // nothing held is delivered.
    void Cut(const QList<int> &numbers)
    {
        for (int number : numbers) {
            const auto it = m_links.find(number);
            if (it == m_links.end())
                continue;
            Link &link = it->second;
            link.frozen = false;
            link.toServer.clear();
            link.toClient.clear();
            link.pending.clear();
            if (link.client)
                link.client->abort();
            if (link.server)
                link.server->abort();
            // Set directly, so Closed() reports true right after Cut whatever the disconnect
            // handlers conclude.
            link.closed = true;
        }
    }
    // Checked only in accept, so links already open keep running.
    void Refuse(bool refuse) { m_refuse = refuse; }
    // An unknown number reports false.
    bool Closed(int number) const
    {
        const auto it = m_links.find(number);
        return it != m_links.end() && it->second.closed;
    }

private:
    // QPointer turns null once a socket is deleted. clientGone and serverGone record a side's
    // close so that Release can pass it on after a freeze. closed is set once both sides are
    // unconnected.
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        bool frozen = false;
        bool clientGone = false;
        bool serverGone = false;
        bool closed = false;
        QByteArray pending;   // client bytes not yet cut into whole packets
        QByteArray toServer;  // held while frozen
        QByteArray toClient;
    };

    void accept()
    {
        // One newConnection signal can cover several connections, so the queue is drained.
        while (QTcpSocket *client = m_listener->nextPendingConnection()) {
            // Parenting to Core, which lives on run()'s stack, ends every socket when the thread
            // ends.
            client->setParent(this);
            if (m_refuse) {
                client->abort();
                client->deleteLater();
                continue;
            }
            // Numbers start at 1 and rise by one; a refused connection takes no number.
            const int number = ++m_count;
            Link &link = m_links[number];
            link.client = client;
            link.server = new QTcpSocket(this);
            // The connection is asynchronous; client bytes arriving before it completes wait in
            // pending.
            link.server->connectToHost(QHostAddress::LocalHost, m_serverPort);
            connect(client, &QTcpSocket::readyRead, this, [this, number] { fromClient(number); });
            connect(link.server, &QTcpSocket::readyRead, this, [this, number] { fromServer(number); });
            // Forwards what gathered in pending while the server connection was still being made.
            connect(link.server, &QTcpSocket::connected, this, [this, number] { fromClient(number); });
            connect(client, &QTcpSocket::disconnected, this, [this, number] { gone(number, true); });
            connect(link.server, &QTcpSocket::disconnected, this, [this, number] { gone(number, false); });
            // A failure such as nothing listening on m_serverPort is handled like the server
            // closing.
            connect(link.server, &QTcpSocket::errorOccurred, this, [this, number] { gone(number, false); });
        }
    }

    void fromClient(int number)
    {
        Link &link = m_links[number];
        if (!link.client)
            return;
        // While frozen, the whole buffer, partial packets included, moves to toServer uncut.
        link.pending += link.client->readAll();
        if (link.frozen) {
            link.toServer += link.pending;
            link.pending.clear();
            return;
        }
        // Pending keeps growing here; the connected handler forwards it later.
        if (!link.server || link.server->state() != QAbstractSocket::ConnectedState)
            return;  // sent once the server has taken the connection
        forwardPackets(link);
    }

    // Whole packets go on, unless one is the statement to freeze at.
    void forwardPackets(Link &link)
    {
        // The length is 3 bytes little-endian: for example, bytes 0x21 0x00 0x00 give 33, so the
        // packet is complete at 37 bytes.
        while (link.pending.size() >= 4) {
            const int length = quint8(link.pending.at(0)) | (quint8(link.pending.at(1)) << 8) | (quint8(link.pending.at(2)) << 16);
            // A partial packet stays until more bytes arrive.
            if (link.pending.size() < 4 + length)
                return;
            const QByteArray packet = link.pending.left(4 + length);
            // One-shot: the text is cleared on the first match, so later statements and
            // connections pass. The matching packet and everything behind it are held.
            if (!m_armedText.isEmpty() && carriesStatement(packet, m_armedText)) {
                m_armedText.clear();
                link.frozen = true;
                link.toServer += link.pending;
                link.pending.clear();
                return;
            }
            link.server->write(packet);
            // Removing after the write keeps pending starting at a header.
            link.pending.remove(0, 4 + length);
        }
    }

    void fromServer(int number)
    {
        Link &link = m_links[number];
        if (!link.server)
            return;
        // Server bytes are not cut into packets; a frozen link holds them whole.
        const QByteArray data = link.server->readAll();
        if (link.frozen)
            link.toClient += data;
        else if (link.client)
            link.client->write(data);
    }

    // A side closed: a frozen connection keeps the other side open, as a network that
    // hangs would, until it is released or cut.
    void gone(int number, bool client)
    {
        Link &link = m_links[number];
        (client ? link.clientGone : link.serverGone) = true;
        // Unfrozen, a close is passed to the other side at once; frozen, the other side stays
        // open.
        if (!link.frozen) {
            QTcpSocket *other = client ? link.server : link.client;
            if (other && other->state() != QAbstractSocket::UnconnectedState)
                other->disconnectFromHost();
        }
        // A deleted socket counts as down. The server's disconnected and errorOccurred signals may
        // both arrive, which only sets the same flags again.
        const bool clientDown = !link.client || link.client->state() == QAbstractSocket::UnconnectedState;
        const bool serverDown = !link.server || link.server->state() == QAbstractSocket::UnconnectedState;
        if (clientDown && serverDown)
            link.closed = true;
    }

    quint16 m_serverPort;
    QTcpServer *m_listener = nullptr;
    std::map<int, Link> m_links;
    // The last number given out.
    int m_count = 0;
    bool m_refuse = false;
    QByteArray m_armedText;
    mutable QMutex m_mutex;
    quint16 m_port = 0;
};

class FreezingProxy::Thread : public QThread {
public:
    // Blocks until run() has tried to listen; the semaphore is released on success and on failure
    // alike.
    explicit Thread(quint16 serverPort) : m_serverPort(serverPort)
    {
        start();
        m_ready.acquire();
        if (!m_core)
            throw std::runtime_error("the proxy did not start");
    }
    // quit ends exec, and wait lets run() return, destroying Core and every socket with it.
    ~Thread() override
    {
        quit();
        wait();
    }
    // Only Port may be called directly; everything else goes through Run.
    Core &core() { return *m_core; }

    // Runs call on the proxy's thread and waits for it.
    template <typename Call>
    auto Run(Call call)
    {
        // The result must be default-constructible and assignable, which is why calls with nothing
        // to return give true.
        decltype(call()) result{};
        // The call runs on the proxy's thread while the caller blocks, so capturing by reference
        // holds. It must not be called from the proxy's own thread, where a blocking queued call
        // would wait on itself.
        QMetaObject::invokeMethod(
            m_core, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }

protected:
    void run() override
    {
        // Created on the proxy's thread, so Core's sockets and slots belong to that thread.
        Core core(m_serverPort);
        try {
            core.Listen();
            // Set only when listening succeeded.
            m_core = &core;
        } catch (...) {
        }
        m_ready.release();
        if (m_core)
            exec();
        // Cleared after the event loop ends, before Core is destroyed.
        m_core = nullptr;
    }

private:
    quint16 m_serverPort;
    Core *m_core = nullptr;
    QSemaphore m_ready;
};

FreezingProxy::FreezingProxy(quint16 serverPort) : m_thread(std::make_unique<Thread>(serverPort)) {}

FreezingProxy::~FreezingProxy() = default;

quint16 FreezingProxy::Port() const
{
    return m_thread->core().Port();
}

QList<int> FreezingProxy::FreezeOpen()
{
    return m_thread->Run([this] { return m_thread->core().FreezeOpen(); });
}

void FreezingProxy::FreezeAtStatement(const QByteArray &text)
{
    m_thread->Run([&] {
        m_thread->core().Arm(text);
        return true;
    });
}

QList<int> FreezingProxy::Frozen() const
{
    return m_thread->Run([this] { return m_thread->core().Frozen(); });
}

void FreezingProxy::Release(const QList<int> &connections)
{
    m_thread->Run([&] {
        m_thread->core().Release(connections);
        return true;
    });
}

void FreezingProxy::Cut(const QList<int> &connections)
{
    m_thread->Run([&] {
        m_thread->core().Cut(connections);
        return true;
    });
}

void FreezingProxy::RefuseNew(bool refuse)
{
    m_thread->Run([&] {
        m_thread->core().Refuse(refuse);
        return true;
    });
}

bool FreezingProxy::Closed(int connection) const
{
    return m_thread->Run([&] { return m_thread->core().Closed(connection); });
}
