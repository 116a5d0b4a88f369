#pragma once
// The simulated ESD tester: sends what the real tester sends (channel readings, overload,
// verdicts) in the chosen line format. The panel's buttons call the Send operations;
// scripts and the command line go through Execute, one command per text line.

#include "tools/testgeraet/LineEncoding.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Where the simulator's bytes go and how it waits between pieces and lines.
class TesterOutput {
public:
    virtual ~TesterOutput() = default;
    virtual void Write(const QByteArray &bytes) = 0;
    virtual void Pause(int milliseconds) = 0;
};

enum class TesterChannel { SchuhLinks, SchuhRechts, Armband };

class TesterSimulator {
public:
    explicit TesterSimulator(TesterOutput &output) : m_output(output) {}

    LineFormat &Format() { return m_format; }
    const LineFormat &Format() const { return m_format; }
    // Pause between the lines of a whole measurement (SendPassingMeasurement, ...).
    int LinePauseMs = 300;

    // "RSL", "RSR", "RHG"
    static QString Prefix(TesterChannel channel);
    // "RSL 1.2E6"; an empty value gives the prefix alone.
    static QString ReadingLine(TesterChannel channel, const QString &value);

    void SendLine(const QString &text);
    void SendRaw(const QByteArray &bytes);
    void SendReading(TesterChannel channel, const QString &value);
    void SendOverload(TesterChannel channel);  // "RSL OVR"
    void SendPass();                           // "ERG OK"
    void SendFailure(int code);                // "ERG 5"
    void SendEarlyRelease();                   // "ERG -10": button released too early
    // A whole measurement: three readings, then the verdict. In a failing one a channel
    // whose "too high" bit is set in the code reports OVR.
    void SendPassingMeasurement();
    void SendFailingMeasurement(int code);
    void Wait(int milliseconds) { m_output.Pause(milliseconds); }

    // Runs one command (see Help()). Empty result on success, otherwise the German
    // error message; an unusable command sends nothing.
    QString Execute(const QString &command);
    // Only checks a command.
    static QString Check(const QString &command);
    static QString Help();

private:
    struct Command;
    static std::optional<Command> Parse(const QString &command, QString &error);
    void Run(const Command &command);

    TesterOutput &m_output;
    LineFormat m_format;
};
