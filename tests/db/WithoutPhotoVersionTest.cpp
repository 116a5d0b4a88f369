// A database that was not upgraded keeps no photo versions. The station notices it once
// per run, so this runs in a program of its own.

#include "db/MyConnection.h"
#include "employees/EmployeeQueries.h"
#include "employees/PhotoFetch.h"
#include "tests/support/Seed.h"

#include <gtest/gtest.h>

// Without versions the list cannot tell who has a photo unless the server reads every
// photo of the department, so every employee is fetched once: one without a photo gets
// no picture and no warning.
TEST(WithoutPhotoVersion, EveryEmployeeIsFetchedAndOneWithoutPhotoGetsNoPictureAndNoWarning)
{
    TestDatabase db(QStringLiteral("ohneversion"));
    db.Exec(QStringLiteral("DROP TRIGGER MITARBEITER_FOTO_VERSION_NEU"));
    db.Exec(QStringLiteral("DROP TRIGGER MITARBEITER_FOTO_VERSION_AENDERUNG"));
    db.Exec(QStringLiteral("ALTER TABLE MITARBEITER DROP COLUMN FOTO_MD5"));
    db.Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
    EmployeeSeed with, without;
    with.nachname = QStringLiteral("Adler");
    with.abteilung = without.abteilung = QStringLiteral("SMD / AOI");
    with.foto = MakeJpeg(64, 48, Qt::green);
    without.nachname = QStringLiteral("Berg");
    const int withId = SeedEmployee(db, with), withoutId = SeedEmployee(db, without);

    TMyConnection connection;
    db.Configure(&connection);
    const QList<EmployeeRow> rows = EmployeeQueries::LoadDepartment(connection, QStringLiteral("SMD / AOI"));
    ASSERT_EQ(rows.size(), 2);
    for (const EmployeeRow &row : rows) {
        EXPECT_TRUE(row.HasPhoto) << row.Id;
        EXPECT_TRUE(row.PhotoVersion.isEmpty()) << row.Id;
    }

    const QList<FetchedPhotoImage> photos = FetchAndDecodePhotos(connection, {withId, withoutId}, QSize(16, 20));
    ASSERT_EQ(photos.size(), 2);
    for (const FetchedPhotoImage &photo : photos) {
        SCOPED_TRACE(photo.Id);
        EXPECT_TRUE(photo.Error.isEmpty()) << photo.Error.toStdString();
        if (photo.Id == withId) {
            ASSERT_EQ(photo.Image.size(), QSize(16, 20));
            EXPECT_GT(photo.Image.pixelColor(8, 10).green(), 200);
        } else {
            EXPECT_EQ(photo.Id, withoutId);
            EXPECT_TRUE(photo.Image.isNull());
        }
    }
}
