// The whole entrance: a badge at the main screen opens the measurement, a pass releases
// the door through a Modbus TCP relay module, a failure never does, and a module that is
// away neither holds up the verdict nor the screen.

#include "tests/e2e/StationFixture.h"

#include "app/StationServices.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "kiosk/logic/BadgeReader.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/ComPort.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TouchKeyboard.h"
#include "tests/support/RelayModule.h"
#include "tests/support/TimedKeys.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

class EntranceStation : public StationTest {
protected:
    // The settings file with the entrance keys, read as at the station's start.
    void useEntrance(const EntranceSettings &entrance)
    {
        UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath(), entrance);
        ASSERT_TRUE(FDM->PrepareConnection());
        Services().Worker.SetSettings(WorkerSettingsOf(*FDM->MyCon));
        FMain->ShowMainWindow();
        FMain->FormShow();
        Settle();
    }
    static EntranceSettings withDoor(int port)
    {
        EntranceSettings s;
        s.Ausweisleser = true;
        s.Tuer.Host = QStringLiteral("127.0.0.1");
        s.Tuer.Port = port;
        s.Tuer.Spule = 2;
        s.Tuer.ImpulsMs = 300;
        return s;
    }
    int seed(const QString &nachname, const QString &abteilung, const QString &nummer)
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("Vera");
        e.abteilung = abteilung;
        e.loginname = nachname.toLower();
        e.personalnummer = nummer;
        return SeedEmployee(*db, e);
    }
    void pass()
    {
        ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));
        const int before = Rows();
        Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 2.5E6"), QStringLiteral("armband 8.1E6"), QStringLiteral("ok")});
        ASSERT_TRUE(WaitFor([&] { return Rows() == before + 1; }));
        EXPECT_EQ(Column(QStringLiteral("MESSWERTE_OK")), QStringLiteral("J"));
    }
    static bool closesByItself()
    {
        return WaitFor([] { return !FMessung->isVisible(); }, 10000);
    }
    static QString status() { return FMain->StatusText(); }
};

// A door module that is away: nothing listens at its port, or it takes the connection and
// never answers.
struct AwayModuleCase {
    const char *what;
    bool silent;
    const char *status;
};
class AwayModule : public EntranceStation, public ::testing::WithParamInterface<AwayModuleCase> {};

}  // namespace

TEST_F(EntranceStation, ABadgeOpensTheMeasurementAndThePassReleasesTheDoor)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    seed(QStringLiteral("Adler"), QStringLiteral("SMD / AOI"), QStringLiteral("1001"));
    const int lager = seed(QStringLiteral("Lorenz"), QStringLiteral("Lager"), QStringLiteral("2002"));
    useEntrance(withDoor(port));

    TypeBadge(QStringLiteral("2002"));
    ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->Person().has_value(); }));
    EXPECT_EQ(FMessung->Person()->Id, lager);
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("Lorenz Vera"));
    EXPECT_TRUE(module.writes.isEmpty());

    pass();
    ASSERT_TRUE(WaitFor([&] { return module.writes.size() == 2; }));
    EXPECT_EQ(module.writes, (QStringList{QStringLiteral("2=1"), QStringLiteral("2=0")}));
    EXPECT_FALSE(module.CoilOn(2));
    ASSERT_TRUE(closesByItself());
    EXPECT_FALSE(status().contains(QStringLiteral("Tür"))) << status().toStdString();
}

TEST_F(EntranceStation, AFailureNeverOpensTheDoor)
{
    const int port = FreeLoopbackPort();
    TestRelayModule module(port);
    const int id = seed(QStringLiteral("Adler"), QStringLiteral("SMD / AOI"), QStringLiteral("1001"));
    useEntrance(withDoor(port));
    Tap(id);
    ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));
    Send({QStringLiteral("links OVR"), QStringLiteral("fehler 8")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    Send({QStringLiteral("zufrueh")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 2; }));
    ASSERT_TRUE(closesByItself());
    EXPECT_TRUE(module.writes.isEmpty()) << module.writes.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(module.CoilOn(2));
}

