#pragma once
// The station's own record of verdicts on their way to the database. Every verdict is
// written here first (on the disk before the screen shows it) and marked done once its
// row is committed, so none is lost while the server is away, hangs or refuses. The file
// only ever grows (one line per event) until every entry is done; then it is emptied.
// A line carries its own check sum: a damaged line is passed over and does not stop the
// lines around it. A write that fails half-way (a full disk) is cut back; what stays of one
// that never finished (killed, power lost) is the file's last line without its line
// break, recognised as such, never counted as damage, and cut off by the next write.
//
// Every entry is named by its verdict's identity (a UUID, "Kennung") in every line that
// concerns it — written, done, set aside, put back — never by a number: numbers start
// again once the file is emptied, and a writer that was given up while it waited for the
// server must never mark a newer verdict done in its place.
//
// Lines (JSON, a tab, the check sum):
//   {"Kennung":"<uuid>", "ZEITSTEMPEL":..., the row's columns ...}   a verdict waiting
//   {"Erledigt":"<uuid>"}     its row is in the database (or it was set aside)
//   {"Unbekannt":"<uuid>"}    a write whose answer never came: the row may be in the
//                             database or not; the entry waits until its identity is found
// A line refers to the entries before it: an entry put back after its done mark waits
// again. Entries of older station versions carry a number ("Eintrag") and maybe no
// "Kennung", and are marked done by that number ({"Erledigt":7}); they are still read.
//
// Entries that the server refuses for good, and damaged lines, are moved to a second file
// beside the journal (SetAsidePath), where they wait for an administrator, who can list
// them and put them back into the journal once the cause is mended (schwellwacht-journal).
//
// All state lives in the files, so any number of journal objects on the same path agree,
// also after a restart of the station. Every operation holds a lock (threads of this
// process, and other processes such as the administrator's tool, through an advisory
// lock that ends with its holder), so writing a line, putting entries back and emptying
// the journal never cross. The writing operations of a job that can be given up take its
// cancellation: they check it under the lock and do nothing once it is cancelled.

#include "measurement/logic/MeasurementVerdict.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class TMeasurementJournal {
public:
    struct Entry {
        // The verdict's identity; for an entry of an older version without one, a name
        // made of its number ("Eintrag 7"), which no new entry can take.
        QString Key;
        StampedVerdict Stamped;
    };

    struct Contents {
        std::vector<Entry> Pending;    // in the order they were recorded
        QList<QByteArray> Unreadable;  // damaged lines
        // The start of a last line whose write never finished (no line break, no whole
        // line): the remains of a failed write, not damage; the next write cuts it off.
        QByteArray Torn;
        QSet<QString> Unknown;  // pending entries whose last write went unanswered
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

    // What waits for an administrator beside the journal.
    struct SetAsideCounts {
        int Refused = 0;  // verdicts the database refused for good
        int Damaged = 0;  // journal lines that could not be read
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
    // Append gives a verdict without an identity a new one and returns the entry's key.
    QString Append(const StampedVerdict &stamped);
    // False (and nothing written) when the job was cancelled.
    bool MarkDone(const QString &key, const TCancellation &job = TCancellation::Never());
    bool MarkUnknown(const QStringList &keys, const TCancellation &job = TCancellation::Never());
    // Copies the entry with the reason into the set-aside file, then marks it done.
    bool SetAside(const Entry &entry, const QString &reason, const TCancellation &job = TCancellation::Never());
    // Puts a verdict that never was in the journal into the set-aside file.
    bool KeepAside(const StampedVerdict &stamped, const QString &reason, const TCancellation &job = TCancellation::Never());
    // Empties the journal when no entry is pending; damaged lines go to the set-aside
    // file first. True when the journal is empty afterwards.
    bool CompactIfDone(const TCancellation &job = TCancellation::Never());

    // The set-aside file, line by line.
    std::vector<SetAsideEntry> ReadSetAside() const;
    SetAsideCounts CountSetAside() const;
    // Puts the set-aside entries with these keys back into the journal as new entries
    // that keep their verdict's identity (one that never had one gets a new one), and
    // removes them from the set-aside file. An entry already waiting in the journal is not
    // put in twice; damaged lines cannot go back and stay. Returns how many went back.
    int PutBack(const QStringList &keys);

private:
    Contents readUnlocked() const;
    void writeAside(const Entry &entry, const QString &reason);
    std::vector<SetAsideEntry> readSetAsideUnlocked() const;
    QString m_path;
};
