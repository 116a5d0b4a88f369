#pragma once
// A Modbus TCP relay module for tests: a real QModbusTcpServer on a free loopback port
// that records every coil write as "address=value", and can refuse writes on demand.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QModbusDataUnit>
#include <QModbusPdu>
#include <QModbusTcpServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// A loopback port that nothing listens on at the moment of the call.
inline int FreeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class TestRelayModule : public QModbusTcpServer {
public:
    static constexpr int Coils = 16;

    explicit TestRelayModule(int port, int unit = 1)
    {
        QModbusDataUnitMap map;
        map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, Coils));
        setMap(map);
        setServerAddress(unit);
        setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
        QObject::connect(this, &QModbusServer::dataWritten, this, [this](QModbusDataUnit::RegisterType table, int address, int size) {
            for (int i = 0; i < size && table == QModbusDataUnit::Coils; ++i) {
                quint16 value = 0;
                data(QModbusDataUnit::Coils, quint16(address + i), &value);
                writes << QStringLiteral("%1=%2").arg(address + i).arg(value != 0 ? 1 : 0);  // a coil keeps 0xFF00 for on
                writtenAtMs << clock.elapsed();
            }
        });
        clock.start();
        listening = connectDevice();
    }
    ~TestRelayModule() override { disconnectDevice(); }

    // Coil state as the module holds it.
    bool CoilOn(int address) const
    {
        quint16 value = 0;
        data(QModbusDataUnit::Coils, quint16(address), &value);
        return value != 0;
    }

    bool listening = false;
    QStringList writes;
    // When each write arrived, in milliseconds on the module's own steady clock.
    QList<qint64> writtenAtMs;
    QElapsedTimer clock;
    // This many switch-off requests are refused (exception response) before one holds.
    int refuseSwitchOff = 0;
    int refused = 0;

protected:
    QModbusResponse processRequest(const QModbusPdu &request) override
    {
        if (request.functionCode() == QModbusPdu::WriteSingleCoil && refuseSwitchOff > 0) {
            quint16 address = 0, value = 0;
            request.decodeData(&address, &value);
            if (value == 0x0000) {
                --refuseSwitchOff;
                ++refused;
                return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::ServerDeviceFailure);
            }
        }
        return QModbusTcpServer::processRequest(request);
    }
};

// Stands between the station and a module and passes the module's answers on late: a module
// that switches at once but confirms slowly (a busy gateway, a slow network). Requests go
// through at once; each answer is held for delayMs. Records when it passed each answer on,
// on the given clock (the module's, so the times compare with its writes).
class LateAnswers {
public:
    LateAnswers(int listenPort, int modulePort, int delayMs, const QElapsedTimer &clock)
        : m_modulePort(modulePort), m_delayMs(delayMs), m_clock(clock)
    {
        listening = m_server.listen(QHostAddress::LocalHost, quint16(listenPort));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *module = new QTcpSocket(client);
                module->connectToHost(QHostAddress::LocalHost, quint16(m_modulePort));
                QObject::connect(client, &QTcpSocket::readyRead, module, [client, module] { module->write(client->readAll()); });
                QObject::connect(module, &QTcpSocket::readyRead, client, [this, client, module] {
                    const QByteArray answer = module->readAll();
                    QTimer::singleShot(m_delayMs, client, [this, client, answer] {
                        client->write(answer);
                        client->flush();
                        answeredAtMs << m_clock.elapsed();
                    });
                });
                QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }
    bool listening = false;
    QList<qint64> answeredAtMs;

private:
    QTcpServer m_server;
    int m_modulePort;
    int m_delayMs;
    const QElapsedTimer &m_clock;
};

// Takes connections and never answers: a module that hangs.
class SilentModule {
public:
    explicit SilentModule(int port)
    {
        listening = m_server.listen(QHostAddress::LocalHost, quint16(port));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                m_sockets.emplace_back(socket);
        });
    }
    bool listening = false;
    int Connections() const { return int(m_sockets.size()); }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_sockets;
};
