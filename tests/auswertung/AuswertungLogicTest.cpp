// The web overview's plain logic: CSV cells, value texts, failure reasons, form fields,
// escaping, login throttle, sessions, password hashes, the settings file, the log filter,
// the day's overview and the weekly counts.

#include "auswertung/LoginThrottle.h"
#include "auswertung/SessionStore.h"
#include "auswertung/exports/CsvWriter.h"
#include "auswertung/http/FormFields.h"
#include "auswertung/pages/Html.h"
#include "auswertung/pages/RecentResult.h"
#include "auswertung/pages/ValueText.h"
#include "auswertung/queries/FailureReasons.h"
#include "auswertung/queries/LogFilter.h"
#include "auswertung/queries/TodayOverview.h"
#include "auswertung/queries/WeekStats.h"
#include "auswertung/settings/AuswertungSettings.h"
#include "platform/PasswordHash.h"
#include "tests/support/QtPrinting.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CsvWriterTest, CellsThatASpreadsheetWouldCalculateAreNeutralised)
{
    // An apostrophe goes before a cell whose first non-blank character is =, +, -, @ or one of
    // their wide, small or minus-sign forms, and before a leading tab or carriage return. A cell
    // with a semicolon, a quote or a line break is also put in quotes, with inner quotes doubled.
    const struct {
        QString in, out;
    } cases[] = {
        {QStringLiteral("=SUMME(A1)"), QStringLiteral("'=SUMME(A1)")},
        {QStringLiteral("+49 123"), QStringLiteral("'+49 123")},
        {QStringLiteral("-1+1"), QStringLiteral("'-1+1")},
        {QStringLiteral("@A1"), QStringLiteral("'@A1")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\rx"), QStringLiteral("\"'\rx\"")},
        // Behind blanks, line breaks and other spaces the formula is still there.
        {QStringLiteral(" =1+1"), QStringLiteral("' =1+1")},
        {QStringLiteral(" -10"), QStringLiteral("' -10")},
        {QStringLiteral("\n=HYPERLINK(\"x\")"), QStringLiteral("\"'\n=HYPERLINK(\"\"x\"\")\"")},
        {QStringLiteral("\u00A0\u3000@SUMME(A1)"), QStringLiteral("'\u00A0\u3000@SUMME(A1)")},
        // Full-width and small forms that a spreadsheet reads as the plain sign.
        {QStringLiteral("\uFF1D1+1"), QStringLiteral("'\uFF1D1+1")},
        {QStringLiteral("\uFF0B1"), QStringLiteral("'\uFF0B1")},
        {QStringLiteral("\uFF0D1"), QStringLiteral("'\uFF0D1")},
        {QStringLiteral("\uFF20A1"), QStringLiteral("'\uFF20A1")},
        {QStringLiteral("\uFE66"
                        "1"),
         QStringLiteral("'\uFE66"
                        "1")},
        {QStringLiteral("  \uFF1DA1"), QStringLiteral("'  \uFF1DA1")},
        {QStringLiteral("\u22121"), QStringLiteral("'\u22121")},
        // Harmless text stays as it is.
        {QStringLiteral("Müller; Anna"), QStringLiteral("\"Müller; Anna\"")},
        {QStringLiteral("O\"Neill"), QStringLiteral("\"O\"\"Neill\"")},
        {QStringLiteral("=\"x\";1"), QStringLiteral("\"'=\"\"x\"\";1\"")},
        {QStringLiteral("1.2E6"), QStringLiteral("1.2E6")},
        {QStringLiteral("Anna = Chefin"), QStringLiteral("Anna = Chefin")},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QString(), QString()},
    };
    // The apostrophe goes in before the quoting, so "\n=HYPERLINK(...)" becomes a quoted cell that
    // starts with the apostrophe and has its inner quotes doubled.
    for (const auto &c : cases)
        EXPECT_EQ(CsvWriter::Cell(c.in), c.out) << c.in.toStdString();
}

TEST(CsvWriterTest, FileStartsWithTheByteOrderMarkAndEndsRowsWithCrLf)
{
    // Data starts with the UTF-8 byte order mark, joins cells with semicolons and ends every row,
    // the last one too, with CR LF. Text is written as UTF-8, so ü becomes C3 BC.
    CsvWriter csv;
    csv.AddRow({QStringLiteral("Zeitpunkt"), QStringLiteral("Gründe")});
    csv.AddRow({QStringLiteral("1"), QStringLiteral("ä")});
    EXPECT_EQ(csv.Data(), QByteArray("\xEF\xBB\xBFZeitpunkt;Gr\xC3\xBCnde\r\n1;\xC3\xA4\r\n"));
    EXPECT_EQ(csv.Rows(), 2);
}

