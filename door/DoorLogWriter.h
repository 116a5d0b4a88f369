#pragma once
// Takes the door openings to the database without letting anybody wait: each opening is
// kept in the outbox on the screen's thread (a small file, on the disk when Record
// returns) and written by the database worker, exactly once. A write that fails is tried
// again every RetryMs, and at once when the server is known to answer. What the outbox
// holds when the station starts is written without anybody doing anything. An opening the
// outbox cannot take (a full disk) is held in memory, written all the same and put into the
// outbox as soon as it takes files again; the status line says so meanwhile.

#include "door/DoorLogOutbox.h"

#include <QObject>
#include <QStringList>

#include <vector>

class QTimer;
class TDatabaseWorker;

class TDoorLogWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 10000;

    TDoorLogWriter(TDatabaseWorker *worker, const QString &outboxFolder, QObject *parent = nullptr);
    ~TDoorLogWriter() override;

    // Keeps the opening (on the disk, or in memory when the disk refuses) and has the
    // worker write it.
    void Record(const DoorOpening &opening);
    // Has the worker write what waits, now (the server has just answered).
    void WriteNow();
    // Openings not yet in the database.
    int PendingCount() const;
    // What the main screen's status line says (German; empty while all is well).
    QStringList StatusLines() const;
    const QString &OutboxFolder() const { return m_outbox.Folder(); }
    // Uses another outbox from now on; only while no write is on its way.
    void SetOutboxFolderForTesting(const QString &folder);

signals:
    // This opening is in the database.
    void written(const QString &kennung);
    // What waits or is held may have changed.
    void changed();

private:
    void post();
    void outboxHeld();
    void finished(const QStringList &written, const QString &error);

    TDatabaseWorker *m_worker;
    TDoorLogOutbox m_outbox;
    std::vector<DoorOpening> m_held;  // the outbox could not take them
    bool m_inFlight = false;
    bool m_again = false;
    QTimer *m_retry;
};
