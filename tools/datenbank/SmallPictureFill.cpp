/*
 * Finds the people whose photo has no small picture of the current size made from the current
 * photo bytes, makes those pictures in parallel and writes them, chunk by chunk in ascending id
 * order. countPending and nextChunk share the kPending condition, so the count and the chunks see
 * the same people. Run drives the loop: it makes one chunk's pictures while it reads the next
 * chunk. It also counts what was made, what was unreadable and what is still left, for Summary.
 */
#include "tools/datenbank/SmallPictureFill.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QtConcurrent/QtConcurrentMap>

namespace {

// The people whose photo has no small picture of its version: none at all, or one of an
// older photo.
const QString kPending = QStringLiteral(
    "FROM MITARBEITER M LEFT JOIN MITARBEITER_VORSCHAUBILD V ON V.MITARBEITER_ID = M.MITARBEITER_ID AND V.BREITE = :Breite "
    "AND V.HOEHE = :Hoehe WHERE M.FOTO_MD5 IS NOT NULL AND (V.FOTO_MD5 IS NULL OR V.FOTO_MD5 <> M.FOTO_MD5)");

// The join matches only small pictures of the current size, so after SmallPicture::Size changes
// every photo counts as pending again.
void bindSize(TMyQuery &q)
{
    q.ParamByName(QStringLiteral("Breite")).SetAsString(QString::number(SmallPicture::Size().width()));
    q.ParamByName(QStringLiteral("Hoehe")).SetAsString(QString::number(SmallPicture::Size().height()));
}

struct Photo {
    int Id = 0;
    QByteArray Bytes;
};

struct Made {
    int Id = 0;
    QString Version;  // of the bytes the picture was made from
    QByteArray Picture;
};

int countPending(TMyConnection &connection)
{
    TMyQuery q(&connection);
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) ") + kPending);
    bindSize(q);
    q.Open();
    return q.Fields(0).AsInteger();
}

// The next chunk's people after the id, with their photos.
QList<Photo> nextChunk(TMyConnection &connection, int afterId)
{
    // Ids and photos are read in two queries. The first applies kPending with LIMIT ChunkPeople
    // after the cursor. The second fetches only those rows' photo bytes, through one bound marker
    // per id (:Id0, :Id1, ...).
    TMyQuery ids(&connection);
    ids.SQL.SetText(
        QStringLiteral("SELECT M.MITARBEITER_ID ") + kPending
        + QStringLiteral(" AND M.MITARBEITER_ID > :Nach ORDER BY M.MITARBEITER_ID LIMIT %1").arg(SmallPictureFill::ChunkPeople));
    bindSize(ids);
    ids.ParamByName(QStringLiteral("Nach")).SetAsString(QString::number(afterId));
    ids.Open();
    QStringList markers;
    QList<int> wanted;
    for (ids.First(); !ids.Eof(); ids.Next()) {
        markers << QStringLiteral(":Id%1").arg(wanted.size());
        wanted << ids.Fields(0).AsInteger();
    }
    if (wanted.isEmpty())
        return {};
    TMyQuery photos(&connection);
    photos.SQL.SetText(QStringLiteral("SELECT MITARBEITER_ID, FOTO FROM MITARBEITER WHERE FOTO IS NOT NULL AND MITARBEITER_ID IN (%1) "
                                      "ORDER BY MITARBEITER_ID")
                           .arg(markers.join(QStringLiteral(", "))));
    for (int i = 0; i < wanted.size(); ++i)
        photos.ParamByName(QStringLiteral("Id%1").arg(i)).SetAsString(QString::number(wanted.at(i)));
    photos.Open();
    // An entry with empty bytes, added below, is how Run recognises a removed photo: it neither
    // writes nor counts it.
    QList<Photo> chunk;
    for (photos.First(); !photos.Eof(); photos.Next())
        chunk << Photo{photos.Fields(0).AsInteger(), photos.Fields(1).AsBytes()};
    // A photo removed meanwhile leaves a gap; the chunk still ends at its last id.
    if (chunk.isEmpty() || chunk.last().Id != wanted.last())
        chunk << Photo{wanted.last(), QByteArray()};
    return chunk;
}

QString number(int n)
{
    // German digit grouping, e.g. 12345 becomes "12.345".
    return QLocale(QLocale::German).toString(n);
}

QString seconds(qint64 ms)
{
    // Whole seconds, e.g. 2400 ms becomes "2 s".
    return QStringLiteral("%1 s").arg(QLocale(QLocale::German).toString(double(ms) / 1000.0, 'f', 0));
}

}  // namespace

SmallPictureFill::SmallPictureFill(TMyConnection &connection) : m_connection(connection) {}

