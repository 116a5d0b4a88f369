#pragma once
// What the alert mails remember across restarts of the service: the open incidents (the
// AlertBook's memory), the last line of the stations' history already looked at, and the
// alert mails the mail server has not taken yet. It lives in a file beside the reports'
// state file (ReportState), for the same reason: the service may only read the database.
// A second service on the same database keeps a file of its own and mails on its own.
//
// The file is replaced whole after every look that changed something and after every mail
// that went out, so a restart finds it as it was at most one mail ago: the worst a crash
// does is send that one mail again. A file that cannot be read is set aside (".unlesbar")
// and the service starts as if it had none: open incidents are mailed once more, none lost.

#include "auswertung/meldungen/MailMessage.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

struct AlertState {
    QJsonObject book;            // AlertBook::Memory
    qint64 lastLine = -1;        // -1: none looked at yet (the history before the start is not news)
    QList<MailMessage> waiting;  // alert mails not yet taken by the mail server, oldest first

    // "Meldungen.zustand" -> "Meldungen.offen", in the same folder; empty for none.
    static QString PathBeside(const QString &reportStateFile);

    // A missing file is an empty state. One that cannot be read or understood is an empty
    // state too: it is renamed out of the way where it can be, and problem says so (German).
    static AlertState Load(const QString &path, QString *problem);
    // The content of the file; the same state gives the same bytes.
    QByteArray Bytes() const;
    // Empty when written; else the German reason.
    static QString Write(const QString &path, const QByteArray &bytes);

    // The parse of Bytes(); false with the reason when they are not a state.
    static bool FromBytes(const QByteArray &bytes, AlertState *state, QString *reason);
};
