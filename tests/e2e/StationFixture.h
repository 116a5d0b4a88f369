#pragma once
// The whole station in a test: the eight globals on a database of their own, settings
// written by the settings writer, and the simulated tester on a real pseudo-terminal
// that the settings name as the station's device.

#include "tests/support/EventWait.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"
#include "tools/testgeraet/PseudoTerminal.h"
#include "tools/testgeraet/TesterSimulator.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class PtyOutput : public TesterOutput {
public:
    explicit PtyOutput(PseudoTerminal &pty) : m_pty(pty) {}
    void Write(const QByteArray &bytes) override
    {
        m_pty.Write(bytes);
        m_written += bytes.size();
    }
    void Pause(int milliseconds) override;
    qint64 Written() const { return m_written; }

private:
    PseudoTerminal &m_pty;
    qint64 m_written = 0;
};

class StationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Sends tester lines and waits until the station has read and handled every byte of
    // them (unless its port is closed, or closes meanwhile) and its database worker is idle
    // again: a write that a line set off has answered when this returns.
    void Send(const QStringList &commands);
    // A tap on the employee's photo: the measurement starts, and the server's answer to
    // its load has arrived when this returns.
    static void Tap(int id);
    // Lets every job of the database worker answer.
    static void Settle();
    // The database server refuses every new connection, or takes them again.
    static void ServerAway();
    static void ServerBack();
    // The station's connection gives up waiting for a row lock after a second.
    static void ShortLockWait();
    int Rows(const QString &where = QString()) const;
    // An employee of the start department with this surname and login; returns the id.
    static int SeedPerson(const QString &nachname, const QString &login);
    // Types on the measurement screen's keyboard; every key repaints the screen, the way
    // a slow typist's screen does.
    static void TypeOnKeyboard(const QString &text);
    // Key events stamped as a badge reader types them, to whatever has the keyboard in the
    // main window; the database worker's jobs have answered when this returns.
    static void TypeBadge(const QString &number);
    QString Column(const QString &column, const QString &where = QString()) const;

    static TestDatabase *db;
    QTemporaryDir folder;
    std::optional<StationGlobals> globals;
    std::unique_ptr<PseudoTerminal> pty;
    std::unique_ptr<PtyOutput> output;
    std::unique_ptr<TesterSimulator> tester;
};
