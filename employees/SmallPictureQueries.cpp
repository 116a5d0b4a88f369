#include "employees/SmallPictureQueries.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "employees/SmallPicture.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QStringList>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kUnknownTable = 1146;
// A database without the table is asked again after this long (it may be upgraded while
// the station runs).
constexpr qint64 kAskAgainMs = 10 * 60 * 1000;

// When a database last turned out to have no small pictures; 0: never.
std::atomic<qint64> g_noTableSinceMs{0};

}  // namespace

namespace SmallPictureQueries {

QList<FetchedSmallPicture> Fetch(TMyConnection &connection, const QList<int> &ids)
{
    if (ids.isEmpty())
        return {};
    const qint64 noTableSince = g_noTableSinceMs;
    if (noTableSince != 0 && Clock::MonotonicMs() - noTableSince < kAskAgainMs)
        return {};
    QStringList markers;
    for (int i = 0; i < ids.size(); ++i)
        markers << QStringLiteral(":Id%1").arg(i);
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT MITARBEITER_ID, FOTO_MD5, BILD FROM MITARBEITER_VORSCHAUBILD WHERE BREITE = :Breite AND "
                                 "HOEHE = :Hoehe AND MITARBEITER_ID IN (%1)")
                      .arg(markers.join(QStringLiteral(", "))));
    q.ParamByName(QStringLiteral("Breite")).SetAsString(QString::number(SmallPicture::Size().width()));
    q.ParamByName(QStringLiteral("Hoehe")).SetAsString(QString::number(SmallPicture::Size().height()));
    for (int i = 0; i < ids.size(); ++i)
        q.ParamByName(QStringLiteral("Id%1").arg(i)).SetAsString(QString::number(ids.at(i)));
    try {
        q.Open();
    } catch (const EMyError &e) {
        if (e.ErrorCode() != kUnknownTable || !e.Message().contains(QLatin1String("MITARBEITER_VORSCHAUBILD")))
            throw;
        g_noTableSinceMs = std::max<qint64>(1, Clock::MonotonicMs());
        return {};
    }
    g_noTableSinceMs = 0;
    QList<FetchedSmallPicture> pictures;
    for (q.First(); !q.Eof(); q.Next())
        pictures << FetchedSmallPicture{q.Fields(0).AsInteger(), q.Fields(1).AsString(), q.Fields(2).AsBytes()};
    return pictures;
}

void Write(TMyConnection &connection, int id, const QString &version, const QByteArray &picture)
{
    TMyQuery q(&connection);
    // Taken from the employee's row only while it still holds the photo of this version:
    // a photo changed meanwhile keeps whatever its own writer made for it.
    q.SQL.SetText(QStringLiteral(
        "INSERT INTO MITARBEITER_VORSCHAUBILD (MITARBEITER_ID, BREITE, HOEHE, FOTO_MD5, BILD) "
        "SELECT MITARBEITER_ID, :Breite, :Hoehe, FOTO_MD5, :Bild FROM MITARBEITER WHERE MITARBEITER_ID = :Id AND FOTO_MD5 = :Version "
        "ON DUPLICATE KEY UPDATE FOTO_MD5 = VALUES(FOTO_MD5), BILD = VALUES(BILD)"));
    q.ParamByName(QStringLiteral("Breite")).SetAsString(QString::number(SmallPicture::Size().width()));
    q.ParamByName(QStringLiteral("Hoehe")).SetAsString(QString::number(SmallPicture::Size().height()));
    q.ParamByName(QStringLiteral("Bild")).SetAsBytes(picture);
    q.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(id));
    q.ParamByName(QStringLiteral("Version")).SetAsString(version);
    q.ExecSQL();
}

}  // namespace SmallPictureQueries
