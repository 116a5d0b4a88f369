#include "db/MyConnection.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoCache.h"
#include "employees/PhotoFetch.h"
#include "platform/Exceptions.h"
#include "tests/support/Seed.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace {

class PhotoVersion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("fotoversion")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        db->Configure(&con);
    }

    static QString md5(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    }
    QVariant version(int id) const { return db->Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}); }
    int employee(const QString &name, const QVariant &foto) const
    {
        EmployeeSeed e;
        e.nachname = name;
        e.abteilung = QStringLiteral("SMD / AOI");
        e.foto = foto;
        return SeedEmployee(*db, e);
    }

    static TestDatabase *db;
    TMyConnection con;
};
TestDatabase *PhotoVersion::db = nullptr;

}  // namespace

// The version is a plain column kept by the server, whoever writes the photo.
TEST_F(PhotoVersion, FollowsThePhotoThroughEveryWrite)
{
    const QByteArray first = MakeJpeg(64, 48, Qt::red), second = MakeJpeg(64, 48, Qt::blue);
    const int id = employee(QStringLiteral("Berg"), first);
    struct Step {
        const char *what;
        QString sql;
        QVariantList values;
        QVariant expected;  // null: no photo, no version
    };
    const std::vector<Step> steps = {
        {"inserted with a photo", QString(), {}, md5(first)},
        {"another column changed",
         QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = NOW() WHERE MITARBEITER_ID = ?"),
         {id},
         md5(first)},
        {"a new photo", QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {second, id}, md5(second)},
        {"the photo removed", QStringLiteral("UPDATE MITARBEITER SET FOTO = NULL WHERE MITARBEITER_ID = ?"), {id}, QVariant()},
        {"a version written by hand",
         QStringLiteral("UPDATE MITARBEITER SET FOTO = ?, FOTO_MD5 = 'falsch' WHERE MITARBEITER_ID = ?"),
         {first, id},
         md5(first)},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.sql.isEmpty())
            db->Exec(step.sql, step.values);
        const QVariant stored = version(id);
        if (step.expected.isNull())
            EXPECT_TRUE(stored.isNull()) << stored.toString().toStdString();
        else
            EXPECT_EQ(stored.toString(), step.expected.toString());
    }
    const int without = employee(QStringLiteral("Ohne"), QVariant());
    EXPECT_TRUE(version(without).isNull());
}

// The list gives each photo its version. An employee without a photo has no version,
// like one whose version is unknown: the list cannot tell them apart without reading the
// photo, so both may have one, and the fetch tells.
TEST_F(PhotoVersion, TheDepartmentListGivesEachPhotoItsVersion)
{
    const QByteArray photo = MakeJpeg(64, 48, Qt::green);
    const int with = employee(QStringLiteral("Adler"), photo);
    const int without = employee(QStringLiteral("Berg"), QVariant());
    const QList<EmployeeRow> rows = EmployeeQueries::LoadDepartment(con, QStringLiteral("SMD / AOI"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).Id, with);
    EXPECT_TRUE(rows.at(0).HasPhoto);
    EXPECT_EQ(rows.at(0).PhotoVersion, md5(photo));
    EXPECT_EQ(rows.at(1).Id, without);
    EXPECT_TRUE(rows.at(1).HasPhoto);
    EXPECT_TRUE(rows.at(1).PhotoVersion.isEmpty());

    const QList<FetchedPhotoImage> fetched = FetchAndDecodePhotos(con, {without}, QSize(16, 20));
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_TRUE(fetched.first().Image.isNull());
    EXPECT_TRUE(fetched.first().Error.isEmpty());
}

// A photo whose version is empty although the photo is there – an upgrade that stopped
// before it filled the versions, or triggers that are missing – is shown, and fetched again
// every five minutes; it is never taken for "no photo".
TEST(PhotoVersionUnknown, APhotoWithoutVersionIsShownAndFetchedAgainLater)
{
    TestDatabase db(QStringLiteral("versionleer"));
    db.Exec(QStringLiteral("DROP TRIGGER MITARBEITER_FOTO_VERSION_NEU"));
    db.Exec(QStringLiteral("DROP TRIGGER MITARBEITER_FOTO_VERSION_AENDERUNG"));
    db.Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
    EmployeeSeed e;
    e.nachname = QStringLiteral("Adler");
    e.abteilung = QStringLiteral("SMD / AOI");
    e.foto = MakeJpeg(64, 48, Qt::green);
    const int id = SeedEmployee(db, e);
    ASSERT_TRUE(db.Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).isNull());

    TMyConnection connection;
    db.Configure(&connection);
    const QList<EmployeeRow> rows = EmployeeQueries::LoadDepartment(connection, QStringLiteral("SMD / AOI"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows.first().HasPhoto);
    EXPECT_TRUE(rows.first().PhotoVersion.isEmpty());

    const QSize size(16, 20);
    const QList<FetchedPhotoImage> fetched = FetchAndDecodePhotos(connection, {id}, size);
    ASSERT_EQ(fetched.size(), 1);
    ASSERT_FALSE(fetched.first().Image.isNull());
    EXPECT_GT(fetched.first().Image.pixelColor(8, 10).green(), 200);

    TPhotoCache cache(1 << 20);
    const qint64 now = 1000000;
    cache.Put(id, fetched.first().Version, size, fetched.first().Image, fetched.first().Error, now);
    EXPECT_FALSE(cache.NeedsFetch(id, rows.first().PhotoVersion, size, now + TPhotoCache::RefetchWithoutVersionMs - 1));
    EXPECT_TRUE(cache.NeedsFetch(id, rows.first().PhotoVersion, size, now + TPhotoCache::RefetchWithoutVersionMs));
}

// Another column the server does not know (a schema changed under a running station) is
// no sign that the database keeps no photo versions.
TEST_F(PhotoVersion, AnotherUnknownColumnDoesNotTurnTheVersionsOff)
{
    const QByteArray photo = MakeJpeg(64, 48, Qt::green);
    employee(QStringLiteral("Adler"), photo);
    db->Exec(QStringLiteral("ALTER TABLE MITARBEITER RENAME COLUMN ESD_MESSUNG TO ESD_MESSUNG_ALT"));
    EXPECT_THROW(EmployeeQueries::LoadDepartment(con, QStringLiteral("SMD / AOI")), EMyError);
    db->Exec(QStringLiteral("ALTER TABLE MITARBEITER RENAME COLUMN ESD_MESSUNG_ALT TO ESD_MESSUNG"));
    const QList<EmployeeRow> rows = EmployeeQueries::LoadDepartment(con, QStringLiteral("SMD / AOI"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).PhotoVersion, md5(photo));
}
