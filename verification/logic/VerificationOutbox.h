#pragma once
// The station's own copy of each finished check of the tester until the database has it:
// one file per check (written beside and renamed, on the disk before the screen says
// "gespeichert"), removed once its rows are committed. So a check made while the server
// is away, or lost with a crash before the write, is written when the station next can.
// A file that cannot be read is renamed (".unlesbar") for an administrator and named in the log.
// A write that fails half-way (a full disk) leaves nothing behind: the file is written beside
// and renamed only when whole.

#include "verification/logic/TesterVerification.h"

#include <QDateTime>
#include <QString>

#include <vector>

class TVerificationOutbox {
public:
    // "Pruefgeraet-Pruefungen" beside the journal of the verdicts.
    static QString DefaultFolder();

    explicit TVerificationOutbox(QString folder = DefaultFolder());

    const QString &Folder() const { return m_folder; }

    // Keeps the check; throws EInOutError when the disk does not take it.
    void Put(const VerificationRun &run) const;
    // The checks that wait, oldest first.
    std::vector<VerificationRun> Pending() const;
    int Count() const;
    // How many wait and when the oldest was made (the station's clock), from the names of
    // the files alone: cheap enough for every look of the heartbeat.
    struct Waiting {
        int Count = 0;
        QDateTime Oldest;
    };
    Waiting Look() const;
    // The check is in the database.
    void Remove(const QString &kennung) const;
    // Removes what a write that never finished left behind (the station killed while it
    // wrote a file: the file beside, never renamed into place). Not damage: that check was
    // never called kept. Only while nothing writes into the outbox (at the start).
    int RemoveRemains() const;

private:
    QString fileOf(const VerificationRun &run) const;
    QString m_folder;
};
