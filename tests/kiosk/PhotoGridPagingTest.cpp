// Paging through the grid whose photos the cache keeps compressed (a large site, seen
// before): the slots show each person's own picture, decoded on the worker pool, never
// on the screen's thread, and never a picture that arrives for a page no longer shown.
// No server: every photo is in the cache at its version and size, so nothing is fetched.

#include "kiosk/PhotoGrid.h"

#include "db/DatabaseWorker.h"
#include "employees/PhotoCache.h"
#include "employees/Roster.h"
#include "employees/SlotPicture.h"
#include "kiosk/logic/GridLoader.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/DesignScaler.h"
#include "platform/widgets/PictureBox.h"

#include <QHash>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kDepartment = QStringLiteral("Montage");
constexpr int kFirstId = 500;
constexpr int kPages = 8;
constexpr int kEmployees = kPages * TPhotoGrid::SlotCount - 5;  // the last page not full
const QSize kSlot(180, 225);                                    // the grid's slots unscaled

// A picture nobody else has: its own colour and its id written across.
QImage pictureOf(int id)
{
    QImage image(kSlot, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((id * 47) % 360, 200, 90 + id % 150));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(id));
    return image;
}

class PhotoGridPagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        placeholder = QImage(kSlot, QImage::Format_RGB32);
        placeholder.fill(Qt::gray);
        grid.SetPlaceholder(placeholder);
        loader.UseServices(&worker, &roster, &photos);
        grid.UseServices(&roster, &photos, nullptr);

        QList<EmployeeRow> rows;
        for (int id = kFirstId; id < kFirstId + kEmployees; ++id) {
            EmployeeRow row;
            row.Id = id;
            row.Nachname = QStringLiteral("N%1").arg(id);
            row.HasPhoto = true;
            row.PhotoVersion = QStringLiteral("v%1").arg(id);
            rows << row;
            // Kept as a page seen long ago leaves it: compressed, its decoded picture gone.
            const QByteArray compressed = SlotPicture::Encode(pictureOf(id));
            expected.insert(id, SlotPicture::Decode(compressed));
            photos.Put(id, row.PhotoVersion, kSlot, QImage(), QString(), 0, compressed);
        }
        roster.SetDepartment(kDepartment, rows);
    }

    TPictureBox *image(int n) { return FindControl<TPictureBox>(&grid, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    int firstIdOfPage() const { return kFirstId + grid.Pages().Page() * TPhotoGrid::SlotCount; }
    int slotsInUse() const { return std::min(TPhotoGrid::SlotCount, kEmployees - grid.Pages().Page() * TPhotoGrid::SlotCount); }
    bool settle() { return loader.WaitForPhotos(20000); }

    // Every slot of the page carries its own person and shows that person's picture, or
    // (waiting: while it is being decoded) the placeholder; never another person's.
    void expectOwnPictures(bool waiting)
    {
        for (int n = 1; n <= slotsInUse(); ++n) {
            const int id = firstIdOfPage() + n - 1;
            SCOPED_TRACE(QStringLiteral("page %1, slot %2").arg(grid.Pages().Page() + 1).arg(n).toStdString());
            ASSERT_EQ(image(n)->Tag, id);
            ASSERT_FALSE(image(n)->isHidden());
            const QImage &shown = image(n)->Picture();
            if (waiting && shown == placeholder)
                continue;
            ASSERT_TRUE(shown == expected.value(id)) << "another picture than employee " << id << "'s";
        }
    }

    TDesignScaler scaler{QSize(1920, 1093)};
    TDatabaseWorker worker;  // never asked: every photo is in the cache
    TGridLoader loader;
    TRoster roster;
    // Room for three pages decoded, the one shown and those beside it: the way back goes
    // past what the way forward left decoded.
    TPhotoCache photos{TPhotoCache::DefaultLimitBytes, (3 * TPhotoGrid::SlotCount + 1) * qint64(kSlot.width()) * kSlot.height() * 4};
    QImage placeholder;
    QHash<int, QImage> expected;  // each person's picture as decoding its compressed one gives it
    TPhotoGrid grid{scaler, loader, nullptr};
};

TEST_F(PhotoGridPagingTest, EverySlotShowsItsOwnPictureForwardAndBackWithinTheMemoryBound)
{
    grid.ShowDepartment(kDepartment);
    ASSERT_TRUE(settle());
    expectOwnPictures(false);
    while (grid.NextPage()) {
        ASSERT_TRUE(settle());
        expectOwnPictures(false);
    }
    ASSERT_EQ(grid.Pages().Page(), kPages - 1);
    while (grid.PreviousPage()) {
        // The page a press away was decoded ahead: shown at once, nothing left to wait for.
        expectOwnPictures(false);
        ASSERT_TRUE(settle());
        expectOwnPictures(false);
    }
    EXPECT_EQ(grid.Pages().Page(), 0);
    EXPECT_LE(photos.DecodedBytes(), photos.DecodedLimitBytes());
    EXPECT_EQ(photos.Size(), kEmployees);  // the compressed ones all stay
}

// Two presses before the screen's thread runs an event: the second page was asked ahead
// only a moment ago. The press itself decodes nothing (the pictures still wait, the
// slots show the placeholder); once the pool has decoded them, every slot shows its own.
TEST_F(PhotoGridPagingTest, APagePressedToBeforeItsPicturesAreDecodedWaitsWithThePlaceholderNotTheScreen)
{
    grid.ShowDepartment(kDepartment);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(grid.NextPage());
    ASSERT_TRUE(grid.NextPage());
    expectOwnPictures(true);
    for (int n = 1; n <= slotsInUse(); ++n) {
        const TPhotoCache::Entry *entry = photos.Peek(firstIdOfPage() + n - 1);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->AwaitsDecoding()) << "slot " << n << " was decoded on the screen's thread";
        EXPECT_TRUE(image(n)->Picture() == placeholder) << "slot " << n;
    }
    EXPECT_TRUE(loader.PhotosInFlight());
    ASSERT_TRUE(settle());
    expectOwnPictures(false);
}

