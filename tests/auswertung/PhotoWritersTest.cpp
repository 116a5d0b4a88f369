// The web overview's writers of photos against the real server: the form's photo and the
// HR import make the small picture of every photo they write, of its version, in the same
// transaction; the import confirms in batches, and a batch the database refuses is done
// again person by person, so that everybody before the refusal is saved as before.

#include "auswertung/stammdaten/HrImport.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "db/MyConnection.h"
#include "employees/SmallPicture.h"
#include "tests/support/Seed.h"
#include "tests/support/ZipMaker.h"

#include <QBuffer>
#include <QImage>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

const QString kDepartment = QStringLiteral("Montage");

QByteArray photoOf(int seed, const QSize &size = QSize(600, 800))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 41) % 360, 180, 210));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

class PhotoWriters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("fotoschreiber")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("DELETE FROM STAMMDATEN_PROTOKOLL"));
        db->Exec(QStringLiteral("DELETE FROM MITARBEITER_FOTO_HERKUNFT"));
        db->Exec(QStringLiteral("DROP TRIGGER IF EXISTS IMPORT_ABLEHNEN"));
        SeedDepartment(*db, kDepartment);
        db->Exec(
            QStringLiteral("INSERT INTO EINSTELLUNGEN_MASTER (MODUL, KEY1, WERT, BESCHREIBUNG, KLONEN) VALUES ('MITARBEITER', "
                           "'STANDARDPASSWORT', 'Start123', 'Passwort neuer Mitarbeiter', 'Ja')"));
        db->Configure(&connection);
        connection.Open();
    }
    void TearDown() override { db->Exec(QStringLiteral("DROP TRIGGER IF EXISTS IMPORT_ABLEHNEN")); }

    // People whose small picture is of their photo's version and is the photo's own.
    int rightPictures() const
    {
        int right = 0;
        QSqlQuery q(db->Admin());
        q.exec(
            QStringLiteral("SELECT M.FOTO, V.BILD FROM MITARBEITER M JOIN MITARBEITER_VORSCHAUBILD V ON V.MITARBEITER_ID = "
                           "M.MITARBEITER_ID AND V.FOTO_MD5 = M.FOTO_MD5 AND V.BREITE = 180 AND V.HOEHE = 225"));
        while (q.next())
            right += q.value(1).toByteArray() == SmallPicture::Make(q.value(0).toByteArray()) ? 1 : 0;
        return right;
    }
    struct HrFiles {
        QByteArray csv;
        QByteArray zip;
    };
    // n people, numbers from 1, each with a photo of their own.
    static HrFiles files(int n)
    {
        HrFiles made;
        QList<ZipSource> photos;
        made.csv = "Personalnummer;Nachname;Vorname;Abteilung;Loginname;ESD-Test;Foto\r\n";
        for (int i = 1; i <= n; ++i) {
            const QByteArray number = QByteArray::number(i);
            photos << ZipSource{"fotos/" + number + ".jpg", photoOf(i), false};
            made.csv += number + ";Name" + number + ";Vor;" + kDepartment.toUtf8() + ";login" + number + ";J;" + number + ".jpg\r\n";
        }
        made.zip = MakeZip(photos);
        return made;
    }
    int imported() const { return db->Count(QStringLiteral("MITARBEITER"), QStringLiteral("LOGINNAME LIKE 'login%'")); }

    static TestDatabase *db;
    TMyConnection connection;
};
TestDatabase *PhotoWriters::db = nullptr;

}  // namespace

// The form's photo: the small picture of the new photo, of its version, replacing the old.
TEST_F(PhotoWriters, TheFormsPhotoComesWithItsSmallPicture)
{
    PersonValues person;
    person.nachname = QStringLiteral("Adler");
    person.loginname = QStringLiteral("adler");
    const SaveOutcome created = PersonStore::Save(connection, person, QString(), QStringLiteral("test"), QDateTime::currentDateTime());
    ASSERT_TRUE(created.Saved()) << created.problems.join(QLatin1Char(' ')).toStdString();
    for (int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        const std::optional<PersonValues> now = PersonStore::Load(connection, created.id);
        ASSERT_TRUE(now);
        const SaveOutcome saved = PersonStore::SavePhoto(connection, created.id, now->Version(), photoOf(seed), QStringLiteral("test"),
                                                         QDateTime::currentDateTime());
        ASSERT_TRUE(saved.Saved()) << saved.problems.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(rightPictures(), 1);
        EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD")), 1);
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER_VORSCHAUBILD")).toString(),
                  SmallPicture::VersionOf(photoOf(seed)));
    }
}

