// The PIN with the badge on the whole station: a badge opens the PIN pad before the
// measurement; the right PIN measures, three wrong ones make that person wait a minute
// while another person goes on; after a pass the person changes the PIN at the station;
// guests and people without a PIN are measured at once. After the run the PINs are in
// neither the station's log nor the journal nor the memory a core file would hold.

#include "tests/e2e/StationFixture.h"

#include "app/StationServices.h"
#include "config/EntranceSettings.h"
#include "config/uFDM.h"
#include "db/ConnectionSettings.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "platform/ComPort.h"
#include "platform/PasswordHash.h"
#include "platform/StationLanguage.h"
#include "platform/StationLog.h"
#include "platform/widgets/PinPad.h"
#include "tests/support/TimedKeys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Distinct digit strings that appear nowhere else, so any copy left behind is found.
const char *const kPinAnna = "80467193";
const char *const kPinBert = "5927364";
const char *const kPinWrong = "31415926";
const char *const kPinNew = "72930581";
const char *const kPinProbe = "60913847";

class PinStation : public StationTest {
protected:
    void SetUp() override
    {
        StationTest::SetUp();
        m_log = StationLog::Path();
        StationLog::SetPath(QDir(folder.path()).filePath(QStringLiteral("Schwellwacht.log")));
    }
    void TearDown() override
    {
        StationLog::SetPath(m_log);
        Clock::ResetForTesting();
        StationTest::TearDown();
    }

    void usePin(bool on = true)
    {
        EntranceSettings s;
        s.Ausweisleser = true;
        s.PIN = on;
        UseSettingsFor(FDM, *db, folder.path(), pty->SlavePath(), s);
        ASSERT_TRUE(FDM->PrepareConnection());
        Services().Worker.SetSettings(WorkerSettingsOf(*FDM->MyCon));
        FMain->ShowMainWindow();
        FMain->FormShow();
        Settle();
    }
    int seed(const QString &nachname, const QString &nummer, const char *pin, const QString &login = QString())
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = QStringLiteral("Vera");
        e.abteilung = QStringLiteral("SMD / AOI");
        e.loginname = login.isEmpty() ? nachname.toLower() : login;
        e.personalnummer = nummer;
        const int id = SeedEmployee(*db, e);
        if (pin) {
            QByteArray secret(pin);
            db->Exec(QStringLiteral("UPDATE MITARBEITER SET PIN_HASH = '%1' WHERE MITARBEITER_ID = %2")
                         .arg(QString::fromLatin1(PasswordHash::HashAndWipe(secret)))
                         .arg(id));
        }
        return id;
    }
    static TPinPad *pad() { return FMain->findChild<TPinPad *>(); }
    static TPinPad *padAnywhere()
    {
        for (QWidget *w : QApplication::allWidgets()) {
            if (auto *p = qobject_cast<TPinPad *>(w))
                return p;
        }
        return nullptr;
    }
    static bool padUp()
    {
        TPinPad *p = padAnywhere();
        return p && p->isVisible();
    }
    // Taps the digits of the PIN, then OK, and lets a hash be checked or stored.
    static void typePin(const char *pin)
    {
        TPinPad *p = padAnywhere();
        ASSERT_TRUE(p);
        for (const char *c = pin; *c; ++c)
            p->btnDigit.at(*c - '0')->click();
        p->btnOk->click();
        Settle();
    }
    static QString padMessage() { return padAnywhere() ? padAnywhere()->lblMessage->text() : QString(); }
    void pass()
    {
        ASSERT_TRUE(WaitFor([] { return FMessung->isVisible() && FMessung->ApdComPort1->IsOpen(); }));
        const int before = Rows();
        Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 2.5E6"), QStringLiteral("armband 8.1E6"), QStringLiteral("ok")});
        ASSERT_TRUE(WaitFor([&] { return Rows() == before + 1; }));
    }
    static bool closesByItself()
    {
        return WaitFor([] { return !FMessung->isVisible(); }, 15000);
    }
    QByteArray hashOf(int id) const
    {
        return db->Scalar(QStringLiteral("SELECT PIN_HASH FROM MITARBEITER WHERE MITARBEITER_ID = %1").arg(id)).toString().toLatin1();
    }
    QByteArray file(const QString &name) const
    {
        QFile f(QDir(folder.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString m_log;
};

// Every writable mapping of this process, as a core file would hold it, searched for the
// text. The test's own literals lie in read-only pages and are not searched.
bool inWritableMemory(const char *text)
{
    std::ifstream maps("/proc/self/maps");
    std::ifstream mem("/proc/self/mem", std::ios::binary);
    // The text is searched where it lies (read-only): a copy on the stack would be found.
    const char *const needleEnd = text + std::strlen(text);
    std::string line;
    std::vector<char> buffer;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w')
            continue;
        const size_t dash = range.find('-');
        const unsigned long long from = std::stoull(range.substr(0, dash), nullptr, 16);
        const unsigned long long to = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (to - from > (1ULL << 31))
            continue;
        buffer.resize(size_t(to - from));
        mem.clear();
        mem.seekg(std::streamoff(from));
        if (!mem.read(buffer.data(), std::streamsize(buffer.size())))
            continue;
        if (std::search(buffer.begin(), buffer.end(), text, needleEnd) != buffer.end())
            return true;
    }
    return false;
}

}  // namespace

