#include "employees/PhotoCache.h"
#include "employees/SlotPicture.h"
#include "tests/employees/SlotPhotos.h"
#include "tests/support/Seed.h"

#include <gtest/gtest.h>

namespace {

// Mean difference per channel of two pictures of one size (JPEG keeps them close).
double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// Four slot-sized pictures of people 1 to 4, decoded and as the cache keeps them compressed.
struct FourPictures {
    explicit FourPictures(const QSize &slot)
    {
        for (int id = 1; id <= 4; ++id) {
            decoded << GrainyPicture(slot, id);
            compressed << SlotPicture::Encode(decoded.last());
        }
    }
    qint64 DecodedBytes() const { return decoded.first().sizeInBytes(); }

    QList<QImage> decoded;
    QList<QByteArray> compressed;
};

}  // namespace

TEST(PhotoCache, DecodesToSlotSizeAndFetchesOnlyAChangedVersion)
{
    const QSize slot(180, 225);
    QString error;
    const QImage decoded = TPhotoCache::Decode(MakeJpeg(800, 600), slot, &error);
    EXPECT_EQ(decoded.size(), slot);
    EXPECT_TRUE(TPhotoCache::Decode(QByteArray("kein Bild"), slot, &error).isNull());
    EXPECT_FALSE(error.isEmpty());

    TPhotoCache cache;
    EXPECT_TRUE(cache.NeedsFetch(7, QStringLiteral("v1"), slot, 0));
    cache.Put(7, QStringLiteral("v1"), slot, decoded, QString(), 0);
    struct Case {
        const char *what;
        QString version;
        QSize size;
        qint64 nowMs;
        bool fetch;
    };
    const qint64 later = TPhotoCache::RefetchWithoutVersionMs;
    for (const Case &c :
         {Case{"same version", QStringLiteral("v1"), slot, later * 10, false}, Case{"changed photo", QStringLiteral("v2"), slot, 0, true},
          Case{"other slot size", QStringLiteral("v1"), QSize(90, 112), 0, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cache.NeedsFetch(7, c.version, c.size, c.nowMs), c.fetch);
    }

    // Without versions from the server, a photo is fetched again after a few minutes.
    cache.Put(8, QString(), slot, decoded, QString(), 1000);
    EXPECT_FALSE(cache.NeedsFetch(8, QString(), slot, 1000 + later - 1));
    EXPECT_TRUE(cache.NeedsFetch(8, QString(), slot, 1000 + later));
}

// A site of a thousand people, each photo at the slot size of a 1920 x 1080 screen: all
// of them stay within the default bounds, and the first one, whose decoded picture has
// long gone, comes back as the same picture.
TEST(PhotoCache, AThousandPeopleFitInTheDefaultBounds)
{
    const QSize slot(178, 222);
    TPhotoCache cache;
    QImage first;
    for (int id = 1; id <= 1000; ++id) {
        const QImage picture = GrainyPicture(slot, id);
        if (id == 1)
            first = picture;
        cache.Put(id, QStringLiteral("v%1").arg(id), slot, picture, QString(), 0);
    }
    EXPECT_EQ(cache.Size(), 1000);
    EXPECT_LE(cache.Bytes(), cache.LimitBytes());
    EXPECT_LE(cache.DecodedBytes(), cache.DecodedLimitBytes());
    // Far fewer decoded than kept: the decoded bound did its work.
    EXPECT_LT(cache.DecodedBytes(), 1000 * first.sizeInBytes() / 4);

    const TPhotoCache::Entry *again = cache.Find(1);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Image.size(), slot);
    EXPECT_LT(meanDifference(again->Image, first), 4.0);
    EXPECT_LE(cache.DecodedBytes(), cache.DecodedLimitBytes());
}

// The decoded pictures go first, the one used longest ago; whole entries only when the
// compressed ones no longer fit. What was just put or found always stays.
TEST(PhotoCache, DropsDecodedPicturesFirstThenTheLongestUnusedEntries)
{
    const QSize slot(178, 222);
    const FourPictures four(slot);
    const QList<QImage> &pictures = four.decoded;
    const QList<QByteArray> &compressed = four.compressed;
    const qint64 decoded = four.DecodedBytes();
    qint64 allCompressed = 0;
    for (const QByteArray &c : compressed)
        allCompressed += c.size();
    // Three compressed and two decoded fit; the fourth compressed does not (the pictures'
    // compressed sizes differ by far less than half of one).
    TPhotoCache cache(allCompressed - compressed.last().size() + 2 * decoded + compressed.first().size() / 2, 2 * decoded);
    const auto put = [&](int id) { cache.Put(id, QStringLiteral("v"), slot, pictures.at(id - 1), QString(), 0, compressed.at(id - 1)); };

    put(1);
    put(2);
    put(3);
    EXPECT_EQ(cache.Size(), 3);
    EXPECT_EQ(cache.DecodedBytes(), 2 * decoded);  // 1's decoded picture went

    ASSERT_NE(cache.Find(1), nullptr);  // decoded again; now 2's decoded picture goes
    EXPECT_EQ(cache.DecodedBytes(), 2 * decoded);
    EXPECT_EQ(cache.Find(1)->Image.size(), slot);

    put(4);  // 3's decoded picture goes, then entry 2, the longest unused, as a whole
    EXPECT_EQ(cache.Size(), 3);
    EXPECT_TRUE(cache.NeedsFetch(2, QStringLiteral("v"), slot, 0));
    for (int id : {1, 3, 4})
        EXPECT_FALSE(cache.NeedsFetch(id, QStringLiteral("v"), slot, 0)) << id;
    EXPECT_LE(cache.Bytes(), cache.LimitBytes());

    cache.Forget(1);
    cache.Forget(3);
    cache.Forget(4);
    EXPECT_EQ(cache.Size(), 0);
    EXPECT_EQ(cache.Bytes(), 0);
    EXPECT_EQ(cache.DecodedBytes(), 0);
}