TEST(ValueTextTest, TesterTextsBecomeOhms)
{
    // Parse accepts a leading blank, a decimal comma, an exponent with or without a sign, and a
    // trailing "Ohm". OVR means over range, empty means None, and negative or non-numeric text is
    // Unreadable with 0 ohms. Display uses a decimal comma and a k, M or G prefix, so 3.5e7 shows
    // as "35 MΩ" and 1.2e6 as "1,2 MΩ". Unreadable text is shown as it came, without the blank.
    const struct {
        QString text;
        Reading::Kind kind;
        double ohms;
        QString display;
    } cases[] = {
        {QStringLiteral(" 1.2E6"), Reading::Kind::Ohms, 1.2e6, QStringLiteral("1,2 MΩ")},
        {QStringLiteral(" 850"), Reading::Kind::Ohms, 850.0, QStringLiteral("850 Ω")},
        {QStringLiteral(" 3.5E+07"), Reading::Kind::Ohms, 3.5e7, QStringLiteral("35 MΩ")},
        {QStringLiteral(" 4,7E4"), Reading::Kind::Ohms, 4.7e4, QStringLiteral("47 kΩ")},
        {QStringLiteral(" 2.2E9 Ohm"), Reading::Kind::Ohms, 2.2e9, QStringLiteral("2,2 GΩ")},
        {QStringLiteral(" OVR"), Reading::Kind::OverRange, 0.0, QStringLiteral("Überlauf")},
        {QString(), Reading::Kind::None, 0.0, QStringLiteral("–")},
        {QStringLiteral(" ?!"), Reading::Kind::Unreadable, 0.0, QStringLiteral("?!")},
        {QStringLiteral(" -5"), Reading::Kind::Unreadable, 0.0, QStringLiteral("-5")},
    };
    for (const auto &c : cases) {
        const Reading r = Reading::Parse(c.text);
        // The kinds are compared as int so that gtest can print them.
        EXPECT_EQ(int(r.kind), int(c.kind)) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(r.ohms, c.ohms) << c.text.toStdString();
        EXPECT_EQ(Reading::Display(c.text), c.display) << c.text.toStdString();
    }
}

TEST(FailureReasonsTest, CodesDecodeToTheStationsTexts)
{
    // Each code gives the list of texts the station shows for it; the expected lists pin both the
    // texts and their order.
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" 5")),
              QStringList({QStringLiteral("Schuh Links: Widerstand zu tief"), QStringLiteral("Handgelenkband: Widerstand zu tief")}));
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" 129")),
              QStringList({QStringLiteral("Grund 128 (vom Tester nicht benannt)"), QStringLiteral("Handgelenkband: Widerstand zu tief")}));
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" 256")).size(), 8);
    // A negative code such as -10 gives a single message of its own rather than a list of reasons.
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" -10")), QStringList({QStringLiteral("Die Taste wurde zuwenig lange gedrückt!")}));
    // Zero and text without a number give no reasons.
    EXPECT_TRUE(FailureReasons::Texts(QStringLiteral(" 0")).isEmpty());
    EXPECT_TRUE(FailureReasons::Texts(QStringLiteral("OK ")).isEmpty());
    // A code the tester sent in hexadecimal reads as the station read it.
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" $5")), FailureReasons::Texts(QStringLiteral(" 5")));
    // Both the $ and the 0x prefixes are read as hexadecimal, so 0x30 equals 48.
    EXPECT_EQ(FailureReasons::Texts(QStringLiteral(" 0x30")), FailureReasons::Texts(QStringLiteral(" 48")));

    // Categories is a fixed list of ten. CategoriesOf returns indexes into it: " 36" gives two, "
    // -10" gives 8, and an empty code gives 9, the last index.
    const QStringList categories = FailureReasons::Categories();
    ASSERT_EQ(categories.size(), 10);
    EXPECT_EQ(FailureReasons::CategoriesOf(QStringLiteral(" 36")),
              QList<int>({int(categories.indexOf(QStringLiteral("Schuh Rechts: Widerstand zu hoch"))),
                          int(categories.indexOf(QStringLiteral("Schuh Links: Widerstand zu tief")))}));
    EXPECT_EQ(FailureReasons::CategoriesOf(QStringLiteral(" -10")), QList<int>({8}));
    EXPECT_EQ(FailureReasons::CategoriesOf(QString()), QList<int>({9}));
}

TEST(FormFieldsTest, DecodesPlusPercentAndUtf8)
{
    // The query holds a UTF-8 name with + for blanks, an empty value, a key without '=', an
    // encoded SQL-like text, and the key name a second time. Value returns the first occurrence,
    // "Müller Anna".
    const FormFields f = FormFields::Parse("name=M%C3%BCller+Anna&leer=&ohne&x=%27%20OR%201%3D1&name=zweiter");
    EXPECT_EQ(f.Value(QStringLiteral("name")), QStringLiteral("Müller Anna"));
    EXPECT_EQ(f.Value(QStringLiteral("x")), QStringLiteral("' OR 1=1"));
    // A key without '=' still counts as present.
    EXPECT_TRUE(f.Has(QStringLiteral("ohne")));
    EXPECT_FALSE(f.Has(QStringLiteral("fehlt")));
    // RawValue keeps the blanks that the + signs decode to, at both ends.
    EXPECT_EQ(FormFields::Parse("p=+a+").RawValue(QStringLiteral("p")), QStringLiteral(" a "));
    // Encode and Parse round-trip the quote, the blanks and the equals sign.
    EXPECT_EQ(FormFields::Parse(f.Encode()).Value(QStringLiteral("x")), QStringLiteral("' OR 1=1"));
    // CookieValue finds the named cookie among others and matches only the whole name, so a longer
    // name that merely ends with the wanted one gives nothing.
    EXPECT_EQ(CookieValue("a=1; schwellwacht_sitzung=abc; b=2", "schwellwacht_sitzung"), QByteArray("abc"));
    EXPECT_TRUE(CookieValue("xschwellwacht_sitzung=abc", "schwellwacht_sitzung").isEmpty());
}

