// The station in the language of the person in front of it: a person whose master data say
// Polish taps their photo and reads the measurement in Polish, and the row stored is the one
// a German person gets; a guest chooses Turkish and types a Turkish name on the Turkish
// keyboard; the site's setting chooses the language of everybody else. With
// SCHWELLWACHT_SCREENSHOTS set to a folder, the screens are saved there as PNG files.

#include "tests/e2e/StationFixture.h"

#include "config/uFDM.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/ComPort.h"
#include "platform/StationLanguage.h"
#include "platform/widgets/ControlLookup.h"
#include "platform/widgets/PictureBox.h"
#include "platform/widgets/TouchKeyboard.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

class Languages : public StationTest {
protected:
    void TearDown() override
    {
        StationTest::TearDown();
        StationLanguage::SetSite(QStringLiteral("de"));
    }

    static int seed(const QString &nachname, const QString &vorname, const QString &login, const QString &sprache)
    {
        EmployeeSeed e;
        e.nachname = nachname;
        e.vorname = vorname;
        e.abteilung = QStringLiteral("SMD / AOI");
        e.loginname = login;
        e.lastMeasured = QDateTime::currentDateTime().addDays(-1);
        const int id = SeedEmployee(*db, e);
        if (!sprache.isEmpty())
            db->Exec(QStringLiteral("UPDATE MITARBEITER SET SPRACHE = ? WHERE MITARBEITER_ID = ?"), {sprache, id});
        return id;
    }

    static void startStation()
    {
        FMain->ShowMainWindow();
        FMain->FormShow();
        Settle();
    }

    // A tap on the person's photo on the main screen; returns when the tester's port is open
    // (an employee) or the name entry is up (a guest).
    static void tapPhoto(int id)
    {
        for (int n = 1; n <= 24; ++n) {
            auto *photo = FindControl<TPictureBox>(FMain, QStringLiteral("imgMitarbeiter%1").arg(n));
            if (!photo->isHidden() && photo->Tag == id) {
                photo->clicked(photo);
                Settle();
                ASSERT_TRUE(FMessung->isVisible());
                return;
            }
        }
        FAIL() << "no photo of " << id;
    }

    // Lines that fail on the right shoe and the wrist strap (code 34), the verdict stored.
    void measureFailing()
    {
        ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));
        const int before = Rows();
        Send({QStringLiteral("links 1.2E6"), QStringLiteral("rechts 9.9E9"), QStringLiteral("armband 9.9E9"), QStringLiteral("fehler 34")});
        ASSERT_TRUE(WaitFor([&] { return Rows() == before + 1; }));
    }

    // What the station stores of a verdict, but for who and when.
    QStringList storedVerdict() const
    {
        QStringList values;
        for (const char *column : {"MESSWERT_SCHUH_L", "MESSWERT_SCHUH_R", "MESSWERT_ARMBAND", "FEHLERCODE", "MESSWERTE_OK"})
            values << QString::fromLatin1(column) + QLatin1Char('=') + Column(QString::fromLatin1(column));
        return values;
    }

    static void screenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("SCHWELLWACHT_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        EXPECT_TRUE(FMessung->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    // Types on the measurement screen's keyboard as a person does: the key that shows the
    // sign, a capital after Shift.
    static void typeAsAPerson(const QString &text)
    {
        TTouchKeyboard *keyboard = FMessung->TouchKeyboard1;
        const auto shown = [keyboard](const QString &sign) -> QPushButton * {
            for (QPushButton *button : keyboard->findChildren<QPushButton *>()) {
                if (button->isVisible() && button->text() == sign && button->objectName().startsWith(QLatin1String("Key_")))
                    return button;
            }
            return nullptr;
        };
        for (const QChar c : text) {
            QPushButton *key = c == QLatin1Char(' ') ? keyboard->Key(QStringLiteral("Space")) : shown(QString(c));
            if (!key) {
                keyboard->Key(QStringLiteral("Shift"))->click();
                key = shown(QString(c));
            }
            ASSERT_NE(key, nullptr) << QString(c).toStdString();
            key->click();
            FMessung->repaint();
            QCoreApplication::processEvents();
        }
    }
};

QString label(const char *name)
{
    return FindControl<QLabel>(FMessung, QString::fromLatin1(name))->text();
}

}  // namespace