// A photo that could not be decoded is kept as such (its warning is given once) and
// counts for nothing.
TEST(PhotoCache, KeepsAPhotoThatCouldNotBeDecoded)
{
    TPhotoCache cache;
    cache.Put(5, QStringLiteral("v"), QSize(178, 222), QImage(), QStringLiteral("kaputt"), 0);
    EXPECT_FALSE(cache.NeedsFetch(5, QStringLiteral("v"), QSize(178, 222), 0));
    ASSERT_NE(cache.Find(5), nullptr);
    EXPECT_TRUE(cache.Find(5)->Image.isNull());
    EXPECT_EQ(cache.Find(5)->Error, QStringLiteral("kaputt"));
    EXPECT_EQ(cache.Bytes(), 0);
}

// Pictures decoded off the screen's thread come back to the cache: taken only for the
// compressed picture they were decoded from; one decoded ahead never pushes out a picture
// used after it, one a slot asked for always stays.
TEST(PhotoCache, TakesPicturesDecodedElsewhereOnlyForTheCompressedOneTheyCameFrom)
{
    const QSize slot(178, 222);
    const FourPictures four(slot);
    const QList<QByteArray> &compressed = four.compressed;
    const qint64 decoded = four.DecodedBytes();
    TPhotoCache cache(TPhotoCache::DefaultLimitBytes, 2 * decoded);
    for (int id = 1; id <= 4; ++id)
        cache.Put(id, QStringLiteral("v"), slot, QImage(), QString(), 0, compressed.at(id - 1));
    const auto decodedOf = [&](int id) { return SlotPicture::Decode(compressed.at(id - 1)); };

    // Looking an entry up decodes nothing.
    ASSERT_NE(cache.Lookup(1), nullptr);
    EXPECT_TRUE(cache.Lookup(1)->AwaitsDecoding());
    EXPECT_EQ(cache.DecodedBytes(), 0);

    struct Case {
        const char *what;
        int id;
        QByteArray from;
        bool taken;
    };
    for (const Case &c :
         {Case{"another compressed picture (a newer version came)", 1, compressed.at(1), false},
          Case{"nobody of that id", 9, compressed.at(0), false}, Case{"its own compressed picture", 1, compressed.at(0), true},
          Case{"decoded already", 1, compressed.at(0), false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cache.PutDecoded(c.id, c.from, SlotPicture::Decode(c.from), false), c.taken);
    }
    EXPECT_EQ(cache.DecodedBytes(), decoded);

    // The bound holds two decoded pictures: 2, used after 1, fits beside it.
    cache.Lookup(2);
    EXPECT_TRUE(cache.PutDecoded(2, compressed.at(1), decodedOf(2), true));
    // 3 ahead, used before 1 and 2 whose pictures are decoded: it goes itself.
    EXPECT_FALSE(cache.PutDecoded(3, compressed.at(2), decodedOf(3), true));
    EXPECT_TRUE(cache.Peek(3)->AwaitsDecoding());
    EXPECT_FALSE(cache.Peek(1)->AwaitsDecoding());
    // 4 ahead, used last: 1, the longest unused, makes room.
    cache.Lookup(4);
    EXPECT_TRUE(cache.PutDecoded(4, compressed.at(3), decodedOf(4), true));
    EXPECT_TRUE(cache.Peek(1)->AwaitsDecoding());
    EXPECT_EQ(cache.DecodedBytes(), 2 * decoded);
    // 3 asked for by a slot: it stays, though it is the longest unused.
    EXPECT_TRUE(cache.PutDecoded(3, compressed.at(2), decodedOf(3), false));
    EXPECT_FALSE(cache.Peek(3)->AwaitsDecoding());
    EXPECT_LE(cache.DecodedBytes(), cache.DecodedLimitBytes());
}
