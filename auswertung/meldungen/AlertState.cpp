/*
 * Reads and writes the alert service's state file. Bytes turns the state into indented JSON
 * holding a format number, the last history line as text, the book and the outbox. FromBytes
 * checks all of it into a temporary state and fills the caller's state only on success. Load puts
 * file checks around FromBytes and moves a file it cannot read out of the way. Write hands the
 * bytes to DurableFile::Replace and turns a failure into a reason. PathBeside derives the file's
 * name from the reports' state file.
 */
#include "auswertung/meldungen/AlertState.h"

#include "platform/DurableFile.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Written into every file; FromBytes rejects any other value as an unknown format, and Load then
// sets the file aside.
constexpr int kFormat = 1;
// Far beyond a full outbox of alert mails; a bigger file is not ours.
constexpr qint64 kMostBytes = 64 * 1024 * 1024;

QJsonObject mailObject(const MailMessage &m)
{
    return QJsonObject{{QStringLiteral("Kennung"), m.id},      {QStringLiteral("Datum"), m.date.toString(Qt::ISODateWithMs)},
                       {QStringLiteral("Von"), m.from},        {QStringLiteral("An"), QJsonArray::fromStringList(m.to)},
                       {QStringLiteral("Betreff"), m.subject}, {QStringLiteral("Text"), m.body}};
}

// Fills m even when it returns false; the caller then throws it away. Id, a valid date, at least
// one recipient and a subject are required; sender and body may be empty.
bool mailFrom(const QJsonValue &value, MailMessage *m)
{
    const QJsonObject o = value.toObject();
    m->id = o.value(QStringLiteral("Kennung")).toString();
    m->date = QDateTime::fromString(o.value(QStringLiteral("Datum")).toString(), Qt::ISODateWithMs);
    m->from = o.value(QStringLiteral("Von")).toString();
    // A recipient that is not a string is kept as an empty string.
    for (const QJsonValue &to : o.value(QStringLiteral("An")).toArray())
        m->to << to.toString();
    m->subject = o.value(QStringLiteral("Betreff")).toString();
    m->body = o.value(QStringLiteral("Text")).toString();
    return !m->id.isEmpty() && m->date.isValid() && !m->to.isEmpty() && !m->subject.isEmpty();
}

}  // namespace

QString AlertState::PathBeside(const QString &reportStateFile)
{
    if (reportStateFile.isEmpty())
        return QString();
    const QFileInfo info(reportStateFile);
    // completeBaseName drops only the last suffix: "a.b.zustand" becomes "a.b.offen".
    const QString beside = info.dir().filePath(info.completeBaseName() + QStringLiteral(".offen"));
    // A report file that already ends in ".offen" would give its own name back, so the suffix is
    // appended instead: "x.offen" becomes "x.offen.offen".
    return beside == reportStateFile ? reportStateFile + QStringLiteral(".offen") : beside;
}

QByteArray AlertState::Bytes() const
{
    QJsonArray mails;
    for (const MailMessage &m : waiting)
        mails.append(mailObject(m));
    const QJsonObject root{{QStringLiteral("Format"), kFormat},
                           {QStringLiteral("LetzteVerlaufszeile"), QString::number(lastLine)},
                           {QStringLiteral("Buch"), book},
                           {QStringLiteral("Postausgang"), mails}};
    // QJsonObject keeps its keys sorted, which is how the same state always gives the same bytes.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool AlertState::FromBytes(const QByteArray &bytes, AlertState *state, QString *reason)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *reason = QStringLiteral("kein gültiger Inhalt (%1 bei Zeichen %2)").arg(error.errorString()).arg(error.offset);
        return false;
    }
    const QJsonObject root = document.object();
    // A missing format reads as 0, which is never kFormat.
    if (root.value(QStringLiteral("Format")).toInt() != kFormat) {
        *reason = QStringLiteral("unbekanntes Format");
        return false;
    }
    bool numberOk = false;
    AlertState read;
    read.lastLine = root.value(QStringLiteral("LetzteVerlaufszeile")).toString().toLongLong(&numberOk);
    // lastLine must be -1 or more. An empty book object is rejected, while an empty outbox array
    // is accepted.
    if (!numberOk || read.lastLine < -1 || root.value(QStringLiteral("Buch")).toObject().isEmpty()
        || !root.value(QStringLiteral("Postausgang")).isArray()) {
        *reason = QStringLiteral("unvollständig");
        return false;
    }
    read.book = root.value(QStringLiteral("Buch")).toObject();
    for (const QJsonValue &value : root.value(QStringLiteral("Postausgang")).toArray()) {
        MailMessage m;
        // One incomplete mail rejects the whole file, not just that mail.
        if (!mailFrom(value, &m)) {
            *reason = QStringLiteral("eine wartende Mail ist unvollständig");
            return false;
        }
        read.waiting << m;
    }
    *state = read;
    return true;
}

AlertState AlertState::Load(const QString &path, QString *problem)
{
    // Cleared first, so an empty problem means no trouble, including when the file is missing.
    problem->clear();
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return AlertState();
    QString reason;
    AlertState state;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (file.size() > kMostBytes) {
        reason = QStringLiteral("zu groß");
    } else if (FromBytes(file.readAll(), &state, &reason)) {
        return state;
    }
    // The file is closed before it is renamed.
    file.close();
    const QString aside = path + QStringLiteral(".unlesbar");
    // An older set-aside file is removed first, because QFile::rename does not overwrite an
    // existing file.
    QFile::remove(aside);
    if (QFile::rename(path, aside))
        *problem = QStringLiteral("%1 ist nicht lesbar (%2) und liegt jetzt als %3 daneben").arg(path, reason, aside);
    else
        *problem = QStringLiteral("%1 ist nicht lesbar (%2)").arg(path, reason);
    // Every failure leaves an empty state; problem tells whether the file could be moved aside.
    return AlertState();
}

QString AlertState::Write(const QString &path, const QByteArray &bytes)
{
    // With no path configured, nothing is written and the reason names the setting.
    if (path.isEmpty())
        return QStringLiteral("Keine Zustandsdatei eingestellt (Zustandsdatei in [Meldungen]).");
    try {
        DurableFile::Replace(path, bytes);
    } catch (const Exception &e) {
        return QStringLiteral("%1 nicht geschrieben: %2").arg(path, DescribeException(e));
    }
    return QString();
}