QStringList SmallPictureFill::Statements()
{
    // These statements name MITARBEITER_VORSCHAUBILD with INSERT and UPDATE, so NeedsOf asks the
    // rights check for exactly those two rights on that table.
    return {QStringLiteral("INSERT INTO MITARBEITER_VORSCHAUBILD (MITARBEITER_ID) VALUES (0)"),
            QStringLiteral("UPDATE MITARBEITER_VORSCHAUBILD SET BILD = ''")};
}

QString SmallPictureFill::Summary(const Result &result)
{
    QString text = QStringLiteral("Vorschaubilder: %1 gemacht in %2.").arg(number(result.Made), seconds(result.Ms));
    if (result.Unreadable > 0)
        text += QStringLiteral(" %1 Fotos sind nicht lesbar; die Stationen melden sie wie bisher.").arg(number(result.Unreadable));
    // Left includes the unreadable photos, which stay pending on every run, so only the rest
    // changed or arrived during the run: Left 5 and Unreadable 3 report 2.
    if (result.Left > result.Unreadable)
        text += QStringLiteral(
                    " %1 Fotos haben sich während des Laufs geändert oder sind dazugekommen: ein neuer Aufruf macht ihre "
                    "Vorschaubilder, bis dahin zeigen die Stationen das Foto selbst.")
                    .arg(number(result.Left - result.Unreadable));
    return text;
}

SmallPictureFill::Result SmallPictureFill::Run(const Report &progress)
{
    Result result;
    QElapsedTimer clock;
    clock.start();
    result.Pending = countPending(m_connection);
    progress(QStringLiteral("Vorschaubilder: %1 Fotos ohne Vorschaubild ihrer Version.").arg(number(result.Pending)));
    if (result.Pending == 0)
        return result;

    // Runs on worker threads and uses only its argument. Empty bytes give an empty version (the
    // photo vanished). A version with an empty picture is what Run counts as unreadable.
    std::function<Made(const Photo &)> make = [](const Photo &photo) {
        if (photo.Bytes.isEmpty())
            return Made{photo.Id, QString(), QByteArray()};
        return Made{photo.Id, SmallPicture::VersionOf(photo.Bytes), SmallPicture::Make(photo.Bytes)};
    };
    int done = 0;
    qint64 reported = 0;
    // The cursor starts at id 0 and moves to each chunk's last id, so each pending person is
    // visited once per run, even those who stay pending, such as unreadable ones.
    QList<Photo> chunk = nextChunk(m_connection, 0);
    while (!chunk.isEmpty()) {
        // The next chunk is read while this one is made on the other cores.
        QFuture<Made> making = QtConcurrent::mapped(chunk, make);
        QList<Photo> next;
        try {
            next = nextChunk(m_connection, chunk.last().Id);
        } catch (...) {
            // The mapped work is waited for before the exception leaves, so no worker is still
            // busy with this chunk when Run is left.
            making.waitForFinished();
            throw;
        }
        // Blocks until every picture of the chunk is made.
        const QList<Made> made = making.results();
        if (BeforeWriteForTesting)
            BeforeWriteForTesting(done);
        {
            // One transaction per chunk keeps each write short; chunks committed earlier stay when
            // a later one fails.
            TTransaction transaction(m_connection);
            for (const Made &picture : made) {
                if (picture.Version.isEmpty())
                    continue;  // removed meanwhile
                if (picture.Picture.isEmpty()) {
                    ++result.Unreadable;
                    continue;
                }
                SmallPictureQueries::Write(m_connection, picture.Id, picture.Version, picture.Picture);
                ++result.Made;
            }
            transaction.Commit();
        }
        // done counts every entry with a version, unreadable ones included, so it tracks the
        // people visited, not only those written.
        for (const Made &picture : made)
            done += picture.Version.isEmpty() ? 0 : 1;
        if (clock.elapsed() - reported >= ProgressEveryMs) {
            reported = clock.elapsed();
            // done can pass Pending when photos are added behind the cursor during the run; taking
            // the larger value keeps the percentage at 100 or below.
            const int total = std::max(result.Pending, done);
            // Extrapolates the pace so far: 10000 ms for 200 done of 1000 gives 10000 * 800 / 200
            // = 40000 ms, shown as "40 s", at 20 %.
            const qint64 left = done > 0 ? clock.elapsed() * (total - done) / done : 0;
            progress(QStringLiteral("Vorschaubilder: %1 von %2 (%3 %), %4, noch etwa %5")
                         .arg(number(done), number(total))
                         .arg(100 * done / std::max(1, total))
                         .arg(seconds(clock.elapsed()), seconds(left)));
        }
        chunk = next;
    }
    // Still without: unreadable, changed while the run went over it, or added behind it.
    result.Left = countPending(m_connection);
    result.Ms = clock.elapsed();
    return result;
}
