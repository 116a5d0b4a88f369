#pragma once
// What the scheduled mails remember across restarts of the service: the day of the last
// morning summary and the week of the last weekly report, in a small file of the service's
// own (Zustandsdatei in [Meldungen]; the package's unit gives it a state folder). A file and
// not the database: the service reads the station's database with a read-only account,
// and a right to write there only for this would widen what a stolen password of that
// account could do. The file is replaced whole (written, flushed, renamed), so a power cut
// leaves the old or the new content.

#include <QDate>
#include <QDateTime>
#include <QString>

struct ReportState {
    QDate morningSent;    // day of the last morning summary sent
    QDate weekSent;       // Monday of the week of the last weekly report sent
    QDateTime shiftSent;  // start of the last shift whose summary was sent (as the clock showed it)

    // A missing file is an empty state (nothing sent yet). One that cannot be read or
    // understood is an empty state too: it is renamed out of the way (".unlesbar") where it
    // can be, and problem says so (German), for the log — what was sent may go out again.
    static ReportState Read(const QString &path, QString *problem = nullptr);
    // Empty when written; else the German reason.
    QString Write(const QString &path) const;
};
