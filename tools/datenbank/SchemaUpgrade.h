#pragma once
// Brings a station database to the newest step, Flyway-like: the steps run in order,
// each recorded in SCHEMA_VERSION with the checksum of its statements once it has run to
// its end. A run can be repeated or resumed (every statement of a step may run again), a
// step that ran with other statements is refused, and the rights every pending step needs
// are checked before the first change.

#include "platform/Exceptions.h"
#include "tools/datenbank/LegacySchema.h"
#include "tools/datenbank/SchemaHistory.h"
#include "tools/datenbank/SchemaSteps.h"
#include "tools/datenbank/UserRights.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TMyConnection;

// Nothing was changed: the database, the rights or another run stand in the way.
SCHWELLWACHT_EXCEPTION(ESchemaRefused, Exception)
// A statement failed; the steps before it are recorded, the database stays usable, and
// the same call again finishes the work.
SCHWELLWACHT_EXCEPTION(ESchemaInterrupted, Exception)

struct SchemaStatus {
    enum class Kind {
        Empty,        // no tables: create makes it
        Versioned,    // has SCHEMA_VERSION
        Unversioned,  // a station database from before the version table
        Foreign,      // tables, but not the station's
    };
    Kind State = Kind::Empty;
    QList<AppliedStep> Applied;
    LegacySchema Found;
    QList<SchemaStep> Pending;
    // Why upgrade refuses: steps that ran with other statements, steps this program does
    // not know, gaps.
    QStringList Problems;
    int StepCount = 0;

    // The number of the newest step that has run (0 when none).
    int Version() const;
    bool Current() const { return State == Kind::Versioned && Pending.isEmpty() && Problems.isEmpty(); }
};

class SchemaUpgrade {
public:
    using Report = std::function<void(const QString &line)>;

    SchemaUpgrade(TMyConnection &connection, QString database, QList<SchemaStep> steps = SchemaSteps::Shipped());

    SchemaStatus Status();
    // Runs what is pending on an existing database (also one from before the version
    // table). Returns the number of steps run. Throws ESchemaRefused, ESchemaInterrupted.
    int Upgrade(const Report &report);
    // Makes an empty database the newest one; finishes an interrupted create.
    int Create(const Report &report);
    // The rights check of the pending steps alone: empty when they may run.
    QString RightsRefusal(const SchemaStatus &status);

    // Called before each statement is sent (tests interrupt runs here).
    std::function<void(const SchemaStep &step, int statementIndex)> BeforeStatementForTesting;

    const QList<SchemaStep> &Steps() const { return m_steps; }

private:
    int run(const SchemaStatus &status, const Report &report);
    void lock();
    QString lockHolder();
    void unlock() noexcept;
    void execute(const SchemaStep &step, int index);
    void runProgram(const SchemaStep &step, const Report &report);

    TMyConnection &m_connection;
    QString m_database;
    QList<SchemaStep> m_steps;
};

// "Schritt 4 (upgrade/2026-12-foto-version.sql)".
QString DescribeStep(int number, const QString &file);
