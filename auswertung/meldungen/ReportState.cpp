/*
 * Reads and writes the small key=value file that remembers the scheduled mails: the morning
 * summary and weekly report lines carry an ISO day, the shift line an ISO date-time. Read accepts
 * a file only when every line parses and the bytes are valid UTF-8. Any other content is moved
 * aside and yields an empty state. Write builds lines from the valid fields only and hands the
 * whole text to DurableFile::Replace.
 */
#include "auswertung/meldungen/ReportState.h"

#include "platform/DurableFile.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QStringList>

namespace {

const QString kMorning = QStringLiteral("Morgenzusammenfassung");
const QString kWeek = QStringLiteral("Wochenbericht");
const QString kShift = QStringLiteral("Schichtzusammenfassung");
// Two short lines; a bigger file is not ours.
constexpr qint64 kMostBytes = 4096;

}  // namespace

ReportState ReportState::Read(const QString &path, QString *problem)
{
    if (problem)
        problem->clear();
    ReportState state;
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        return state;
    QString reason;
    // The size check comes before readAll, which bounds how much is read into memory.
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
    } else if (file.size() > kMostBytes) {
        reason = QStringLiteral("zu groß");
    } else {
        const QByteArray bytes = file.readAll();
        const QString text = QString::fromUtf8(bytes);
        // Every line one of ours with a real day; anything else is not what this service wrote.
        for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // section(0, 0) is the text before the first '=', and section(1) is everything after
            // it, so "a=b=c" gives key "a" and value "b=c".
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
            const QString value = line.section(QLatin1Char('='), 1).trimmed();
            const QDate day = QDate::fromString(value, Qt::ISODate);
            const QDateTime moment = QDateTime::fromString(value, Qt::ISODate);
            // The shift key is tried first, as a date-time. A shift line with an unparsable value
            // falls through to the next check, which rejects it because it is neither of the day
            // keys. A key that appears twice keeps its later line.
            if (line.contains(QLatin1Char('=')) && key == kShift && moment.isValid()) {
                state.shiftSent = moment;
                continue;
            }
            if (!line.contains(QLatin1Char('=')) || !day.isValid() || (key != kMorning && key != kWeek)) {
                reason = QStringLiteral("unbekannte Zeile „%1“").arg(line.left(60));
                break;
            }
            (key == kMorning ? state.morningSent : state.weekSent) = day;
        }
        // Invalid UTF-8 decodes with replacement characters and does not encode back to the same
        // bytes, so the file is rejected as "kein Text".
        if (reason.isEmpty() && text.toUtf8() != bytes)
            reason = QStringLiteral("kein Text");
        if (reason.isEmpty())
            return state;
    }
    // QFile::rename does not replace an existing target, so an older ".unlesbar" file is removed
    // first.
    file.close();
    const QString aside = path + QStringLiteral(".unlesbar");
    QFile::remove(aside);
    if (problem) {
        *problem = QFile::rename(path, aside)
                       ? QStringLiteral("%1 ist nicht lesbar (%2) und liegt jetzt als %3 daneben").arg(path, reason, aside)
                       : QStringLiteral("%1 ist nicht lesbar (%2)").arg(path, reason);
    } else {
        QFile::rename(path, aside);
    }
    // An empty state is returned whether or not the rename worked.
    return ReportState();
}

QString ReportState::Write(const QString &path) const
{
    if (path.isEmpty())
        return QStringLiteral("Keine Zustandsdatei eingestellt (Zustandsdatei in [Meldungen]).");
    QString text;
    // Invalid fields are left out, so an empty state writes an empty file.
    if (morningSent.isValid())
        text += kMorning + QLatin1Char('=') + morningSent.toString(Qt::ISODate) + QLatin1Char('\n');
    if (weekSent.isValid())
        text += kWeek + QLatin1Char('=') + weekSent.toString(Qt::ISODate) + QLatin1Char('\n');
    if (shiftSent.isValid())
        text += kShift + QLatin1Char('=') + shiftSent.toString(Qt::ISODate) + QLatin1Char('\n');
    try {
        // Replace reports failure by throwing, and the exception becomes the returned German
        // reason.
        DurableFile::Replace(path, text.toUtf8());
    } catch (const Exception &e) {
        return QStringLiteral("Zustandsdatei %1 nicht geschrieben: %2").arg(path, DescribeException(e));
    }
    return QString();
}
