#pragma once
// The station's own record of verdicts on their way to the database. Every verdict is
// written here first (on the disk before the screen shows it) and marked done once its
// row is committed, so none is lost while the server is away, hangs or refuses. The file
// only ever grows (one line per event) until every entry is done; then it is emptied.
// A line carries its own check sum: a line torn by a power loss, or damaged otherwise,
// is passed over and does not stop the lines around it.
//
// Lines (JSON, a tab, the check sum):
//   {"Eintrag":7, "Kennung":"<uuid>", "ZEITSTEMPEL":..., the row's columns ...}
//                                          a verdict waiting to be written
//   {"Erledigt":7}                         its row is in the database (or it was set aside)
// Entries of older station versions carry no "Kennung", and their files may hold
// {"Abgelehnt":7,...} lines, which are read and no longer matter.
//
// Entries that the server refuses for good, and damaged lines, are moved to a second file
// beside the journal (SetAsidePath), where they wait for an administrator, who can list
// them and put them back into the journal once the cause is mended (schwellwacht-journal).
//
// All state lives in the files, so any number of journal objects on the same path agree,
// also after a restart of the station. Every operation holds a lock (threads of this
// process and other processes, such as the administrator's tool), so writing a line,
// putting entries back and emptying the journal never cross.

#include "measurement/logic/MeasurementVerdict.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

class TMeasurementJournal {
public:
    struct Entry {
        int Id = 0;
        StampedVerdict Stamped;
    };

    struct Contents {
        std::vector<Entry> Pending;    // in the order they were recorded
        QList<QByteArray> Unreadable;  // torn or damaged lines
        int LastId = 0;
    };

    // One line of the set-aside file.
    struct SetAsideEntry {
        int Number = 0;  // position in the file, from 1
        bool Readable = false;
        Entry Kept;          // when readable
        QString Reason;      // why it was set aside
        QString SetAsideAt;  // when, as written
        QByteArray Line;     // the line as it stands (damaged lines are shown as they are)
    };

    // Messungen-Journal.txt in the station's local data folder.
    static QString DefaultPath();

    explicit TMeasurementJournal(QString path = DefaultPath());

    const QString &Path() const { return m_path; }
    // Messungen-Journal-ausgesondert.txt beside the journal.
    QString SetAsidePath() const;

    // True when the file is missing or empty; one look at the file's size, nothing read.
    bool IsEmpty() const;
    // Throws EInOutError when the file exists but cannot be read.
    Contents Read() const;

    // The writing operations return once the line is on the disk; they throw EInOutError.
    // Append returns the new entry's id.
    int Append(const StampedVerdict &stamped);
    void MarkDone(int id);
    // Copies the entry with the reason into the set-aside file, then marks it done.
    void SetAside(const Entry &entry, const QString &reason);
    // Empties the journal when no entry is pending; damaged lines go to the set-aside
    // file first. True when the journal is empty afterwards.
    bool CompactIfDone();

    // The set-aside file, line by line.
    std::vector<SetAsideEntry> ReadSetAside() const;
    // Lines in the set-aside file (a quick count for the status line).
    int SetAsideCount() const;
    // Puts these set-aside entries (by Number) back into the journal as new entries that
    // keep their verdict's identity, and removes them from the set-aside file. Damaged
    // lines cannot go back and stay. Returns how many went back.
    int PutBack(const QList<int> &numbers);

private:
    Contents readUnlocked() const;
    std::vector<SetAsideEntry> readSetAsideUnlocked() const;
    int appendUnlocked(const StampedVerdict &stamped, int lastId);
    QString m_path;
};