TEST(HtmlTest, MarkupAndScriptEndsAreEscaped)
{
    // All five characters that HTML treats specially become entities, and the apostrophe becomes
    // &#39;.
    EXPECT_EQ(HtmlEscape(QStringLiteral("<script>alert(1)</script> & O\"Neill's")),
              QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; O&quot;Neill&#39;s"));
    QJsonObject o;
    o.insert(QStringLiteral("n"), QStringLiteral("</script><b>&"));
    // The JsonForScript output holds no '<' at all, so "</script>" cannot end the surrounding
    // script block, yet it parses back to the same string.
    const QString json = JsonForScript(QJsonDocument(o));
    EXPECT_FALSE(json.contains(QLatin1Char('<')));
    EXPECT_EQ(QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("n")).toString(), QStringLiteral("</script><b>&"));
}

TEST(LoginThrottleTest, AnAttackerGuessingEveryFewSecondsNeverHoldsUpTheRightPasswordFromElsewhere)
{
    // One name is tried from two addresses. The guessing address tries every 3 seconds and counts
    // only when WaitMs lets it through. The other address, with the right password, must never
    // wait, whatever the name's letter case.
    LoginThrottle throttle;
    const QString name = QStringLiteral("pruefer");
    const QString attacker = QStringLiteral("10.0.0.66"), user = QStringLiteral("10.0.0.7");
    int guesses = 0;
    // A quarter of an hour, one attempt every 3 s; the throttle sees only those it lets through.
    for (qint64 now = 0; now < 15 * 60 * 1000; now += 3000) {
        if (throttle.WaitMs(name, attacker, now) == 0) {
            EXPECT_TRUE(throttle.Failed(name, attacker, now).isEmpty());
            ++guesses;
        }
        ASSERT_EQ(throttle.WaitMs(name, user, now), 0) << now;
        ASSERT_EQ(throttle.WaitMs(QStringLiteral("PRUEFER"), user, now), 0) << now;
    }
    // Five, then one after 30 s, 60 s, 2 min and 4 min; the next would be 8 min later.
    EXPECT_EQ(guesses, 9);
    // Names are compared ignoring case, so "Pruefer" is the same name.
    EXPECT_GT(throttle.WaitMs(QStringLiteral("Pruefer"), attacker, 15 * 60 * 1000), 0);
}

TEST(LoginThrottleTest, APairWaitsLongerWithEveryFailureUpToAQuarterOfAnHour)
{
    // Number of failures against the wait in ms right after the last one: none up to four, then 30
    // s doubling with each further failure (5 gives 30 s, 6 gives 60 s, 7 gives 120 s, 9 gives 480
    // s), up to a cap of 900 s that 10 reaches and 14 keeps.
    const struct {
        int failures;
        qint64 waitMs;
    } cases[] = {{1, 0}, {4, 0}, {5, 30000}, {6, 60000}, {7, 120000}, {9, 480000}, {10, 900000}, {14, 900000}};
    for (const auto &c : cases) {
        LoginThrottle throttle;
        for (int i = 0; i < c.failures; ++i)
            throttle.Failed(QStringLiteral("anna"), QStringLiteral("10.0.0.1"), 1000 + i);
        const qint64 last = 1000 + c.failures - 1;
        EXPECT_EQ(throttle.WaitMs(QStringLiteral("Anna"), QStringLiteral("10.0.0.1"), last), c.waitMs) << c.failures;
        // The wait belongs to the pair of name and address: the same name from another address, or
        // another name from the same address, waits nothing.
        EXPECT_EQ(throttle.WaitMs(QStringLiteral("anna"), QStringLiteral("10.0.0.2"), last), 0) << c.failures;
        EXPECT_EQ(throttle.WaitMs(QStringLiteral("bernd"), QStringLiteral("10.0.0.1"), last), 0) << c.failures;
    }
    LoginThrottle throttle;
    for (int i = 0; i < 5; ++i)
        throttle.Failed(QStringLiteral("anna"), QStringLiteral("10.0.0.1"), i);
    // Succeeded clears the pair's failures and matches the name regardless of case.
    throttle.Succeeded(QStringLiteral("ANNA"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("anna"), QStringLiteral("10.0.0.1"), 5), 0);
}

TEST(LoginThrottleTest, AnAddressThatTriesManyNamesWaitsForEveryName)
{
    LoginThrottle throttle;
    // Nineteen failures from one address, each with a different name, still leave a new name free
    // to try.
    for (int i = 0; i < 19; ++i)
        throttle.Failed(QStringLiteral("name%1").arg(i), QStringLiteral("10.0.0.9"), 100 + i);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("neu"), QStringLiteral("10.0.0.9"), 200), 0);
    throttle.Failed(QStringLiteral("name19"), QStringLiteral("10.0.0.9"), 119);
    // The twentieth name makes the address wait 60 s for any name, even one it never tried. Other
    // addresses stay free, even for a name the first address tried.
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("neu"), QStringLiteral("10.0.0.9"), 119), 60000);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("neu"), QStringLiteral("10.0.0.8"), 119), 0);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("name3"), QStringLiteral("10.0.0.8"), 119), 0);
}