// Sixty people in three batches: everyone saved with the small picture of their photo;
// one person changed after the preview is left alone and named, the rest of their batch
// is saved.
TEST_F(PhotoWriters, TheImportSavesInBatchesWithTheSmallPictures)
{
    const int people = 2 * HrImport::BatchPeople + 10;
    const HrFiles hr = files(people);
    ImportPlan plan = HrImport::Plan(connection, hr.csv, hr.zip, false);
    ASSERT_TRUE(plan.problem.isEmpty()) << plan.problem.toStdString();
    ASSERT_EQ(plan.Count(ImportChange::Kind::Add), people);
    for (const ImportChange &change : plan.changes)
        EXPECT_EQ(change.smallPicture, SmallPicture::Make(change.photo)) << change.line;

    const ImportOutcome outcome = HrImport::Apply(connection, plan, QStringLiteral("test"), QDateTime::currentDateTime());
    EXPECT_EQ(outcome.saved, people);
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_EQ(imported(), people);
    EXPECT_EQ(rightPictures(), people);

    // The same people with new photos; person 30 is changed by somebody after the preview.
    QList<ZipSource> photos;
    for (int i = 1; i <= people; ++i)
        photos << ZipSource{"fotos/" + QByteArray::number(i) + ".jpg", photoOf(100 + i), false};
    plan = HrImport::Plan(connection, hr.csv, MakeZip(photos), false);
    ASSERT_EQ(plan.Count(ImportChange::Kind::Change), people);
    db->Exec(QStringLiteral("UPDATE KONTAKTDATEN SET VORNAME = 'Anders' WHERE NACHNAME = 'Name30'"));
    const ImportOutcome again = HrImport::Apply(connection, plan, QStringLiteral("test"), QDateTime::currentDateTime());
    EXPECT_EQ(again.saved, people - 1);
    ASSERT_EQ(again.failed.size(), 1);
    EXPECT_EQ(again.failed.first().personalnummer, QStringLiteral("30"));
    EXPECT_TRUE(again.failed.first().reason.contains(QStringLiteral("inzwischen geändert"))) << again.failed.first().reason.toStdString();
    EXPECT_FALSE(again.stopped);
    EXPECT_EQ(rightPictures(), people);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD V JOIN MITARBEITER M ON M.MITARBEITER_ID = V.MITARBEITER_ID"),
                        QStringLiteral("V.FOTO_MD5 = M.FOTO_MD5")),
              people);
}

// The database refuses person 30 (a trigger stands in for a server that stops): their
// batch is undone and done again one by one, so that exactly the people before 30 are
// saved, and the import stops there as it always did.
TEST_F(PhotoWriters, ABatchTheDatabaseRefusesIsDoneAgainPersonByPerson)
{
    db->Exec(
        QStringLiteral("CREATE TRIGGER IMPORT_ABLEHNEN BEFORE UPDATE ON MITARBEITER FOR EACH ROW BEGIN "
                       "IF NEW.PERSONALNUMMER = '30' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'abgelehnt'; END IF; END"));
    const HrFiles hr = files(2 * HrImport::BatchPeople + 10);
    const ImportPlan plan = HrImport::Plan(connection, hr.csv, hr.zip, false);
    const ImportOutcome outcome = HrImport::Apply(connection, plan, QStringLiteral("test"), QDateTime::currentDateTime());
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.saved, 29);
    ASSERT_EQ(outcome.failed.size(), 1);
    EXPECT_EQ(outcome.failed.first().personalnummer, QStringLiteral("30"));
    EXPECT_EQ(imported(), 29);
    EXPECT_EQ(rightPictures(), 29);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD")), 29);
    EXPECT_EQ(db->Scalar(QStringLiteral("SELECT COUNT(DISTINCT MITARBEITER_ID) FROM STAMMDATEN_PROTOKOLL")).toInt(), 29);
}
