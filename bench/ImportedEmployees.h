#pragma once
// Employees brought in by the HR import of the web overview, as a site's HR system would
// deliver them: a CSV file of the people and a ZIP archive of camera photos. For the
// import benchmark and for the station's reload after an import (GridReloadBench).

#include "bench/BenchEmployees.h"

#include <QByteArray>
#include <QSize>
#include <QSqlDatabase>
#include <QString>

class TMyConnection;

struct ImportFiles {
    QByteArray csv;
    QByteArray zip;  // the photos, stored (JPEGs do not shrink)
    qint64 photoBytes = 0;
};

// employees people with the personnel numbers from firstNumber on, surnames "Imp<number>",
// in the department; each with one of distinctPhotos camera photos of the given size.
ImportFiles BenchImportFiles(const QString &department, int employees, int firstNumber, const QSize &photoSize, int distinctPhotos);

// The department (added when missing) and the key store's start password every new
// employee gets from the contact model.
void PrepareImportDatabase(QSqlDatabase db, const QString &department);

// Imports the files through the web overview's HR import (preview, then confirmation) on
// the connection; raises std::runtime_error unless every row was added.
void RunBenchImport(TMyConnection &connection, const ImportFiles &files, int employees);

// The department's employees in the grid's order, with the bytes of their photos.
BenchDepartment ReadBenchDepartment(QSqlDatabase db, const QString &department);
