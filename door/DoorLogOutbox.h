#pragma once
// The station's own copy of each door opening until the database has it: one small file per
// opening (written beside and renamed, on the disk before the door is reported open),
// removed once its row is committed. So an opening while the server is away, or lost with a
// crash before the write, is written when the station next can. A file that cannot be read
// is renamed (".unlesbar") for an administrator and named in the log.

#include "door/DoorOpening.h"

#include <QString>

#include <vector>

class TDoorLogOutbox {
public:
    explicit TDoorLogOutbox(QString folder);

    const QString &Folder() const { return m_folder; }

    // Keeps the opening; throws EInOutError when the disk does not take it.
    void Put(const DoorOpening &opening) const;
    // The openings that wait, oldest first.
    std::vector<DoorOpening> Pending() const;
    int Count() const;
    // The opening is in the database.
    void Remove(const QString &kennung) const;
    // Removes files a write never finished (the station killed while writing one); only at
    // the start, while nothing writes into the outbox.
    void RemoveRemains() const;

private:
    QString fileOf(const DoorOpening &opening) const;
    QString m_folder;
};