TEST(LoginThrottleTest, ASpreadGuessIsLoggedWithItsAddressesAndSlowsOnlyAddressesThatFailed)
{
    LoginThrottle throttle;
    const QString name = QStringLiteral("pruefer");
    QStringList logged;
    qint64 now = 0;
    // Six addresses fail on one name, 100 ms apart; Failed returns a log line or an empty string.
    for (int i = 1; i <= 6; ++i) {
        const QString line = throttle.Failed(name, QStringLiteral("10.1.0.%1").arg(i), now += 100);
        if (!line.isEmpty())
            logged << line;
    }
    // The third address starts the warning; every new address after it is logged again.
    ASSERT_EQ(logged.size(), 4);
    // The last line names every address seen so far, not only the newest.
    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE(logged.last().contains(QStringLiteral("10.1.0.%1").arg(i))) << logged.last().toStdString();
    EXPECT_TRUE(logged.last().contains(QStringLiteral("„pruefer“")));
    // A repeated failure from a known address is not logged again.
    EXPECT_TRUE(throttle.Failed(name, QStringLiteral("10.1.0.2"), now += 100).isEmpty());

    // Six addresses: four beyond the limit, 4 s between two attempts of failed addresses.
    EXPECT_EQ(throttle.WaitMs(name, QStringLiteral("10.1.0.1"), now), 4000);
    // Once the 4 s have passed the failed address may try again. An address that never failed
    // waits nothing, and neither does another name from a failed address.
    EXPECT_EQ(throttle.WaitMs(name, QStringLiteral("10.1.0.1"), now + 4000), 0);
    EXPECT_EQ(throttle.WaitMs(name, QStringLiteral("10.9.9.9"), now), 0);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("anderer"), QStringLiteral("10.1.0.1"), now), 0);

    // However many addresses join, the delay stays at seconds.
    for (int i = 7; i <= 200; ++i)
        throttle.Failed(name, QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250), now += 10);
    // With 200 addresses the delay for a failed address stops at CurrentLimits().maxNameDelayMs,
    // while an address that never failed still waits nothing.
    EXPECT_EQ(throttle.WaitMs(name, QStringLiteral("10.1.0.1"), now), throttle.CurrentLimits().maxNameDelayMs);
    EXPECT_EQ(throttle.WaitMs(name, QStringLiteral("10.9.9.9"), now), 0);
}

TEST(LoginThrottleTest, OldFailuresAreForgotten)
{
    // Four failures at the start and a fifth after 16 minutes: the first four have aged out, so
    // the fifth counts alone and brings no wait, where five within the window would mean 30 s.
    LoginThrottle throttle;
    for (int i = 0; i < 4; ++i)
        throttle.Failed(QStringLiteral("anna"), QStringLiteral("a"), i);
    throttle.Failed(QStringLiteral("anna"), QStringLiteral("a"), 16 * 60 * 1000);
    EXPECT_EQ(throttle.WaitMs(QStringLiteral("anna"), QStringLiteral("a"), 16 * 60 * 1000), 0);
}

TEST(SessionStoreTest, SessionsEndWhenIdleAtTheirLifetimeAndAtLogout)
{
    // Create returns a 64-character token that differs per session. Use takes the token and the
    // current time in ms and returns the session or nothing; each use moves the idle deadline.
    SessionStore store;
    const QByteArray a = store.Create(QStringLiteral("anna"), 0);
    const QByteArray b = store.Create(QStringLiteral("bernd"), 0);
    EXPECT_EQ(a.size(), 64);
    EXPECT_NE(a, b);
    // IdleMs - 1 after creation is still in time. Bernd's last use at 0 below puts IdleMs + 1 past
    // the idle limit.
    const std::optional<SessionInfo> anna = store.Use(a, SessionStore::IdleMs - 1);
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->user, QStringLiteral("anna"));
    // A form token of its own, neither the cookie's token nor another session's.
    EXPECT_EQ(anna->formToken.size(), 64);
    EXPECT_NE(anna->formToken, a);
    EXPECT_NE(anna->formToken, store.Use(b, 0)->formToken);
    // The form token stays the same for the whole session.
    EXPECT_EQ(store.Use(a, SessionStore::IdleMs - 1)->formToken, anna->formToken);
    EXPECT_FALSE(store.Use(b, SessionStore::IdleMs + 1));
    qint64 now = 0;
    // Using the session every half idle period keeps it alive only until LifetimeMs; after that it
    // ends however recently it was used.
    while (now + SessionStore::IdleMs / 2 < SessionStore::LifetimeMs)
        ASSERT_TRUE(store.Use(a, now += SessionStore::IdleMs / 2));
    EXPECT_FALSE(store.Use(a, SessionStore::LifetimeMs + 1));
    const QByteArray c = store.Create(QStringLiteral("carla"), now);
    // Remove ends a session at once, and an empty token never matches a session.
    store.Remove(c);
    EXPECT_FALSE(store.Use(c, now));
    EXPECT_FALSE(store.Use(QByteArray(), now));
}

TEST(PasswordHashTest, Argon2idHashesVerifyOnlyTheirPassword)
{
    // Hash returns an encoded string starting with $argon2id$. The same password hashed twice
    // gives different strings because each carries its own salt.
    const QByteArray hash = PasswordHash::Hash(QStringLiteral("Prüfung 2024!"));
    EXPECT_TRUE(hash.startsWith("$argon2id$"));
    EXPECT_NE(hash, PasswordHash::Hash(QStringLiteral("Prüfung 2024!")));  // own salt
    EXPECT_TRUE(PasswordHash::Verify(hash, QStringLiteral("Prüfung 2024!")));
    EXPECT_FALSE(PasswordHash::Verify(hash, QStringLiteral("Prüfung 2024")));
    // Verify rejects a stored value in another form, such as the plain password or a 32-digit hex
    // string, even when the password typed matches it.
    EXPECT_FALSE(PasswordHash::Verify("Prüfung 2024!", QStringLiteral("Prüfung 2024!")));
    EXPECT_FALSE(PasswordHash::Verify("5F9706BFAF87B74CDA08AE7B830DC6D0", QStringLiteral("password")));
}

