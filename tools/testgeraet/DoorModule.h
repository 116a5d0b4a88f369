#pragma once
// The relay module of the door, simulated: a Modbus TCP server on the loopback interface
// with a row of coils, as the station's door settings expect ([Tuer] Host=127.0.0.1,
// Port, Spule). It tells when the station switches a coil, so the panel can light its
// door lamp.

#include <QObject>
#include <QString>

class QModbusTcpServer;

class DoorModule : public QObject {
    Q_OBJECT
public:
    static constexpr int Coils = 16;

    // Listens on 127.0.0.1:port for Modbus unit unit.
    DoorModule(int port, int unit = 1, QObject *parent = nullptr);
    ~DoorModule() override;

    bool Listening() const { return m_listening; }
    // Why it does not listen (German); empty when it does.
    const QString &Problem() const { return m_problem; }
    int Port() const { return m_port; }
    bool CoilOn(int address) const;

signals:
    void coilSwitched(int address, bool on);

private:
    QModbusTcpServer *m_server;
    int m_port;
    bool m_listening = false;
    QString m_problem;
};
