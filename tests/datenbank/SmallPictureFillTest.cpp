// "schwellwacht-datenbank vorschaubilder" and the step of upgrade that runs it: the small
// pictures of photos that have none of their version are made, a run stopped half-way
// goes on where it stood, a photo changed while its picture was being made keeps none of
// the old one, and the program reports its progress.

#include "db/MyConnection.h"
#include "employees/PhotoFetch.h"
#include "employees/SmallPicture.h"
#include "employees/SmallPictureQueries.h"
#include "tests/support/Seed.h"
#include "tools/datenbank/SchemaUpgrade.h"
#include "tools/datenbank/SmallPictureFill.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

void ignore(const QString &) {}

QByteArray photoOf(int seed)
{
    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

struct Stopped {};

class SmallPictureFillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("vorschaubilder")); }
    static void TearDownTestSuite() { delete db; }
    void SetUp() override
    {
        db->ResetData();
        db->Configure(&connection);
    }

    int employee(int n, const QVariant &foto)
    {
        EmployeeSeed e;
        e.nachname = QStringLiteral("Name%1").arg(n, 3, 10, QLatin1Char('0'));
        e.abteilung = QStringLiteral("SMD / AOI");
        e.foto = foto;
        return SeedEmployee(*db, e);
    }
    // Employees whose photo has a small picture of its version that is the photo's, as a
    // writer of the station makes it.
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
    int pictures() const { return db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD")); }

    static TestDatabase *db;
    TMyConnection connection;
};
TestDatabase *SmallPictureFillTest::db = nullptr;

}  // namespace

// Photos of every kind: none, without a small picture, with one of an older photo, with
// the right one, and one no decoder reads. A run stopped after its first chunk has written
// that chunk; the next run makes the rest and leaves the right ones alone.
TEST_F(SmallPictureFillTest, MakesWhatIsMissingAndAStoppedRunGoesOnWhereItStood)
{
    const int plain = 3 * SmallPictureFill::ChunkPeople;
    for (int n = 0; n < plain; ++n)
        employee(n, photoOf(n));
    const int stale = employee(900, photoOf(900));
    SmallPictureQueries::Write(connection, stale,
                               db->Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {stale}).toString(),
                               SmallPicture::Make(photoOf(900)));
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(901), stale});
    const int right = employee(902, photoOf(902));
    const QString rightVersion =
        db->Scalar(QStringLiteral("SELECT FOTO_MD5 FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {right}).toString();
    SmallPictureQueries::Write(connection, right, rightVersion, SmallPicture::Make(photoOf(902)));
    employee(903, QByteArray("kein Bild"));
    employee(904, QVariant());
    ASSERT_EQ(rightPictures(), 1);

    SmallPictureFill stopped(connection);
    stopped.BeforeWriteForTesting = [](int done) {
        if (done > 0)
            throw Stopped();
    };
    QStringList progress;
    EXPECT_THROW(stopped.Run([&](const QString &line) { progress << line; }), Stopped);
    EXPECT_EQ(rightPictures(), 1 + SmallPictureFill::ChunkPeople);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.first().contains(QStringLiteral("%1 Fotos ohne Vorschaubild").arg(plain + 2))) << progress.first().toStdString();

    SmallPictureFill again(connection);
    const SmallPictureFill::Result result = again.Run(&ignore);
    EXPECT_EQ(result.Pending, plain + 2 - SmallPictureFill::ChunkPeople);
    EXPECT_EQ(result.Made, plain + 1 - SmallPictureFill::ChunkPeople);
    EXPECT_EQ(result.Unreadable, 1);
    EXPECT_EQ(result.Left, 1);
    EXPECT_EQ(rightPictures(), plain + 2);
    EXPECT_EQ(pictures(), plain + 2);
    EXPECT_TRUE(SmallPictureFill::Summary(result).contains(QStringLiteral("1 Fotos sind nicht lesbar")))
        << SmallPictureFill::Summary(result).toStdString();

    // Nothing left but the unreadable one: a third run writes nothing.
    const SmallPictureFill::Result third = SmallPictureFill(connection).Run(&ignore);
    EXPECT_EQ(third.Pending, 1);
    EXPECT_EQ(third.Made, 0);
}

