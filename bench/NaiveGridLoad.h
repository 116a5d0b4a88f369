#pragma once
// The grid load as the station did it before it had a database worker, kept here as the
// yardstick: everything on the screen's thread, on the station's one connection. The list
// selects every column, the photo included; then for each listed employee the contact
// search of the employee (which brings the photo a second time), and the photo decoded at
// its full size, on every reload.

#include <QList>
#include <QSize>
#include <QString>

class TMyConnection;

struct NaiveGridLoadResult {
    QList<int> Ids;         // as listed, by surname
    int ContactsFound = 0;  // searches that found exactly the listed employee
    int PhotosDecoded = 0;  // photos decoded at their full size
};

// The grid's statement as it selected every column.
QString NaiveDepartmentStatement();

// Needs the globals (FDM's connection, fdmKontakt's search query).
NaiveGridLoadResult NaiveGridLoad(TMyConnection &connection, const QString &department, const QSize &photoSize);