TEST(AuswertungSettingsTest, AddingUsersKeepsTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Auswertung.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file holds a comment, a port under [Dienst], a lower-case [benutzer] section with an
        // old entry for anna, and a password that contains '='.
        f.write("; Kommentar bleibt\n[Dienst]\nPort=9090\n\n[benutzer]\nanna=$argon2id$alt\n\n[Datenbank]\nBenutzer=leser\nPasswort=p=q\n");
    }
    // SetUser adds bernd and replaces anna. Names are stored in lower case, so "Bernd" and "ANNA"
    // land on bernd and anna and no third user appears.
    AuswertungSettings::SetUser(path, QStringLiteral("Bernd"), "$argon2id$neu-b");
    AuswertungSettings::SetUser(path, QStringLiteral("ANNA"), "$argon2id$neu-a");
    const AuswertungSettings s = AuswertungSettings::Load(path);
    EXPECT_EQ(s.listenPort, 9090);
    EXPECT_EQ(s.listenAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s.database.Username, QStringLiteral("leser"));
    // The password keeps its own '='.
    EXPECT_EQ(s.database.Password, QStringLiteral("p=q"));
    EXPECT_EQ(s.users.value(QStringLiteral("anna")), QByteArray("$argon2id$neu-a"));
    EXPECT_EQ(s.users.value(QStringLiteral("bernd")), QByteArray("$argon2id$neu-b"));
    EXPECT_EQ(s.users.size(), 2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Rewriting keeps the comment line at the top of the file.
    EXPECT_TRUE(f.readAll().startsWith("; Kommentar bleibt\n"));

    const QString fresh = dir.filePath(QStringLiteral("neu.ini"));
    AuswertungSettings::SetUser(fresh, QStringLiteral("carla"), "$argon2id$c");
    // A file that SetUser creates can be read neither by its group nor by others.
    EXPECT_EQ(QFile::permissions(fresh) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // A name with a blank, or with line breaks and brackets, is refused with SettingsError, so no
    // name can open a new section.
    EXPECT_THROW(AuswertungSettings::SetUser(fresh, QStringLiteral("a b"), "x"), SettingsError);
    EXPECT_THROW(AuswertungSettings::SetUser(fresh, QStringLiteral("x]\n[Dienst"), "x"), SettingsError);
}

TEST(AuswertungSettingsTest, RolesAreKeptPerUserAndEveryoneElseReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Auswertung.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "[Datenbank]\nServer=db.example\nPort=3307\nDatenbank=WERK\nBenutzer=leser\nPasswort=l\n"
            "[Benutzer]\nanna=$argon2id$a\n[Stammdaten]\nBenutzer=pflege\nPasswort=p\n");
    }
    // SetUser takes an optional role; a new user given none is a Leser.
    AuswertungSettings::SetUser(path, QStringLiteral("Bernd"), "$argon2id$b", UserRole::Verwalter);
    AuswertungSettings::SetUser(path, QStringLiteral("carla"), "$argon2id$c");
    AuswertungSettings s = AuswertungSettings::Load(path);
    EXPECT_EQ(s.RoleOf(QStringLiteral("anna")), UserRole::Leser);  // there before roles existed
    EXPECT_EQ(s.RoleOf(QStringLiteral("BERND")), UserRole::Verwalter);
    EXPECT_EQ(s.RoleOf(QStringLiteral("carla")), UserRole::Leser);
    // A new password keeps the role; only a named role changes it.
    AuswertungSettings::SetUser(path, QStringLiteral("bernd"), "$argon2id$b2");
    EXPECT_EQ(AuswertungSettings::Load(path).RoleOf(QStringLiteral("bernd")), UserRole::Verwalter);
    AuswertungSettings::SetUser(path, QStringLiteral("bernd"), "$argon2id$b3", UserRole::Leser);
    s = AuswertungSettings::Load(path);
    EXPECT_EQ(s.RoleOf(QStringLiteral("bernd")), UserRole::Leser);
    // The master-data account on the readers' server and database.
    ASSERT_TRUE(s.MasterDataConfigured());
    EXPECT_EQ(s.masterData.Username, QStringLiteral("pflege"));
    EXPECT_EQ(s.masterData.Server, QStringLiteral("db.example"));
    // The master-data section brings only its own user and password; server and database come from
    // [Datenbank].
    EXPECT_EQ(s.masterData.Database, s.database.Database);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("[Rollen]\nanna=chef\n");
    f.close();
    // An unknown role under [Rollen] makes Load throw rather than fall back to Leser.
    EXPECT_THROW(AuswertungSettings::Load(path), SettingsError);
    // RoleFromText ignores case and surrounding blanks, and rejects empty, unknown and near-miss
    // names.
    for (const char *text : {"leser", "Verwalter", " VERWALTER "})
        EXPECT_TRUE(AuswertungSettings::RoleFromText(QLatin1String(text))) << text;
    for (const char *text : {"", "admin", "verwalter2"})
        EXPECT_FALSE(AuswertungSettings::RoleFromText(QLatin1String(text))) << text;
}

