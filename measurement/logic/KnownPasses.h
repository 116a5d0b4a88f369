#pragma once
// Passes that the station knows of before the database shows them: recorded here and
// still waiting in the journal, or written a moment ago while the grid still shows the
// date of its last load. The frame of such an employee is green at once; while the pass
// waits to be written, the grid marks it.

#include "employees/LocalPasses.h"
#include "measurement/logic/MeasurementVerdict.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class TKnownPasses : public Employees::LocalPasses {
public:
    // A verdict was recorded under this key (failures change nothing here).
    void Recorded(const QString &key, const StampedVerdict &stamped);
    // Its row is in the database now.
    void Written(const QString &identity);
    // It was set aside for an administrator: it counts for nothing until written.
    void Dropped(const QString &identity);

    // The newest pass of the employee known here; invalid when none.
    QDateTime LatestPass(int employeeId) const override;
    // True while a pass of the employee waits to be written.
    bool Waiting(int employeeId) const override;
    // Passes in the journal now.
    int WaitingCount() const;
    // The identities of the passes still marked as waiting.
    QStringList WaitingIdentities() const;
    // Passes held: every waiting one and the newest written one per employee.
    int Kept() const;

private:
    struct Pass {
        int EmployeeId = 0;
        QDateTime Moment;
        bool Waiting = true;
    };
    QHash<QString, Pass> m_passes;  // by the verdict's identity
};
