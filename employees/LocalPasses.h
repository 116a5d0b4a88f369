#pragma once
// Passes that the station knows of before the database lists them (recorded here, or
// written a moment ago): the grid shows such an employee green at once and marks a pass
// that still waits to be written. Read-only; the verdicts' side keeps them.

#include <QDateTime>

namespace Employees {

class LocalPasses {
public:
    // The newest pass of the employee known here; invalid when none.
    virtual QDateTime LatestPass(int employeeId) const = 0;
    // True while a pass of the employee waits to be written.
    virtual bool Waiting(int employeeId) const = 0;

protected:
    ~LocalPasses() = default;
};

}  // namespace Employees