TEST_F(PinStation, RightWrongThreeTimesWaitThenRightAndTheOtherPersonGoesOn)
{
    const int anna = seed(QStringLiteral("Adler"), QStringLiteral("1001"), kPinAnna);
    const int bert = seed(QStringLiteral("Berg"), QStringLiteral("1002"), kPinBert);
    usePin();

    // The right PIN: the measurement follows.
    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor(padUp));
    EXPECT_FALSE(FMessung->isVisible());
    EXPECT_EQ(padAnywhere()->lblName->text(), QStringLiteral("Adler Vera"));
    // The measurement screen says it closed while none was open (its close timer runs from
    // its start): the pad before a measurement stays.
    FMessung->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(padUp());
    typePin(kPinAnna);
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == anna; }));
    EXPECT_FALSE(padUp());
    pass();
    ASSERT_TRUE(closesByItself());

    // Three wrong PINs: no measurement, Anna waits.
    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor(padUp));
    typePin(kPinWrong);
    EXPECT_EQ(padMessage(), QStringLiteral("Falsche PIN. Noch zwei Versuche, dann eine Minute Wartezeit."));
    typePin(kPinWrong);
    typePin(kPinWrong);
    EXPECT_TRUE(padMessage().startsWith(QStringLiteral("Dreimal falsche PIN. Bitte warten: noch "))) << padMessage().toStdString();
    EXPECT_FALSE(padAnywhere()->btnOk->isEnabled());
    EXPECT_FALSE(FMessung->isVisible());
    padAnywhere()->btnCancel->click();
    Settle();
    EXPECT_FALSE(padUp());

    // Bert meanwhile: his right PIN measures at once.
    TypeBadge(QStringLiteral("1002"));
    ASSERT_TRUE(WaitFor(padUp));
    EXPECT_TRUE(padAnywhere()->btnOk->isEnabled());
    typePin(kPinBert);
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == bert; }));
    pass();
    ASSERT_TRUE(closesByItself());

    // Anna again within the minute: the pad says she waits, and takes no PIN.
    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor(padUp));
    EXPECT_TRUE(padMessage().startsWith(QStringLiteral("Dreimal falsche PIN. Bitte warten: noch "))) << padMessage().toStdString();
    EXPECT_FALSE(padAnywhere()->btnDigit.at(1)->isEnabled());
    // The minute passes: the keys come back, and her right PIN measures.
    Clock::AdvanceForTesting(61000);
    ASSERT_TRUE(WaitFor([] { return padAnywhere()->btnOk->isEnabled(); }, 3000));
    EXPECT_EQ(padMessage(), QStringLiteral("Bitte PIN erneut eingeben."));
    typePin(kPinAnna);
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == anna; }));
    pass();
    ASSERT_TRUE(closesByItself());
    EXPECT_EQ(Rows(), 3);

    // Neither the log nor the journal holds a PIN; the log says that somebody waited.
    const QByteArray log = file(QStringLiteral("Schwellwacht.log"));
    EXPECT_TRUE(log.contains("PIN: dreimal falsch eingegeben")) << log.toStdString();
    for (const char *pin : {kPinAnna, kPinBert, kPinWrong}) {
        EXPECT_FALSE(log.contains(pin)) << pin;
        EXPECT_FALSE(file(QStringLiteral("journal.txt")).contains(pin)) << pin;
        EXPECT_FALSE(inWritableMemory(pin)) << pin << " is still in the station's memory";
    }
    // The search finds a PIN that was left behind in the heap.
    const QByteArray leftBehind(kPinProbe);
    EXPECT_TRUE(inWritableMemory(kPinProbe));
}

