#pragma once
// The statements of the main screen and of the measurement's employee load. They run on
// the database worker's thread, on its connection; nothing here touches a window.
//
// The list of a department keeps the rows, filters and order of the grid's statement but
// selects only what a slot needs, never the photo: the photo's bytes travel only when its
// version changed since the station last saw it (PhotosToFetch). Whether the contact
// search would find an employee exactly once is part of the list, so no search per slot
// is needed.

#include "employees/EmployeeRow.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

class TMyConnection;

struct DepartmentLoad {
    QStringList Names;  // in the server's order
    int RowCount = 0;
};

struct FetchedPhoto {
    int Id = 0;
    QString Version;
    QByteArray Bytes;
    bool Missing = false;  // FOTO is NULL: the employee has no photo (an empty one is a photo)
};

namespace EmployeeQueries {

// The columns a database may lack until it is upgraded: the photo's version (FOTO_MD5) and
// the person's language (SPRACHE). The statements below leave out what the server does
// not know and read it as empty.
struct Columns {
    bool PhotoVersion = true;
    bool Language = true;
};

// "SELECT * FROM VORGABEN_ABTEILUNG WHERE INAKTIV = "N" AND ABTEILUNG_ID > 1"
DepartmentLoad LoadDepartments(TMyConnection &connection);

// The grid's list of the department, by surname. Raises EMyError.
QList<EmployeeRow> LoadDepartment(TMyConnection &connection, const QString &department);

// One employee as the measurement needs them, found as the contact search finds them;
// nothing when the id is not an active employee.
std::optional<EmployeeRow> LoadEmployee(TMyConnection &connection, int id);

// The employees the grid lists (in any department the bar can show) whose
// PERSONALNUMMER is exactly this badge number. Raises EMyError.
QList<int> FindBadge(TMyConnection &connection, const QString &number);

// The photos of these employees with their versions.
QList<FetchedPhoto> FetchPhotos(TMyConnection &connection, const QList<int> &ids);

// The statements, for tests that check what is sent.
QString DepartmentStatement(const Columns &with);

}  // namespace EmployeeQueries
