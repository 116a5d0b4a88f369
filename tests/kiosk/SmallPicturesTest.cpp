// The main screen with the server's small pictures (SmallPicture): a station without
// pictures of its own takes the small picture of the version the list names, and the
// photo whenever there is none of that version. Each small picture here is painted in a
// colour of its own, different from its photo, so that a slot tells which way its
// picture came.

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "employees/PhotoStore.h"
#include "employees/SlotPicture.h"
#include "employees/SmallPicture.h"
#include "kiosk/uFMain.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tests/support/EventWait.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString kSmd = QStringLiteral("SMD / AOI");

QByteArray jpegOf(const QColor &colour, const QSize &size, int quality = 85)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QByteArray photoOf(const QColor &colour)
{
    return jpegOf(colour, QSize(1200, 1600));
}

// A picture as a writer of the station keeps it, in a colour of its own.
QByteArray smallOf(const QColor &colour)
{
    QImage image(SmallPicture::Size(), QImage::Format_RGB32);
    image.fill(colour);
    return SlotPicture::Encode(image);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

class SmallPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("vorschau")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        globals.emplace();
        UseSettingsFor(FDM, *db, folder.path());
    }
    void TearDown() override { globals.reset(); }

    int employee(const QString &nachname, const QByteArray &foto)
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = kSmd;
        e.foto = foto;
        return SeedEmployee(*db, e);
    }
    QString versionOf(int id) const
    {
        return db->Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).toString();
    }
    // A small picture written straight into the table, labelled with any version.
    void keepSmall(int id, const QString &version, const QByteArray &picture) const
    {
        db->Exec(QStringLiteral("REPLACE INTO MITARBEITER_VORSCHAUBILD (MITARBEITER_ID, BREITE, HOEHE, FOTO_MD5, BILD) VALUES (?, ?, ?, "
                                "?, ?)"),
                 {id, SmallPicture::Size().width(), SmallPicture::Size().height(), version, picture});
    }

    static void settle() { ASSERT_TRUE(SettleStation(20000)); }
    static TPictureBox *image(int n) { return FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    // The colour in the middle of the slot that shows the employee; invalid when none does.
    static QColor shownFor(int id)
    {
        for (int n = 1; n <= TFMain::SlotCount; ++n) {
            TPictureBox *box = image(n);
            if (!box->isHidden() && box->Tag == id && !box->Picture().isNull())
                return box->Picture().pixelColor(box->Picture().rect().center());
        }
        return QColor();
    }
    void start()
    {
        FMain->FormShow();
        settle();
    }
    void reload()
    {
        FMain->Lade_MA_Abteilung(QString());
        settle();
    }
    // As after a reboot: memory gone, the photos kept on the disk stay.
    void restart()
    {
        DestroyGlobals();
        bEinstellungen_gelesen = false;
        CreateGlobals();
        UseSettingsFor(FDM, *db, folder.path());
        start();
    }

    static TestDatabase *db;
    QTemporaryDir folder;
    std::optional<StationGlobals> globals;
};
TestDatabase *SmallPictures::db = nullptr;

}  // namespace

// Of the photo's version: the station takes it and never fetches the photo.
TEST_F(SmallPictures, TheSmallPictureOfThePhotosVersionIsShown)
{
    const int id = employee(QStringLiteral("Adler"), photoOf(Qt::red));
    keepSmall(id, versionOf(id), smallOf(Qt::blue));
    start();
    EXPECT_TRUE(near(shownFor(id), Qt::blue)) << shownFor(id).name().toStdString();
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
}

// Written by SQL by hand, the new photo has no small picture; the old photo's is never
// shown for it: the next reload brings the new photo itself.
TEST_F(SmallPictures, APhotoChangedBySqlByHandShowsTheNewPhotoAtTheNextReload)
{
    const int id = employee(QStringLiteral("Adler"), photoOf(Qt::red));
    keepSmall(id, versionOf(id), smallOf(Qt::blue));
    start();
    ASSERT_TRUE(near(shownFor(id), Qt::blue)) << shownFor(id).name().toStdString();

    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(Qt::green), id});
    reload();
    EXPECT_TRUE(near(shownFor(id), Qt::green)) << shownFor(id).name().toStdString();
    // And so after a restart with the pictures kept on the disk.
    restart();
    EXPECT_TRUE(near(shownFor(id), Qt::green)) << shownFor(id).name().toStdString();
}

