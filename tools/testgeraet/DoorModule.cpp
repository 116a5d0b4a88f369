/*
 * Simulates the door's relay module as a Modbus TCP server on loopback, holding Coils coils from
 * address 0. The server's dataWritten signal becomes one coilSwitched per written coil, with each
 * value read back through CoilOn. A failure to listen is kept in m_problem instead of being
 * thrown.
 */
#include "tools/testgeraet/DoorModule.h"

#include <QModbusDataUnit>
#include <QModbusTcpServer>
#include <QVariant>

DoorModule::DoorModule(int port, int unit, QObject *parent) : QObject(parent), m_server(new QModbusTcpServer(this)), m_port(port)
{
    QModbusDataUnitMap map;
    map.insert(QModbusDataUnit::Coils, QModbusDataUnit(QModbusDataUnit::Coils, 0, Coils));
    m_server->setMap(map);
    m_server->setServerAddress(unit);
    m_server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
    m_server->setConnectionParameter(QModbusDevice::NetworkPortParameter, port);
    connect(m_server, &QModbusServer::dataWritten, this, [this](QModbusDataUnit::RegisterType table, int address, int size) {
        if (table != QModbusDataUnit::Coils)
            return;
        // A write of three coils starting at 4 emits coilSwitched for 4, 5 and 6.
        for (int i = 0; i < size; ++i)
            emit coilSwitched(address + i, CoilOn(address + i));
    });
    m_listening = m_server->connectDevice();
    if (!m_listening)
        m_problem = QStringLiteral("Das Relaismodul kann nicht auf 127.0.0.1:%1 lauschen: %2").arg(port).arg(m_server->errorString());
}

DoorModule::~DoorModule()
{
    m_server->disconnectDevice();
}

bool DoorModule::CoilOn(int address) const
{
    quint16 value = 0;
    // data fails for an address outside the mapped range, and such a coil then reads as off.
    return m_server->data(QModbusDataUnit::Coils, quint16(address), &value) && value != 0;
}