TEST(AuswertungSettingsTest, UnusableSettingsSayWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // A missing file throws.
    EXPECT_THROW(AuswertungSettings::Load(path), SettingsError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Port 99999 lies beyond the 16-bit port range.
    f.write("[Dienst]\nPort=99999\n[Datenbank]\nBenutzer=x\n");
    f.close();
    try {
        AuswertungSettings::Load(path);
        FAIL();
    } catch (const SettingsError &e) {
        // The message quotes the bad value in „ “.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Ungültiger Port „99999“")));
    }
}

TEST(LogFilterTest, UnusableInputFallsBackToTheDefaultWithAMessage)
{
    const QDate today(2025, 3, 14);
    // Without fields the range is the last seven days up to today: 14 March gives 8 to 14 March.
    const LogFilter plain = LogFilter::FromFields(FormFields(), today);
    EXPECT_EQ(plain.von, QDate(2025, 3, 8));
    EXPECT_EQ(plain.bis, today);
    EXPECT_TRUE(plain.problems.isEmpty());

    const LogFilter bad = LogFilter::FromFields(
        FormFields::Parse("von=2025-02-30&bis=14.3.2025&mitarbeiter=1%20OR%201&ergebnis=%27&seite=-3&abteilung=Lager"), today);
    EXPECT_EQ(bad.von, QDate(2025, 3, 8));
    EXPECT_EQ(bad.bis, today);
    EXPECT_EQ(bad.mitarbeiterId, 0);
    EXPECT_EQ(bad.ergebnis, LogFilter::Result::All);
    EXPECT_EQ(bad.seite, 1);
    EXPECT_EQ(bad.abteilung, QStringLiteral("Lager"));
    EXPECT_EQ(bad.problems.size(), 3);

    const LogFilter swapped = LogFilter::FromFields(FormFields::Parse("von=2025-03-10&bis=2025-03-01&ergebnis=nicht_bestanden"), today);
    // A range given backwards is swapped, not rejected.
    EXPECT_EQ(swapped.von, QDate(2025, 3, 1));
    EXPECT_EQ(swapped.bis, QDate(2025, 3, 10));
    EXPECT_EQ(swapped.ergebnis, LogFilter::Result::Failed);
    // ToFields writes the filter back as form fields that FromFields reads to the same range.
    EXPECT_EQ(LogFilter::FromFields(swapped.ToFields(), today).von, swapped.von);
}

TEST(TodayOverviewTest, TheKiosksDayRuleDecidesPassed)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 0));
    const auto employee = [](int id, const QString &name, const QString &dept, const QDateTime &lastPass, int verdicts, int failed,
                             const QDateTime &last) {
        TodayEmployee e;
        e.id = id;
        e.nachname = name;
        e.abteilung = dept;
        e.lastMeasured = lastPass;
        e.verdicts = verdicts;
        e.failed = failed;
        e.lastVerdict = last;
        return e;
    };
    const QDate today = now.date();
    // Under the day rule a pass counts only when its time falls on today's date. 00:01 today
    // counts; 23:59 yesterday does not, and neither does a pass dated tomorrow.
    const QList<TodayEmployee> employees = {
        employee(2, QStringLiteral("Früh"), QStringLiteral("Lager"), QDateTime(today, QTime(0, 1)), 1, 0, QDateTime(today, QTime(0, 1))),
        employee(3, QStringLiteral("Gestern"), QStringLiteral("Lager"), QDateTime(today.addDays(-1), QTime(23, 59)), 0, 0, {}),
        employee(4, QStringLiteral("Morgen"), QStringLiteral("Lager"), QDateTime(today.addDays(1), QTime(6, 0)), 0, 0, {}),
        employee(5, QStringLiteral("Fehler"), QStringLiteral("Lager"), {}, 2, 2, QDateTime(today, QTime(9, 0))),
        employee(6, QStringLiteral("Beides"), QStringLiteral("Prüffeld"), QDateTime(today, QTime(8, 0)), 2, 1,
                 QDateTime(today, QTime(8, 0))),
    };
    // In Lager, Früh passed, Fehler only failed, and Gestern and Morgen are untested, so the share
    // is 1 of 4 = 0.25. In Prüffeld, Beides failed once but also passed today, and counts as
    // passed.
    const TodayOverview o = TodayOverview::Build(employees, now);
    ASSERT_EQ(o.departments.size(), 2);
    const DepartmentToday &lager = o.departments.at(0);
    EXPECT_EQ(lager.name, QStringLiteral("Lager"));
    EXPECT_EQ(lager.passed, 1);
    EXPECT_EQ(lager.failedOnly, 1);
    EXPECT_EQ(lager.notTested, 2);
    EXPECT_DOUBLE_EQ(lager.share(), 0.25);
    QStringList order;
    for (const TodayEntry &e : lager.entries)
        order << e.employee.nachname;
    EXPECT_EQ(order, QStringList({QStringLiteral("Fehler"), QStringLiteral("Früh"), QStringLiteral("Gestern"), QStringLiteral("Morgen")}));
    EXPECT_EQ(o.departments.at(1).passed, 1);
    // total counts all five employees across both departments.
    EXPECT_EQ(o.total(), 5);
}

