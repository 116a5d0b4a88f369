#include "auswertung/meldungen/ReportState.h"

#include "platform/DurableFile.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QStringList>

namespace {

const QString kMorning = QStringLiteral("Morgenzusammenfassung");
const QString kWeek = QStringLiteral("Wochenbericht");

}  // namespace

ReportState ReportState::Read(const QString &path)
{
    ReportState state;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return state;
    for (const QString &line : QString::fromUtf8(file.read(4096)).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        const QDate day = QDate::fromString(line.section(QLatin1Char('='), 1).trimmed(), Qt::ISODate);
        if (key == kMorning)
            state.morningSent = day;
        else if (key == kWeek)
            state.weekSent = day;
    }
    return state;
}

QString ReportState::Write(const QString &path) const
{
    if (path.isEmpty())
        return QStringLiteral("Keine Zustandsdatei eingestellt (Zustandsdatei in [Meldungen]).");
    QString text;
    if (morningSent.isValid())
        text += kMorning + QLatin1Char('=') + morningSent.toString(Qt::ISODate) + QLatin1Char('\n');
    if (weekSent.isValid())
        text += kWeek + QLatin1Char('=') + weekSent.toString(Qt::ISODate) + QLatin1Char('\n');
    try {
        DurableFile::Replace(path, text.toUtf8());
    } catch (const Exception &e) {
        return QStringLiteral("Zustandsdatei %1 nicht geschrieben: %2").arg(path, DescribeException(e));
    }
    return QString();
}