// Pictures decoded for a page that is no longer shown arrive while another page is: they
// go into the cache, and not one of them into a slot of the page shown.
TEST_F(PhotoGridPagingTest, PicturesArrivingForAPageNoLongerShownStayOutOfItsSlots)
{
    grid.ShowDepartment(kDepartment);
    ASSERT_TRUE(settle());
    expectOwnPictures(false);
    // To page 3 and straight back to page 1, before anything decoded has come back.
    ASSERT_TRUE(grid.NextPage());
    ASSERT_TRUE(grid.NextPage());
    ASSERT_TRUE(grid.PreviousPage());
    ASSERT_TRUE(grid.PreviousPage());
    ASSERT_EQ(grid.Pages().Page(), 0);
    expectOwnPictures(false);  // decoded before, still held
    ASSERT_TRUE(settle());
    expectOwnPictures(false);
    // The late ones are there, for a later visit.
    const TPhotoCache::Entry *late = photos.Peek(kFirstId + 2 * TPhotoGrid::SlotCount);
    ASSERT_NE(late, nullptr);
    EXPECT_FALSE(late->Image.isNull());
}

// A new version of a photo put while the old one is being decoded: the old decoded picture
// is not taken for it, and the slot shows the new one.
TEST_F(PhotoGridPagingTest, APhotoChangedWhileItsOldVersionIsDecodedShowsTheNewOne)
{
    grid.ShowDepartment(kDepartment);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(grid.NextPage());
    ASSERT_TRUE(grid.NextPage());  // page 3's pictures are being decoded
    const int id = firstIdOfPage();
    const QImage renewed = pictureOf(id + 1000);
    photos.Put(id, QStringLiteral("v2"), kSlot, renewed, QString(), 0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(photos.Peek(id)->Image == renewed);
    grid.RefreshFrames();
    EXPECT_TRUE(image(1)->Picture() == renewed);
}

}  // namespace
