#pragma once
// A backup of a station database in one file, and its restore into an empty database.
//
// The backup is one consistent picture (one read-only transaction with a consistent
// snapshot): every table with every row, photos included, the triggers, and a header with
// the schema steps the database has had. It is a SQL script the mariadb client could also
// run; its last line marks it complete. A restore refuses a backup that is incomplete, of a
// newer or another schema than this program knows, or a database that is not empty; it
// checks the rights first, and a restore that fails half-way leaves the database empty
// again.

#include "platform/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TMyConnection;

SCHWELLWACHT_EXCEPTION(EBackupRefused, Exception)

namespace DatabaseBackup {

using Report = std::function<void(const QString &line)>;

// What a backup's header and last lines say.
struct BackupInfo {
    int Format = 0;
    QString Database;
    int SchemaVersion = 0;
    QList<QPair<QString, QString>> Steps;  // file, checksum; numbered from 1
    QStringList Tables;
    QList<QPair<QString, QString>> Triggers;  // name, table
    QList<QPair<QString, qint64>> Rows;       // table, rows
    qint64 LargestStatement = 0;
    bool Complete = false;  // the end mark is there
};

// Writes the backup to path (replaced as a whole only when complete; readable by its
// owner only). Throws Exception.
void Save(TMyConnection &connection, const QString &database, const QString &path, const Report &report);
// Reads the header and the last lines of a backup. Throws EBackupRefused when the file is
// no backup of the station.
BackupInfo ReadInfo(const QString &path);
// Plays the backup into the connected database, which must be empty. Throws
// EBackupRefused (nothing changed) or Exception (the database is empty again).
void Restore(TMyConnection &connection, const QString &database, const QString &path, const Report &report);

}  // namespace DatabaseBackup