TEST_F(PinStation, APersonChangesTheirPinAfterAPass)
{
    const int anna = seed(QStringLiteral("Adler"), QStringLiteral("1001"), kPinAnna);
    usePin();

    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor(padUp));
    typePin(kPinAnna);
    pass();
    // The offer stands on the screen after the pass; a tap holds the screen open.
    ASSERT_TRUE(WaitFor([] { return FMessung->btnPinAendern->isVisible(); }));
    FMessung->btnPinAendern->click();
    ASSERT_TRUE(WaitFor(padUp));
    EXPECT_EQ(padAnywhere()->lblPrompt->text(), QStringLiteral("Neue PIN eingeben (4 bis 8 Ziffern)"));
    // Too short, then two different entries: asked again.
    typePin("123");
    EXPECT_EQ(padMessage(), QStringLiteral("Eine PIN hat 4 bis 8 Ziffern."));
    typePin(kPinNew);
    EXPECT_EQ(padAnywhere()->lblPrompt->text(), QStringLiteral("Neue PIN wiederholen"));
    typePin(kPinWrong);
    EXPECT_EQ(padMessage(), QStringLiteral("Die beiden Eingaben waren verschieden. Bitte noch einmal."));
    EXPECT_TRUE(FMessung->isVisible());
    typePin(kPinNew);
    typePin(kPinNew);
    ASSERT_TRUE(WaitFor([] { return !padUp(); }));
    {
        QByteArray typed(kPinNew);
        EXPECT_TRUE(PasswordHash::VerifyAndWipe(hashOf(anna), typed));
    }
    ASSERT_TRUE(closesByItself());

    // The old PIN is wrong now, the new one right.
    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor(padUp));
    typePin(kPinAnna);
    EXPECT_TRUE(padMessage().startsWith(QStringLiteral("Falsche PIN.")));
    typePin(kPinNew);
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == anna; }));
    pass();
    ASSERT_TRUE(closesByItself());

    const QByteArray log = file(QStringLiteral("Schwellwacht.log"));
    EXPECT_TRUE(log.contains("PIN an der Station geändert.")) << log.toStdString();
    for (const char *pin : {kPinAnna, kPinNew, kPinWrong}) {
        EXPECT_FALSE(log.contains(pin)) << pin;
        EXPECT_FALSE(file(QStringLiteral("journal.txt")).contains(pin)) << pin;
        EXPECT_FALSE(inWritableMemory(pin)) << pin << " is still in the station's memory";
    }
}

TEST_F(PinStation, ThePadSpeaksThePersonsLanguage)
{
    const int anna = seed(QStringLiteral("Nowak"), QStringLiteral("1005"), kPinAnna);
    db->Exec(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = 'pl' WHERE MITARBEITER_ID = %1").arg(anna));
    usePin();
    TypeBadge(QStringLiteral("1005"));
    ASSERT_TRUE(WaitFor(padUp));
    EXPECT_EQ(padAnywhere()->lblPrompt->text(), QStringLiteral("Proszę wpisać PIN"));
    EXPECT_EQ(padAnywhere()->btnCancel->text(), QStringLiteral("Anuluj"));
    // Cancelled: the next person is greeted in the station's language again.
    padAnywhere()->btnCancel->click();
    Settle();
    EXPECT_FALSE(padUp());
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));
}

TEST_F(PinStation, GuestsPeopleWithoutPinAndAStationWithoutTheSettingMeasureAtOnce)
{
    // A guest row that holds a hash all the same: a guest never has a PIN.
    const int guest = seed(QStringLiteral("Gast"), QStringLiteral("1003"), kPinAnna, QStringLiteral("Gast1"));
    const int plain = seed(QStringLiteral("Cramer"), QStringLiteral("1004"), nullptr);
    const int anna = seed(QStringLiteral("Adler"), QStringLiteral("1001"), kPinAnna);
    usePin();
    for (const auto &[number, id] : {std::pair{QStringLiteral("1003"), guest}, {QStringLiteral("1004"), plain}}) {
        TypeBadge(number);
        ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == id; }));
        EXPECT_FALSE(padUp());
        FMessung->close();
        Settle();
    }
    // Without the setting nobody is asked.
    usePin(false);
    TypeBadge(QStringLiteral("1001"));
    ASSERT_TRUE(WaitFor([&] { return FMessung->isVisible() && FMessung->Person() && FMessung->Person()->Id == anna; }));
    EXPECT_FALSE(padUp());
}