// Every way a small picture can fail to belong to the photo: the photo is shown instead.
TEST_F(SmallPictures, ASmallPictureWhoseVersionDoesNotMatchIsNeverShown)
{
    const QByteArray older = photoOf(Qt::darkYellow);
    struct Case {
        const char *what;
        std::function<QString(int id, int other)> version;
        QByteArray picture;
    };
    const std::vector<Case> cases = {
        {"made for the person's older photo", [&](int, int) { return SmallPicture::VersionOf(older); }, smallOf(Qt::blue)},
        {"labelled with another person's photo", [&](int, int other) { return versionOf(other); }, smallOf(Qt::blue)},
        {"labelled in capitals", [&](int id, int) { return versionOf(id).toUpper(); }, smallOf(Qt::blue)},
        {"of the right version but not the small picture's size", [&](int id, int) { return versionOf(id); },
         jpegOf(Qt::blue, QSize(90, 112))},
        {"of the right version but no picture", [&](int id, int) { return versionOf(id); }, QByteArray("kein Bild")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        const int id = employee(QStringLiteral("Adler%1").arg(n), photoOf(Qt::red));
        const int other = employee(QStringLiteral("Berg%1").arg(n++), photoOf(Qt::green));
        keepSmall(id, c.version(id, other), c.picture);
        restart();
        EXPECT_TRUE(near(shownFor(id), Qt::red)) << shownFor(id).name().toStdString();
        EXPECT_TRUE(near(shownFor(other), Qt::green)) << shownFor(other).name().toStdString();
        EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
        QDir(TPhotoStore::DefaultFolder()).removeRecursively();
    }
}

// Eight people, listed in the reverse order of their ids (the server answers in the order
// of the ids), some with small pictures, some without, some kept on the disk from the run
// before and changed since: every slot shows its own person, whichever way it came.
TEST_F(SmallPictures, TheStoreAndTheSmallPicturesNeverShowAnotherPersonsPicture)
{
    const QList<QColor> photos = {QColor(200, 30, 30),  QColor(30, 200, 30),  QColor(30, 30, 200), QColor(200, 200, 30),
                                  QColor(200, 30, 200), QColor(30, 200, 200), QColor(120, 60, 0),  QColor(0, 60, 120)};
    QList<int> ids;
    for (int i = 0; i < photos.size(); ++i)
        ids << employee(QStringLiteral("Name%1").arg(char('Z' - i)), photoOf(photos.at(i)));
    // The even ones have their true small picture (made from the photo, as a writer does).
    for (int i = 0; i < ids.size(); i += 2)
        keepSmall(ids.at(i), versionOf(ids.at(i)), SmallPicture::Make(photoOf(photos.at(i))));
    start();
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(near(shownFor(ids.at(i)), photos.at(i))) << i << " " << shownFor(ids.at(i)).name().toStdString();
    const TPhotoStore *store = FMain->Loader().PhotoStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(WaitFor([&] { return store->Count() == ids.size(); }, 10000));

    // Meanwhile: two people swap photos (SQL by hand, so their small pictures are of the
    // old versions), and one gets another person's photo through a writer with its small
    // picture.
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(photos.at(1)), ids.at(0)});
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(photos.at(0)), ids.at(1)});
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(photos.at(3)), ids.at(2)});
    keepSmall(ids.at(2), versionOf(ids.at(2)), SmallPicture::Make(photoOf(photos.at(3))));
    QList<QColor> now = photos;
    now[0] = photos.at(1);
    now[1] = photos.at(0);
    now[2] = photos.at(3);
    restart();
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(near(shownFor(ids.at(i)), now.at(i))) << i << " " << shownFor(ids.at(i)).name().toStdString();
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();
}
