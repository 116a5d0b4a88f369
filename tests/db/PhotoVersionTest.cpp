#include "db/MyConnection.h"
#include "employees/EmployeeQueries.h"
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

TEST_F(PhotoVersion, TheDepartmentListTellsWhoHasAPhotoAndItsVersion)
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
    EXPECT_FALSE(rows.at(1).HasPhoto);
    EXPECT_TRUE(rows.at(1).PhotoVersion.isEmpty());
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