// The absent are shown, last, but are in no count and no share; who came and was
// tested anyway counts by the test.
TEST(TodayOverviewTest, TheAbsentAreNeitherUntestedNorPartOfTheShare)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(10, 0));
    const QDate today = now.date();
    // The helper counts a pass dated today as one verdict on top of the failures, and ends any
    // absence three days after today.
    const auto employee = [&](int id, const QString &name, const QString &absence, const QDateTime &lastPass, int failed) {
        TodayEmployee e;
        e.id = id;
        e.nachname = name;
        e.abteilung = QStringLiteral("Lager");
        e.lastMeasured = lastPass;
        e.verdicts = failed + (lastPass.isValid() && lastPass.date() == today ? 1 : 0);
        e.failed = failed;
        e.lastVerdict = e.verdicts > 0 ? QDateTime(today, QTime(8, id)) : QDateTime();
        e.abwesend = absence;
        e.abwesendBis = absence.isEmpty() ? QDate() : today.addDays(3);
        return e;
    };
    // Anwesend passes. Urlauber and Krank are absent and untested. DochDa and DochDaFehler are
    // marked absent but were tested today. Fehlt is present and untested.
    const TodayOverview o =
        TodayOverview::Build({employee(2, QStringLiteral("Anwesend"), QString(), QDateTime(today, QTime(7, 0)), 0),
                              employee(3, QStringLiteral("Urlauber"), QStringLiteral("Urlaub"), {}, 0),
                              employee(4, QStringLiteral("Krank"), QStringLiteral("krank"), QDateTime(today.addDays(-5), QTime(7, 0)), 0),
                              employee(5, QStringLiteral("DochDa"), QStringLiteral("Schulung"), QDateTime(today, QTime(9, 0)), 0),
                              employee(6, QStringLiteral("DochDaFehler"), QStringLiteral("Dienstreise"), {}, 1),
                              employee(7, QStringLiteral("Fehlt"), QString(), {}, 0)},
                             now);
    ASSERT_EQ(o.departments.size(), 1);
    const DepartmentToday &d = o.departments.at(0);
    // Passed are Anwesend and DochDa, failed only is DochDaFehler, untested is Fehlt, and absent
    // are Urlauber and Krank. The total of 4 leaves the absent out, which gives a share of 2 of 4
    // = 0.5.
    EXPECT_EQ(d.passed, 2);
    EXPECT_EQ(d.failedOnly, 1);
    EXPECT_EQ(d.notTested, 1);
    EXPECT_EQ(d.absent, 2);
    EXPECT_EQ(d.total(), 4);
    EXPECT_DOUBLE_EQ(d.share(), 0.5);
    EXPECT_EQ(o.absent, 2);
    EXPECT_EQ(o.total(), 4);
    QStringList last;
    for (const TodayEntry &e : d.entries.mid(d.entries.size() - 2))
        last << e.employee.nachname + QLatin1Char('=') + TodayStateText(e.state);
    // The two absent come last, Krank before Urlauber.
    EXPECT_EQ(last, QStringList({QStringLiteral("Krank=abwesend"), QStringLiteral("Urlauber=abwesend")}));
    // AbsenceText gives the reason and the end date as dd.MM.yyyy: 14 March plus three days is
    // 17.03.2025.
    EXPECT_EQ(AbsenceText(d.entries.last().employee), QStringLiteral("abwesend (Urlaub bis 17.03.2025)"));
}

TEST(TodayOverviewTest, WithAValidityWindowThePassOfLastNightStillCounts)
{
    const QDateTime now(QDate(2025, 3, 14), QTime(7, 0));
    // All of the helper's failures are set for today.
    const auto employee = [](int id, const QDateTime &lastPass, int failedToday) {
        TodayEmployee e;
        e.id = id;
        e.nachname = QStringLiteral("M%1").arg(id);
        e.abteilung = QStringLiteral("Lager");
        e.lastMeasured = lastPass;
        e.verdicts = failedToday;
        e.failed = failedToday;
        return e;
    };
    const QList<TodayEmployee> employees = {
        employee(1, now.addSecs(-10 * 3600), 0),      // last night, 21:00
        employee(2, now.addSecs(-12 * 3600 - 1), 1),  // just too old, failed this morning
        employee(3, now.addSecs(-3600), 0),           // this morning
    };
    // At 07:00 the day rule counts only M3, who passed at 06:00; M1's pass at 21:00 falls on
    // yesterday's date.
    const TodayOverview day = TodayOverview::Build(employees, now);
    EXPECT_EQ(day.passed, 1);
    // With a 12-hour window, M1's pass 10 hours ago counts. M2's pass, one second over 12 hours
    // old, has lapsed, and the failure this morning leaves M2 as failed only.
    const TodayOverview hours = TodayOverview::Build(employees, now, ValidityRules(ValidityRule::Hours(12)));
    EXPECT_EQ(hours.passed, 2);
    EXPECT_EQ(hours.failedOnly, 1);
    EXPECT_EQ(hours.notTested, 0);
}

TEST(AuswertungSettingsTest, TheValidityWindowIsSetAsAtTheStations)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    // Each call rewrites the file as a minimal [Datenbank] section plus the extra text, then loads
    // it.
    const auto load = [&](const QByteArray &extra) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Datenbank]\nBenutzer=x\n" + extra);
        f.close();
        return AuswertungSettings::Load(path);
    };
    // Without a setting under [Personenerdung], Stunden is 0.
    EXPECT_EQ(load("").validity.Stunden, 0);
    EXPECT_EQ(load("[Personenerdung]\nGueltigkeit_Stunden=12\n").validity.Stunden, 12);
    // 0, 169 and a word are all refused with the key named in the message, while 12 above is
    // accepted.
    for (const QByteArray &bad : {QByteArray("0"), QByteArray("169"), QByteArray("zwoelf")}) {
        try {
            load("[Personenerdung]\nGueltigkeit_Stunden=" + bad + "\n");
            ADD_FAILURE() << bad.constData();
        } catch (const SettingsError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Gueltigkeit_Stunden"))) << e.what();
        }
    }
    // Shifts with the same keys as the stations', per department where one differs.
    const AuswertungSettings shifts =
        load("[Personenerdung]\nGueltigkeit=Schicht\nSchichtbeginn=06:00,14:00,22:00\n[Schichtbeginn_Abteilungen]\nLager=07:00,19:00\n");
    EXPECT_EQ(ValiditySettings::StartsText(shifts.validity.Schichtbeginn), QStringLiteral("06:00,14:00,22:00"));
    EXPECT_TRUE(shifts.Validity().HasShifts());
    EXPECT_EQ(ValiditySettings::StartsText(shifts.Validity().For(QStringLiteral("LAGER")).ShiftStarts()), QStringLiteral("07:00,19:00"));
    // A plan the stations would not use stops the service rather than count otherwise than they do.
    for (const QByteArray &bad : {QByteArray("Gueltigkeit=Schicht\n"), QByteArray("Gueltigkeit=Schicht\nSchichtbeginn=6 Uhr\n")}) {
        try {
            load("[Personenerdung]\n" + bad);
            ADD_FAILURE() << bad.constData();
        } catch (const SettingsError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Schichtbeginn"))) << e.what();
        }
    }
}