TEST_F(Languages, APolishPersonIsMeasuredInPolishAndStoredAsAGermanOneIs)
{
    const int polish = seed(QStringLiteral("Nowak"), QStringLiteral("Zofia"), QStringLiteral("znowak"), QStringLiteral("pl"));
    const int german = seed(QStringLiteral("Köhler"), QStringLiteral("Jürgen"), QStringLiteral("jkoehler"), QString());
    startStation();
    ASSERT_EQ(StationLanguage::Current(), QStringLiteral("de"));

    tapPhoto(polish);
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("pl"));
    EXPECT_EQ(label("lblHinweis_1"), QStringLiteral("Test obuwia"));
    EXPECT_EQ(label("lblHinweis_1a"), QStringLiteral("Proszę stanąć obiema stopami na płycie,"));
    EXPECT_EQ(label("lblHinweis_1b"), QStringLiteral("nacisnąć PRAWY przycisk i go przytrzymać!"));
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("Nowak Zofia"));
    screenshot(QStringLiteral("messung-pl"));
    measureFailing();
    EXPECT_EQ(FMessung->memFehler->toPlainText(),
              QStringLiteral("\nPrawy but: za wysoka rezystancja\nOpaska na nadgarstek: za wysoka rezystancja"));
    EXPECT_TRUE(FMessung->imgSchlecht->isVisible());
    screenshot(QStringLiteral("ergebnis-pl"));
    const QStringList polishRow = storedVerdict();
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(polish));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("znowak"));

    // After the measurement the station speaks the site's language again.
    ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 8000));
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));
    EXPECT_EQ(label("lblHinweis_1"), QStringLiteral("Schuh-Test"));

    Settle();
    tapPhoto(german);
    EXPECT_EQ(label("lblHinweis_1a"), QStringLiteral("Bitte mit beiden Füssen auf die Messplatte stehen und die"));
    measureFailing();
    EXPECT_EQ(FMessung->memFehler->toPlainText(), QStringLiteral("\nSchuh Rechts: Widerstand zu hoch\nHandgelenkband: Widerstand zu hoch"));
    // The same lines, the same row: nothing of what is stored depends on the language.
    EXPECT_EQ(storedVerdict(), polishRow);
    EXPECT_EQ(polishRow.join(QLatin1Char(' ')),
              QStringLiteral("MESSWERT_SCHUH_L= 1.2E6 MESSWERT_SCHUH_R= 9.9E9 MESSWERT_ARMBAND= 9.9E9 FEHLERCODE= 34 MESSWERTE_OK=N"));
}

TEST_F(Languages, ATurkishGuestTypesTheirNameOnTheTurkishKeyboardAndItIsStoredIntact)
{
    const int guest = seed(QStringLiteral("Gast"), QString(), QStringLiteral("Gast2"), QString());
    startStation();
    tapPhoto(guest);
    ASSERT_TRUE(FMessung->panTastatur->isVisible());
    // The station's language first, with its button pressed.
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));
    EXPECT_EQ(FMessung->TouchKeyboard1->Layout(), QStringLiteral("de"));
    auto *turkish = FindControl<QPushButton>(FMessung, QStringLiteral("btnLanguage_tr"));
    ASSERT_NE(turkish, nullptr);
    EXPECT_TRUE(FindControl<QPushButton>(FMessung, QStringLiteral("btnLanguage_de"))->isChecked());
    EXPECT_EQ(turkish->text(), QStringLiteral("Türkçe"));

    QTest::mouseClick(turkish, Qt::LeftButton, {}, turkish->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("tr"));
    EXPECT_TRUE(turkish->isChecked());
    EXPECT_FALSE(FindControl<QPushButton>(FMessung, QStringLiteral("btnLanguage_de"))->isChecked());
    EXPECT_EQ(FMessung->TouchKeyboard1->Layout(), QStringLiteral("tr"));
    EXPECT_EQ(label("lblHinweis2"), QStringLiteral("Lütfen adınızı veya kısaltmanızı yazıp ENTER tuşuyla onaylayın."));
    EXPECT_EQ(FMessung->edName->placeholderText(), QStringLiteral("Ad veya kısaltma"));
    EXPECT_FALSE(FMessung->ApdComPort1->IsOpen());

    FMessung->edName->setFocus();
    QApplication::setActiveWindow(FMessung);
    typeAsAPerson(QStringLiteral("Şükrü Ağaoğlu"));
    EXPECT_EQ(FMessung->edName->text(), QStringLiteral("Şükrü Ağaoğlu"));
    screenshot(QStringLiteral("gast-tr-name"));
    FMessung->TouchKeyboard1->Key(QStringLiteral("Enter"))->click();
    EXPECT_FALSE(FMessung->panTastatur->isVisible());
    EXPECT_EQ(FMessung->lblName->text(), QStringLiteral("Şükrü Ağaoğlu"));
    EXPECT_EQ(label("lblHinweis_1"), QStringLiteral("Ayakkabı testi"));
    ASSERT_TRUE(WaitFor([] { return FMessung->ApdComPort1->IsOpen(); }));

    Send({QStringLiteral("gut")});
    ASSERT_TRUE(WaitFor([&] { return Rows() == 1; }));
    EXPECT_EQ(Column(QStringLiteral("NAME")), QStringLiteral("Şükrü Ağaoğlu"));
    EXPECT_EQ(Column(QStringLiteral("MITARBEITER_ID")), QString::number(guest));
    EXPECT_EQ(Column(QStringLiteral("MESSWERTE_OK")), QStringLiteral("J"));
    ASSERT_TRUE(WaitFor([] { return !FMessung->isVisible(); }, 4000));
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("de"));

    // The next guest starts in the station's language again, on its keyboard.
    Settle();
    tapPhoto(guest);
    EXPECT_EQ(FMessung->TouchKeyboard1->Layout(), QStringLiteral("de"));
    EXPECT_EQ(label("lblHinweis1"), QStringLiteral("Hinweis!"));
}

