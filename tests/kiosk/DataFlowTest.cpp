// The main screen against a database server of its own, which the tests stop (SIGSTOP)
// and whose bytes they count: the screen never waits for the server, and photos travel
// only when they have changed.

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "db/MyConnection.h"
#include "kiosk/uFMain.h"
#include "platform/Clock.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/Seed.h"
#include "tests/support/StationGlobals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class DataFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new QTemporaryDir();
        ASSERT_EQ(
            QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), {QStringLiteral("start"), server->path()}), 0);
        sharedServer = qgetenv("SCHWELLWACHT_TEST_DB");
        qputenv("SCHWELLWACHT_TEST_DB", QFile::encodeName(server->filePath(QStringLiteral("connection.env"))));
        db = new TestDatabase(QStringLiteral("dataflow"));
    }
    static void TearDownTestSuite()
    {
        delete db;
        QProcess::execute(QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/scripts/db-server"), {QStringLiteral("stop"), server->path()});
        qputenv("SCHWELLWACHT_TEST_DB", sharedServer);
        delete server;
    }

    void SetUp() override
    {
        db->ResetData();
        db->Exec(QStringLiteral("ALTER TABLE MITARBEITER AUTO_INCREMENT = 100"));
        globals.emplace();
        UseSettingsFor(FDM, *db, folder.path());
    }
    void TearDown() override
    {
        continueServer();
        globals.reset();
    }

    static void settle()
    {
        do {
            Services().Worker.WaitForIdle(20000);
            QCoreApplication::processEvents();
        } while (Services().Worker.Pending() > 0);
    }
    static QStringList shown()
    {
        QStringList names;
        for (int n = 1; n <= 24; ++n) {
            auto *label = FindControl<QLabel>(FMain, QStringLiteral("lblUser%1").arg(n));
            if (!label->isHidden())
                names << label->text();
        }
        return names;
    }
    static TPictureBox *image(int n) { return FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n)); }
    void employee(const QString &nachname, const QString &abteilung, const QVariant &foto = QVariant())
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("V");
        e.abteilung = abteilung;
        e.foto = foto;
        SeedEmployee(*db, e);
    }
    // What the server has sent since it started, to every client.
    static qint64 bytesSent()
    {
        return db->Scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'"))
            .toLongLong();
    }
    static pid_t serverPid()
    {
        QFile pid(server->filePath(QStringLiteral("mariadb.pid")));
        return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
    }
    void stopServer()
    {
        ASSERT_EQ(::kill(serverPid(), SIGSTOP), 0);
        stopped = true;
    }
    void continueServer()
    {
        if (stopped)
            ::kill(serverPid(), SIGCONT);
        stopped = false;
    }

    static inline QTemporaryDir *server = nullptr;
    static inline QByteArray sharedServer;
    static inline TestDatabase *db = nullptr;
    QTemporaryDir folder;
    std::optional<StationGlobals> globals;
    bool stopped = false;
};

}  // namespace

TEST_F(DataFlow, WhileTheServerIsStoppedADepartmentPressIsAnsweredAtOnce)
{
    employee(QStringLiteral("Aoi"), QStringLiteral("SMD / AOI"));
    employee(QStringLiteral("Lager"), QStringLiteral("Lager"));
    FMain->FormShow();
    settle();
    auto *lager = FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung2"));
    lager->click();
    settle();
    FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung1"))->click();
    settle();
    ASSERT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});

    stopServer();
    // Answered from what the last load knew, before the worker could answer anything:
    // one pass of the event loop, no waiting for the server (how fast is for bench/).
    lager->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FMain->GridLoading());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Lager V")});

    // The worker's load hangs; after a few seconds the screen says so, still answering.
    QElapsedTimer waiting;
    waiting.start();
    while (!FMain->lblStatus->text().contains(QStringLiteral("antwortet nicht")) && waiting.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(FMain->lblStatus->text().contains(QStringLiteral("antwortet nicht"))) << FMain->lblStatus->text().toStdString();
    EXPECT_TRUE(Boxes().boxes.empty()) << Boxes().Texts().join(QLatin1Char('|')).toStdString();

    // Back: the next press reloads at once.
    continueServer();
    FindControl<QPushButton>(FMain, QStringLiteral("btnAbteilung1"))->click();
    settle();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Aoi V")});
}

TEST_F(DataFlow, AChangedPhotoTravelsOnceAndAnUnchangedOneNotAgain)
{
    const QByteArray photo = MakeJpeg(1600, 1200, Qt::darkCyan);
    for (int i = 0; i < 6; ++i)
        employee(QStringLiteral("Name%1").arg(i), QStringLiteral("SMD / AOI"), photo);
    FMain->FormShow();
    settle();
    ASSERT_EQ(shown().size(), 6);
    const qint64 cacheKey = image(1)->Picture().cacheKey();

    const qint64 before = bytesSent();
    FMain->Lade_MA_Abteilung(QString());
    settle();
    const qint64 steady = bytesSent() - before;
    EXPECT_LT(steady, photo.size() / 2) << "a steady reload sent " << steady << " bytes";
    EXPECT_EQ(image(1)->Picture().cacheKey(), cacheKey);  // nothing decoded again

    // A new photo for the first employee: it arrives with the next reload, alone.
    const QByteArray changed = MakeJpeg(1600, 1200, Qt::darkRed);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET FOTO = ? WHERE MITARBEITER_ID = ?"), {changed, image(1)->Tag});
    const qint64 beforeChange = bytesSent();
    FMain->Lade_MA_Abteilung(QString());
    settle();
    const qint64 withChange = bytesSent() - beforeChange;
    EXPECT_GT(withChange, changed.size());
    EXPECT_LT(withChange, changed.size() + photo.size() / 2);  // not the unchanged ones
    const QColor middle = image(1)->Picture().pixelColor(image(1)->Picture().rect().center());
    EXPECT_GT(middle.red(), middle.green()) << middle.name().toStdString();
    EXPECT_LT(image(2)->Picture().pixelColor(image(2)->Picture().rect().center()).red(), 60);  // as before
}