TEST(WeekStatsTest, FailuresCountPerReasonDepartmentAndWeek)
{
    const QDate monday(2025, 3, 10);
    // Each group is a day, a department, a passed flag, a failure code and a count of verdicts.
    const QList<VerdictGroup> groups = {
        {monday, QStringLiteral("Lager"), true, QString(), 10},
        {monday.addDays(2), QStringLiteral("Lager"), false, QStringLiteral(" 36"), 2},
        {monday.addDays(7), QStringLiteral("Prüffeld"), false, QStringLiteral(" -10"), 1},
        {monday.addDays(8), QStringLiteral("Lager"), false, QStringLiteral(" 32"), 3},
    };
    // The range 13 to 19 March spans the weeks beginning Monday 10 and Monday 17 March. Groups
    // count by whole week, so the groups of 10 and 12 March count although they lie before the
    // start of the range.
    const FailureWeeks f = CountFailuresPerWeek(groups, monday.addDays(3), monday.addDays(9));
    ASSERT_EQ(f.weeks, QList<QDate>({monday, monday.addDays(7)}));
    // WeekLabel gives the ISO week and year: 10 March 2025 is week 11.
    EXPECT_EQ(WeekLabel(monday), QStringLiteral("KW 11/2025"));
    const int high = int(f.reasons.indexOf(QStringLiteral("Schuh Rechts: Widerstand zu hoch")));
    const int low = int(f.reasons.indexOf(QStringLiteral("Schuh Links: Widerstand zu tief")));
    // Code " 36" adds its 2 to both the high and the low category, as CategoriesOf showed. " 32"
    // adds 3 to high only, and " -10" goes to category 8.
    EXPECT_EQ(f.perReason.at(high), QList<int>({2, 3}));
    EXPECT_EQ(f.perReason.at(low), QList<int>({2, 0}));
    EXPECT_EQ(f.perReason.at(8), QList<int>({0, 1}));
    EXPECT_EQ(f.departments, QStringList({QStringLiteral("Lager"), QStringLiteral("Prüffeld")}));
    // Lager failed 2 then 3. Its verdicts include passes, so the first week has 10 + 2 = 12.
    EXPECT_EQ(f.failedPerDepartment.at(0), QList<int>({2, 3}));
    EXPECT_EQ(f.verdictsPerDepartment.at(0), QList<int>({12, 3}));
    // failedPerWeek counts failed verdicts, not reasons. Week one has 2, although " 36" gives two
    // reasons; week two has 1 + 3 = 4.
    EXPECT_EQ(f.failedPerWeek, QList<int>({2, 4}));
}

TEST(RecentResultTest, AskersAtTheSameTimeShareOneMakingAndLaterOnesGetAFreshOne)
{
    // RecentResult keeps each key's result for the 2000 ms given. Get takes a key, the current
    // time in ms and a function that makes the result.
    RecentResult recent(2000);
    std::atomic<int> made{0};
    const auto slow = [&] {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return QStringLiteral("Bild %1").arg(made.load());
    };
    std::vector<std::thread> askers;
    std::vector<QString> got(20);
    // Twenty threads ask for the same key at time 1000 while making takes 100 ms; only one call
    // runs, and every thread gets its result.
    for (int i = 0; i < 20; ++i)
        askers.emplace_back([&, i] { got[size_t(i)] = recent.Get(QStringLiteral("2025-03-14"), 1000, slow); });
    for (std::thread &t : askers)
        t.join();
    EXPECT_EQ(made.load(), 1);
    for (const QString &g : got)
        EXPECT_EQ(g, QStringLiteral("Bild 1"));

    // At 3000, exactly 2000 ms after the making at 1000, the kept result is still served; at 3001
    // it is made anew.
    EXPECT_EQ(recent.Get(QStringLiteral("2025-03-14"), 3000, slow), QStringLiteral("Bild 1"));
    EXPECT_EQ(recent.Get(QStringLiteral("2025-03-14"), 3001, slow), QStringLiteral("Bild 2"));
    // Another day is another picture.
    EXPECT_EQ(recent.Get(QStringLiteral("2025-03-15"), 3002, slow), QStringLiteral("Bild 3"));
}

TEST(RecentResultTest, AFailureReachesOnlyItsCallerAndTheNextOneTriesAgain)
{
    RecentResult recent(2000);
    // The exception reaches the caller and no result is kept, so the next Get runs its own
    // function.
    EXPECT_THROW(recent.Get(QStringLiteral("k"), 0, []() -> QString { throw std::runtime_error("Datenbank weg"); }), std::runtime_error);
    EXPECT_EQ(recent.Get(QStringLiteral("k"), 1, [] { return QStringLiteral("wieder da"); }), QStringLiteral("wieder da"));
}