// A switch-on that got no answer may have switched: the status line says so.
TEST_P(AwayModule, NeitherHoldsUpThePassNorTheScreen)
{
    const AwayModuleCase &c = GetParam();
    const int port = FreeLoopbackPort();
    std::unique_ptr<SilentModule> silent;
    if (c.silent)
        silent = std::make_unique<SilentModule>(port);
    const int id = seed(QStringLiteral("Adler"), QStringLiteral("SMD / AOI"), QStringLiteral("1001"));
    useEntrance(withDoor(port));

    Tap(id);
    pass();
    EXPECT_TRUE(FMessung->imgGut->isVisible());
    EXPECT_EQ(FMessung->Timer1->interval(), 2000);  // closes as after any pass
    ASSERT_TRUE(closesByItself());
    ASSERT_TRUE(WaitFor([&] { return status().contains(QString::fromUtf8(c.status)); })) << status().toStdString();
    EXPECT_EQ(
        db->Scalar(QStringLiteral("SELECT COUNT(*) FROM MITARBEITER WHERE MITARBEITER_ID = ? AND DATUM_ESD_MESSUNG IS NOT NULL"), {id})
            .toInt(),
        1);

    // The module is back: the next pass opens the door and the status line forgets it.
    silent.reset();
    TestRelayModule module(port);
    ASSERT_TRUE(module.listening);
    Tap(id);
    pass();
    ASSERT_TRUE(WaitFor([&] { return module.writes.size() >= 2 && !module.CoilOn(2); }, 10000));
    EXPECT_TRUE(module.writes.contains(QStringLiteral("2=1")));
    ASSERT_TRUE(closesByItself());
    EXPECT_FALSE(status().contains(QStringLiteral("Tür"))) << status().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modules, AwayModule,
                         ::testing::Values(AwayModuleCase{"NothingListens", false, "Die Tür konnte nicht geöffnet werden"},
                                           AwayModuleCase{"NeverAnswers", true, "Die Tür ist möglicherweise noch offen"}),
                         [](const ::testing::TestParamInfo<AwayModuleCase> &param) { return std::string(param.param.what); });

// A badge held to the reader while a guest types a name: the reader types into the name
// field like a keyboard, but none of its keys may reach the name, and its Enter must not
// confirm it. The guest's own typing goes on and is stored.
TEST_F(EntranceStation, ABadgeReadDuringAGuestsNameEntryNeverReachesTheName)
{
    seed(QStringLiteral("Adler"), QStringLiteral("SMD / AOI"), QStringLiteral("7007"));
    const int guest = SeedPerson(QStringLiteral("Gast"), QStringLiteral("Gast1"));
    EntranceSettings reader;
    reader.Ausweisleser = true;
    useEntrance(reader);
    // A tap on the guest's photo, as a person does it.
    for (int n = 1; n <= TFMain::SlotCount; ++n) {
        auto *photo = FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n));
        if (photo && photo->Tag == guest)
            FMain->actMessmodusExecute(photo);
    }
    Settle();
    ASSERT_TRUE(FMessung->isVisible());
    QApplication::setActiveWindow(FMessung);
    FMessung->edName->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), FMessung->edName);

    TypeOnKeyboard(QStringLiteral("an"));
    const TimedKeys::Target nameField = [] { return static_cast<QWidget *>(FMessung->edName); };
    TimedKeys::Type(nameField, QStringLiteral("7007"), TimedKeys::ReaderGapMs);
    Settle();

    EXPECT_EQ(FMessung->edName->text(), QStringLiteral("an"));
    EXPECT_FALSE(FMessung->NameConfirmed());
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());
    EXPECT_EQ(FMessung->Person()->Id, guest);  // the badge opened nobody else's measurement

    // A person's keys on a keyboard still arrive, a moment later, in their order.
    TimedKeys::Type(nameField, QStringLiteral("na"), TimedKeys::PersonGapMs, false);
    EXPECT_TRUE(WaitFor([] { return FMessung->edName->text() == QStringLiteral("anna"); }));
    FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
    ASSERT_TRUE(FMessung->NameConfirmed());
    pass();
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("anna"));
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(guest));
}
