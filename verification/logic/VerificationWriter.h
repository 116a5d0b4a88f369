#pragma once
// Takes the finished checks of the tester to the database without letting the screen
// wait: each check is kept in the outbox on the screen's thread (a small file, on the disk
// when Record returns) and written by the database worker, exactly once. A write that
// fails is tried again every RetryMs, and at once when the server is known to answer.
// What the outbox holds when the station starts is written without anybody doing
// anything. A check the outbox cannot take (the disk is full, the folder unwritable) is
// held in memory, written all the same, and put into the outbox as soon as it takes files
// again; until then it is lost when the station is switched off, and every word about it
// says so (Notice, StatusLines).

#include "verification/logic/VerificationOutbox.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class QTimer;
class TDatabaseWorker;

// Where one finished check stands, for what the screen tells about it.
struct CheckProgress {
    bool Written = false;  // in the database
    bool Kept = true;      // in the outbox on the disk; false: held in memory only
    QString DiskError;     // why the outbox did not take it
    QString Problem;       // why the last write did not go through; empty: none failed yet
    bool Refused = false;  // the database refused it, rather than being away
};

class TVerificationWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 10000;

    TVerificationWriter(TDatabaseWorker *worker, const QString &outboxFolder = TVerificationOutbox::DefaultFolder(),
                        QObject *parent = nullptr);
    ~TVerificationWriter() override;

    struct Recorded {
        bool Kept = false;  // on the disk; false: held in memory only
        QString Error;
    };
    Recorded Record(const VerificationRun &run);
    // How far this check has come (one recorded by this writer).
    CheckProgress Progress(const QString &kennung) const;
    // What the screen says about a check: never "gesichert" for one only in memory.
    static QString Notice(const CheckProgress &progress);
    // Has the worker write what waits, now (the server has just answered).
    void WriteNow();
    // Checks not yet in the database.
    int PendingCount() const;
    // Of them, those the disk did not take.
    int HeldCount() const { return int(m_held.size()); }
    // What the main screen's status line says about the checks (German; empty while all is
    // well): checks held in memory.
    QStringList StatusLines() const;
    const QString &OutboxFolder() const { return m_outbox.Folder(); }
    // Uses another outbox from now on; only while no write is on its way.
    void SetOutboxFolderForTesting(const QString &folder);

signals:
    // A check was recorded or written: what waits may have changed.
    void changed();
    // This check is in the database.
    void written(const QString &kennung);
    // A write did not go through; the checks wait.
    void waiting(const QString &reason);
    // A check held in memory is in the outbox now.
    void kept(const QString &kennung);

private:
    void post();
    void outboxHeld();
    void finished(const QStringList &written, const QString &error, bool refused);

    TDatabaseWorker *m_worker;
    TVerificationOutbox m_outbox;
    std::vector<VerificationRun> m_held;   // the outbox could not take them
    QHash<QString, QString> m_diskErrors;  // of the held ones: why the outbox refused them
    QSet<QString> m_written;               // recorded by this writer and in the database
    QString m_problem;                     // of the last write that failed; empty after one went through
    bool m_refused = false;
    bool m_inFlight = false;
    bool m_again = false;
    QTimer *m_retry;
};