// A photo changed (by SQL by hand) between the reading of its chunk and the writing: the
// picture of the old photo is not written under it, and the stations take the new photo.
TEST_F(SmallPictureFillTest, APhotoChangedWhileItsPictureIsMadeGetsNoneOfTheOldOne)
{
    const int first = employee(1, photoOf(1));
    const int second = employee(2, photoOf(2));
    SmallPictureFill fill(connection);
    fill.BeforeWriteForTesting = [&](int) {
        db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {photoOf(3), first});
    };
    const SmallPictureFill::Result result = fill.Run(&ignore);
    EXPECT_EQ(result.Left, 1);
    EXPECT_EQ(db->Count(QStringLiteral("MITARBEITER_VORSCHAUBILD"), QStringLiteral("MITARBEITER_ID = %1").arg(first)), 0);
    EXPECT_EQ(rightPictures(), 1);
    EXPECT_TRUE(SmallPictureFill::Summary(result).contains(QStringLiteral("während des Laufs geändert")));

    // What a station finds: for the changed photo nothing, for the other its picture.
    const QList<FetchedSmallPicture> fetched = SmallPictureQueries::Fetch(connection, {first, second});
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.first().Id, second);
    EXPECT_EQ(DecodeSmallForSlot(fetched.first(), SmallPicture::Size()).Image.size(), SmallPicture::Size());
}

// upgrade runs it as a step of its own, recorded once it has run to its end; the program
// runs it with a progress line and a summary.
TEST_F(SmallPictureFillTest, UpgradeRunsItAsAStepAndTheProgramOnItsOwn)
{
    TestDatabase fresh(QStringLiteral("vorschauschritt"), TestDatabase::Contents::Empty);
    TMyConnection freshConnection;
    fresh.Configure(&freshConnection);
    SchemaUpgrade upgrade(freshConnection, fresh.Name());
    upgrade.Create(&ignore);
    const QList<SchemaStep> &steps = upgrade.Steps();
    const auto program = std::find_if(steps.cbegin(), steps.cend(), [](const SchemaStep &s) { return !s.Program.isEmpty(); });
    ASSERT_NE(program, steps.cend());
    EXPECT_EQ(program->File, QStringLiteral("vorschaubilder"));
    // Pending again, with photos that have no small pictures.
    fresh.Exec(QStringLiteral("DELETE FROM SCHEMA_VERSION WHERE SCHRITT >= ?"), {program->Number});
    for (int n = 0; n < 5; ++n) {
        EmployeeSeed e;
        e.nachname = QStringLiteral("Schritt%1").arg(n);
        e.abteilung = QStringLiteral("SMD / AOI");
        e.foto = photoOf(n);
        SeedEmployee(fresh, e);
    }
    QStringList lines;
    upgrade.Upgrade([&](const QString &line) { lines << line; });
    EXPECT_TRUE(upgrade.Status().Current());
    EXPECT_EQ(fresh.Count(QStringLiteral("MITARBEITER_VORSCHAUBILD")), 5);
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("vorschaubilder"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Vorschaubilder: 5 gemacht")))
        << lines.join(QLatin1Char('\n')).toStdString();

    // The program on its own, with two photos changed by hand since.
    fresh.Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID IN (SELECT * FROM (SELECT MITARBEITER_ID FROM "
                              "MITARBEITER WHERE FOTO IS NOT NULL ORDER BY MITARBEITER_ID LIMIT 2) AS ERSTE)"),
               {photoOf(77)});
    QProcess process;
    process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/schwellwacht-datenbank"),
                  {QStringLiteral("--server"), fresh.Address().host, QStringLiteral("--port"), QString::number(fresh.Address().port),
                   QStringLiteral("--benutzer"), fresh.Address().user, QStringLiteral("--passwort-stdin"), QStringLiteral("--datenbank"),
                   fresh.Name(), QStringLiteral("vorschaubilder")});
    process.write(fresh.Address().password.toUtf8() + '\n');
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Vorschaubilder: 2 Fotos ohne Vorschaubild ihrer Version."))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Vorschaubilder: 2 gemacht"))) << out.toStdString();
    EXPECT_EQ(fresh.Count(QStringLiteral("MITARBEITER_VORSCHAUBILD V JOIN MITARBEITER M ON M.MITARBEITER_ID = V.MITARBEITER_ID"),
                          QStringLiteral("V.FOTO_MD5 = M.FOTO_MD5")),
              5);
}
