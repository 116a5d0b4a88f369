#pragma once
// The version table of a station database, SCHEMA_VERSION: one row per step that has run
// to its end, with the checksum of its statements, when and by whom.

#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct AppliedStep {
    int Number = 0;
    QString File;
    QString Checksum;
    QDateTime At;
    QString By;
};

namespace SchemaHistory {

inline const QString kTable = QStringLiteral("SCHEMA_VERSION");

// The statement that creates the table (when it is missing), and the one that records a
// step: both for the rights check before a run.
QString CreateStatement();
QString RecordStatement();

bool Exists(TMyConnection &connection);
// The recorded steps in order of their numbers.
QList<AppliedStep> Read(TMyConnection &connection);
void Create(TMyConnection &connection);
void Record(TMyConnection &connection, int number, const QString &file, const QString &checksum, qint64 durationMs);

}  // namespace SchemaHistory
