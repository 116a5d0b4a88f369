#pragma once
// A pseudo-terminal that stands in for the tester's serial line: the station opens the
// slave side like a COM port, the simulator writes into the master side.

#include <QByteArray>
#include <QString>

class PseudoTerminal {
public:
    // Opens a new pseudo-terminal; EInOutError when the system gives none.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The device the station opens, e.g. /dev/pts/3. Opened by root, it belongs to the
    // group of the serial lines (SerialGroup) with mode 660, as a real port does.
    const QString &SlavePath() const { return m_slavePath; }
    static constexpr const char *SerialGroup = "dialout";
    // Why the device could not be given to that group; empty when all went well.
    const QString &Problem() const { return m_problem; }

    // Writes all bytes; EInOutError when the line stays blocked for seconds (nobody
    // reads and the buffer is full) or the pseudo-terminal is gone.
    void Write(const QByteArray &bytes);

    // Ends the master side: the station sees the device vanish, like an unplugged adapter.
    void Hangup();
    bool IsOpen() const { return m_master >= 0; }

    // A symbolic link to the slave device at a fixed path, so settings can name it.
    // An existing symbolic link there is replaced; any other file is left alone
    // (EInOutError). The link is removed again by RemoveLink and the destructor.
    void MakeLink(const QString &linkPath);
    void RemoveLink();
    const QString &LinkPath() const { return m_linkPath; }

private:
    void GiveToSerialGroup(const char *device);

    int m_master = -1;
    // Held open by the simulator: the line keeps its raw settings and its buffered bytes
    // while the station has the port closed.
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_problem;
};
