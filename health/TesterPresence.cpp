#include "health/TesterPresence.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace TesterPresence {

bool Present(const QString &portName)
{
    if (portName.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        if (port.portName().compare(portName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
#else
    // exists() follows a link to its target: a link left behind by a vanished device
    // counts as gone.
    return QFileInfo::exists(portName);
#endif
}

}  // namespace TesterPresence