// The guest's name entry and keyboard and an employee's measurement in every language.
TEST_F(Languages, TheGuestsChoiceInEveryLanguage)
{
    const int guest = seed(QStringLiteral("Gast"), QString(), QStringLiteral("Gast2"), QString());
    startStation();
    const struct {
        const char *code;
        const char *hint;
        const char *sign;  // a letter of the language on its keyboard
    } table[] = {
        {"de", "Hinweis!", "ß"},
        {"en", "Note!", "'"},
        {"pl", "Uwaga!", "ż"},
        {"tr", "Dikkat!", "ğ"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.code);
        tapPhoto(guest);
        auto *button = FindControl<QPushButton>(FMessung, QStringLiteral("btnLanguage_%1").arg(QLatin1String(row.code)));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
        EXPECT_EQ(label("lblHinweis1"), QString::fromUtf8(row.hint));
        EXPECT_NE(FMessung->TouchKeyboard1->Key(QString::fromUtf8(row.sign)), nullptr);
        screenshot(QStringLiteral("gast-%1").arg(QLatin1String(row.code)));
        FMessung->actCloseExecute();
        Settle();
    }
}

// The site's setting: everybody without a language of their own is spoken to in it, also
// after a measurement; a person whose language is German reads German.
TEST_F(Languages, TheSitesSettingChoosesTheLanguageOfEverybodyElse)
{
    const int plain = seed(QStringLiteral("Adler"), QStringLiteral("Anna"), QStringLiteral("aadler"), QString());
    const int german = seed(QStringLiteral("Berg"), QStringLiteral("Bernd"), QStringLiteral("bberg"), QStringLiteral("de"));
    QFile settings(FDM->SettingsPath);
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write("\r\n[Sprache]\r\nStation=en\r\n");
    settings.close();
    bEinstellungen_gelesen = false;
    startStation();
    EXPECT_EQ(StationLanguage::Site(), QStringLiteral("en"));
    EXPECT_EQ(FindControl<QLabel>(FMain, QStringLiteral("lblWartet1"))->text(), QStringLiteral("Saving …"));

    tapPhoto(plain);
    EXPECT_EQ(label("lblHinweis_1"), QStringLiteral("Shoe test"));
    screenshot(QStringLiteral("messung-en"));
    FMessung->actCloseExecute();
    Settle();
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("en"));

    tapPhoto(german);
    EXPECT_EQ(label("lblHinweis_1"), QStringLiteral("Schuh-Test"));
    screenshot(QStringLiteral("messung-de"));
    FMessung->actCloseExecute();
    Settle();
    EXPECT_EQ(StationLanguage::Current(), QStringLiteral("en"));
}

// A Turkish employee's measurement screen, for the record of every language.
TEST_F(Languages, ATurkishEmployeesMeasurement)
{
    const int turkish = seed(QStringLiteral("Yılmaz"), QStringLiteral("Ayşe"), QStringLiteral("ayilmaz"), QStringLiteral("tr"));
    startStation();
    tapPhoto(turkish);
    EXPECT_EQ(label("lblHinweis_1b"), QStringLiteral("SAĞ düğmeye basın ve basılı tutun!"));
    screenshot(QStringLiteral("messung-tr"));
    measureFailing();
    EXPECT_EQ(FMessung->memFehler->toPlainText(), QStringLiteral("\nSağ ayakkabı: direnç çok yüksek\nBileklik: direnç çok yüksek"));
    screenshot(QStringLiteral("ergebnis-tr"));
}
