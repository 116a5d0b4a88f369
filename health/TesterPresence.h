#pragma once
// Whether the tester's serial device is there, without opening it (an open would take
// the bytes of a measurement and lock the port against the measurement screen): on
// Windows the COM port is listed by the system, elsewhere its device file exists (an
// unplugged USB adapter, or a closed pseudo-terminal, takes its device file with it).

#include <QString>

namespace TesterPresence {

bool Present(const QString &portName);

}  // namespace TesterPresence
