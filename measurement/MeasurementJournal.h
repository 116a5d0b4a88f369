#pragma once
// The station's own record of verdicts that did not reach the database, so that none is
// lost while the server is away. The file only ever grows (one line per event, each
// written through to the disk before the call returns) until every entry is done; then
// it is emptied. A line carries its own check sum: a line torn by a power loss, or
// damaged otherwise, is passed over and does not stop the lines around it.
//
// Lines (JSON, a tab, the check sum):
//   {"Eintrag":7, "ZEITSTEMPEL":..., the row's columns ...}   a verdict waiting
//   {"Erledigt":7}                                            written to the database
//   {"Abgelehnt":7,"Grund":...}                               refused by a server that answered
// Entries that a server keeps refusing, and damaged lines, are moved to a second file
// beside the journal (SetAsidePath) where they stay for the administrator.
//
// All state lives in the file, so any number of journal objects on the same path agree,
// also after a restart of the station.

#include "measurement/MeasurementVerdict.h"

#include <QByteArray>
#include <QList>
#include <QMap>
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
        QMap<int, int> Refusals;       // per pending id: how often a live server refused it
        QList<QByteArray> Unreadable;  // torn or damaged lines
        int LastId = 0;
        bool EndsWithLineBreak = true;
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
    void MarkRefused(int id, const QString &reason);
    // Copies the entry with the reason into the set-aside file, then marks it done.
    void SetAside(const Entry &entry, const QString &reason);
    // Empties the journal when no entry is pending; damaged lines go to the set-aside
    // file first. True when the journal is empty afterwards.
    bool CompactIfDone();

private:
    QString m_path;
};
