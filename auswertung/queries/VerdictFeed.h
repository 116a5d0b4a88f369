#pragma once
// The verdicts in the order of their numbers (MESSUNG_ID), for systems that follow them:
// the rows after a number, by the primary key, so the thousandth call costs what the first
// did. Which of them may be handed on yet is VerdictWatermark's business.

#include <QDateTime>
#include <QList>
#include <QString>

class TMyConnection;

struct FeedRow {
    qint64 id = 0;
    QDateTime zeit;  // the station's clock
    int mitarbeiterId = 0;
    QString personalnummer;  // empty for a guest without one (or a person no longer there)
    QString name;            // as stored with the verdict (a guest's typed name)
    QString abteilung;       // the person's department now
    QString schuhL;
    QString schuhR;
    QString armband;
    QString fehlercode;
    bool passed = false;
};

namespace VerdictFeed {

// At most limit rows with a number above afterId, in ascending order.
QList<FeedRow> After(TMyConnection &connection, qint64 afterId, int limit, const QString &table = QStringLiteral("ESD_MESSWERTE_SCHUHE"));
// The highest number the database shows now; 0 when there is none.
qint64 NewestId(TMyConnection &connection, const QString &table = QStringLiteral("ESD_MESSWERTE_SCHUHE"));

}  // namespace VerdictFeed
