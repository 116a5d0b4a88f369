/*
 * Wires a TVerdictWriter to a TDatabaseWorker of its own and collects the writer's signals into
 * public fields: the written ids, the set-aside ids, the number of waits and the last reason. Each
 * call starts work and then settles, which waits for the worker to go idle and processes events,
 * so queued results reach the handlers before the call returns.
 */
#include "tests/support/VerdictPath.h"

#include "db/MyConnection.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

VerdictPath::VerdictPath(const ConnectionSettings &settings, const QString &journal)
{
    worker.SetSettings(settings);
    writer = std::make_unique<TVerdictWriter>(&worker, journal);
    QObject::connect(writer.get(), &TVerdictWriter::written, [this](const QStringList &ids) { written << ids; });
    QObject::connect(writer.get(), &TVerdictWriter::setAside, [this](const QStringList &ids, const QString &why) {
        setAside << ids;
        reason = why;
    });
    QObject::connect(writer.get(), &TVerdictWriter::waiting, [this](const QString &why) {
        ++waits;
        reason = why;
    });
}

QString VerdictPath::Record(const MeasurementVerdict &verdict)
{
    const TVerdictWriter::Recorded recorded = writer->Record(verdict);
    // A failed journal write is recorded as a test failure with the writer's error text, and the
    // call still goes on.
    EXPECT_TRUE(recorded.Journaled) << recorded.Error.toStdString();
    settle();
    return recorded.Stamped.Kennung;
}

int VerdictPath::Replay()
{
    const qsizetype before = written.size();
    writer->WriteNow();
    settle();
    // Counts only ids that were reported as written during this replay.
    return int(written.size() - before);
}

QStringList VerdictPath::SessionValues(const QString &sql)
{
    QStringList values;
    // The job reads the first row on the worker's connection and returns a closure that copies the
    // row into values. An empty list means the query failed or returned no row.
    worker.Post(writer.get(), [sql, &values](TMyConnection &connection) -> std::function<void()> {
        QSqlQuery query(connection.Handle());
        QStringList row;
        if (query.exec(sql) && query.next())
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
        return [row, &values] { values = row; };
    });
    settle();
    return values;
}

void VerdictPath::settle()
{
    // A worker that is still busy after 15 seconds becomes a test failure rather than an
    // exception.
    EXPECT_TRUE(worker.WaitForIdle(15000));
    QCoreApplication::processEvents();
}
