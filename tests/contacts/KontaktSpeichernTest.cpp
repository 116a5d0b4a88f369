/*
 * Tests TKontakt::SpeichereDaten. It writes a contact's master data to KONTAKTDATEN and, by kind,
 * its employee, customer or supplier row. A failed save undoes those rows and the record's own
 * fields. The fixture fixes the clock so the "since" dates are predictable. It seeds master
 * settings for start numbers and the standard password. The tests cover defaults for empty fields,
 * numbering from start number and auto-increment key, password digests, failure and retry, and a
 * save inside a transaction the caller opened.
 */
#include "config/uFDM.h"
#include "contacts/uKontakt.h"
#include "contacts/ufdmKontakt.h"
#include "notices/uFKurzmeldung.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/RecordingPresenter.h"

#include <QLabel>

namespace {

// MD5 of "Start123", of "Grün!" in Windows-1252 and of empty text, as md5sum gives them.
const QString kDigestStart123 = QStringLiteral("A1E9D10F3F39612885ACE58A44B98A09");
const QString kDigestGruen = QStringLiteral("14595ADE702FCD80F753106D94F45C18");
const QString kDigestLeer = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");

// Box text shown when the supplier row is rejected.
const QString kNotSaved = QStringLiteral("NICHT gespeichert");

class KontaktSpeichern : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        // The fixed clock determines the DEBITOR_SEIT and KREDITOR_SEIT values checked below.
        Clock::SetFixedForTesting(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)));
    }

    // cloneFlag defaults to a null QString, stored as empty text, so no station copy is made and
    // every lookup reads the master.
    static void Master(const QString &module, const QString &key, const QString &value, const QString &cloneFlag = QString())
    {
        Insert(QStringLiteral("EINSTELLUNGEN_MASTER"), {{QStringLiteral("MODUL"), module},
                                                        {QStringLiteral("KEY1"), key},
                                                        {QStringLiteral("WERT"), value},
                                                        {QStringLiteral("KLONEN"), cloneFlag}});
    }

    // Init clears _NeuerDatensatz, so it is set again afterwards to make the save insert rather
    // than update.
    static TKontakt Neu(const char *kind)
    {
        TKontakt k;
        k.Init(QLatin1String(kind));
        k._NeuerDatensatz = true;
        return k;
    }

    // The where clause is spliced into the SQL as text, and the result is compared as a string, so
    // numbers are compared as text.
    static QString Col(const QString &table, const QString &column, const QString &where)
    {
        return Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(column, table, where)).toString();
    }

    static int Contacts() { return Db().Count(QStringLiteral("KONTAKTDATEN")); }

    // The short confirmation window must be visible and its label lbl0 must read "Gespeichert!".
    static void ExpectShortMessage()
    {
        EXPECT_TRUE(FKurzmeldung->isVisible());
        auto *label = FKurzmeldung->findChild<QLabel *>(QStringLiteral("lbl0"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Gespeichert!"));
    }
};

}  // namespace

TEST_F(KontaktSpeichern, NewEmployeeWithEmptyFieldsGetsTheDefaults)
{
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"));
    TKontakt k = Neu("Mitarbeiter");
    k.PLZ_ID = QStringLiteral("1");  // the postal code has no default: empty would hide the contact
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_TRUE(Boxes().boxes.empty());

    ASSERT_EQ(Contacts(), 1);
    ASSERT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 1);
    const QString kd = QStringLiteral("KONTAKTDATEN_ID = ") + k.Kontaktdaten_ID;
    // Each of the three ids defaulted to 1, so their concatenation reads "111".
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("CONCAT(ANREDE_ID, TITEL_ID, GESCHLECHT_ID)"), kd), QStringLiteral("111"));
    // An empty birthday is stored as 1000-01-01 and read back into the record in German form.
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("GEBURTSTAG"), kd), QStringLiteral("1000-01-01"));
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("CONCAT(INAKTIV, MITARBEITER, DEBITOR, KREDITOR, WEBKONTAKT)"), kd),
              QStringLiteral("NJNNN"));

    const QString ma = QStringLiteral("MITARBEITER_ID = ") + k.Mitarbeiter_ID;
    // A new employee without a password gets the digest of the master's standard password, as
    // upper-case hex.
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("PASSWORT"), ma), kDigestStart123);
    // CONCAT gives NULL if any part is NULL, so "[|]" shows that login and staff number were
    // written as empty text.
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("CONCAT('[', LOGINNAME, '|', PERSONALNUMMER, ']')"), ma),
              QStringLiteral("[|]"));
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("CONCAT(ABTEILUNG_ID, BENUTZERGRUPPE_ID, MA_ANG_STATUS_ID)"), ma),
              QStringLiteral("111"));
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("CONCAT(GESPERRT, INAKTIV)"), ma), QStringLiteral("NN"));
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("KONTAKTDATEN_ID"), ma), k.Kontaktdaten_ID);

    // The record now tells what it wrote.
    EXPECT_FALSE(k._NeuerDatensatz);
    EXPECT_TRUE(k.Mitarbeiter);
    EXPECT_EQ(k.Passwort, kDigestStart123);
    EXPECT_EQ(k.Anrede_ID, QStringLiteral("1"));
    EXPECT_EQ(k.Geburtstag, QStringLiteral("01.01.1000"));
    EXPECT_EQ(k.Abteilung_ID, QStringLiteral("1"));

    // The lookup rows with id 1 make the new employee findable.
    TKontakt gefunden;
    gefunden.Init(QStringLiteral("Mitarbeiter"));
    // Finding the new employee through the search shows the default lookup ids lead to existing
    // rows.
    gefunden.Suchen(k.Mitarbeiter_ID, QStringLiteral("MITARBEITER_ID"), true);
    gefunden.LadeDaten();
    EXPECT_EQ(gefunden.Kontaktdaten_ID, k.Kontaktdaten_ID);

    // A second save updates the same rows.
    k.Nachname = QStringLiteral("Neumann");
    // _NeuerDatensatz is now false, so this save updates the rows it inserted.
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_EQ(Contacts(), 1);
    EXPECT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 1);
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("NACHNAME"), kd), QStringLiteral("Neumann"));
}

TEST_F(KontaktSpeichern, PasswordDigestIsTakenOverWindows1252AndMissingPasswordIsEmptyText)
{
    // The digest is taken over the Windows-1252 bytes of the password.
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Grün!"));
    TKontakt a = Neu("Mitarbeiter");
    ASSERT_TRUE(a.SpeichereDaten());
    EXPECT_EQ(a.Passwort, kDigestGruen);

    // With no master row, the key store shows its box. The save still succeeds and stores the
    // digest of empty text.
    Db().Exec(QStringLiteral("DELETE FROM EINSTELLUNGEN_MASTER"));
    TKontakt b = Neu("Mitarbeiter");
    ASSERT_TRUE(b.SpeichereDaten());
    EXPECT_EQ(b.Passwort, kDigestLeer);
    ASSERT_EQ(Boxes().boxes.size(), 1u);
    EXPECT_TRUE(Boxes().boxes[0].text.contains(QStringLiteral("Key:      STANDARDPASSWORT")));
}

TEST_F(KontaktSpeichern, ExistingEmployeeKeepsItsPasswordAndWritesItsFields)
{
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"), QStringLiteral("Ja"));
    // An existing employee with its own stored digest and GESPERRT set to J.
    Employee(5, QStringLiteral("Alt"), QStringLiteral("Anton"), {},
             {{QStringLiteral("PASSWORT"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF")},
              {QStringLiteral("GESPERRT"), QStringLiteral("J")}});
    TKontakt k;
    k.Init(QStringLiteral("Mitarbeiter"));
    k.Suchen(QStringLiteral("5"), QStringLiteral("MITARBEITER_ID"), true);
    k.LadeDaten();
    k.Loginname = QStringLiteral("aalt");
    // Geloescht is written to INAKTIV.
    k.Geloescht = true;
    ASSERT_TRUE(k.SpeichereDaten());

    // The stored digest is kept: the standard password applies only where no password was set.
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("PASSWORT"), QStringLiteral("MITARBEITER_ID = 5")),
              QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    // "aaltJJ" is LOGINNAME aalt, GESPERRT J (kept) and INAKTIV J (from Geloescht).
    EXPECT_EQ(
        Col(QStringLiteral("MITARBEITER"), QStringLiteral("CONCAT(LOGINNAME, GESPERRT, INAKTIV)"), QStringLiteral("MITARBEITER_ID = 5")),
        QStringLiteral("aaltJJ"));
    // The standard password was read, and cloned for the station.
    EXPECT_EQ(Db().Count(QStringLiteral("EINSTELLUNGEN")), 1);
    // Flagged inactive, the employee drops out of the ordinary search.
    TKontakt n;
    n.Init(QStringLiteral("Mitarbeiter"));
    n.Suchen(QStringLiteral("5"), QStringLiteral("MITARBEITER_ID"), true);
    EXPECT_EQ(fdmKontakt->quKontakt->RecordCount(), 0);
}

TEST_F(KontaktSpeichern, NewCustomerGetsItsRunningNumberFromTheStartNumber)
{
    Master(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("10000"));
    // With start number 10000 and the next key 17, the running number is 10000 + 17 − 1 = 10016.
    Db().Exec(QStringLiteral("ALTER TABLE DEBITOREN AUTO_INCREMENT = 17"));
    TKontakt k = Neu("Debitor");
    k.Nachname = QStringLiteral("Kundin");
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_TRUE(Boxes().boxes.empty());
    // Customers get no short confirmation, unlike suppliers.
    EXPECT_FALSE(FKurzmeldung->isVisible());

    EXPECT_EQ(k.Debitor_ID, QStringLiteral("17"));
    EXPECT_EQ(k.DebitorNr, QStringLiteral("10016"));
    const QString where = QStringLiteral("DEBITOR_ID = 17");
    EXPECT_EQ(Col(QStringLiteral("DEBITOREN"), QStringLiteral("CONCAT_WS('/', DEBITORNR, DEBITORNR_RE, DEBITORNR_WE)"), where),
              QStringLiteral("10016/10016/10016"));
    // Group 0 and shop −1 are written to the row, while the record's own fields stay empty.
    EXPECT_EQ(Col(QStringLiteral("DEBITOREN"), QStringLiteral("CONCAT_WS('/', DEBITOREN_GRUPPE_ID, DEBITOR_SHOP_ID, INAKTIV)"), where),
              QStringLiteral("0/-1/N"));
    EXPECT_EQ(Col(QStringLiteral("DEBITOREN"), QStringLiteral("DEBITOR_SEIT"), where), QStringLiteral("2026-12-13"));
    EXPECT_EQ(Col(QStringLiteral("DEBITOREN"), QStringLiteral("KONTAKTDATEN_ID"), where), k.Kontaktdaten_ID);
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("CONCAT(MITARBEITER, DEBITOR, KREDITOR)"),
                  QStringLiteral("KONTAKTDATEN_ID = ") + k.Kontaktdaten_ID),
              QStringLiteral("NJN"));
    // The group and shop fields themselves stay empty.
    EXPECT_TRUE(k.Debitoren_Gruppe_ID.isEmpty());
    EXPECT_TRUE(k.Debitor_Shop_ID.isEmpty());

    // Recipient numbers always follow the customer's own number.
    k.DebitorNr_RE = QStringLiteral("99999");
    k.DebitorNr = QStringLiteral("10500");
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_EQ(Col(QStringLiteral("DEBITOREN"), QStringLiteral("CONCAT_WS('/', DEBITORNR, DEBITORNR_RE, DEBITORNR_WE)"), where),
              QStringLiteral("10500/10500/10500"));
    // The second save updated the row instead of adding one.
    EXPECT_EQ(Db().Count(QStringLiteral("DEBITOREN")), 1);
}

TEST_F(KontaktSpeichern, NewSupplierIsNumberedAndConfirmed)
{
    Master(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("70000"));
    // 70000 + 5 − 1 gives the supplier number 70004.
    Db().Exec(QStringLiteral("ALTER TABLE KREDITOREN AUTO_INCREMENT = 5"));
    TKontakt k = Neu("Kreditor");
    k.Kunden_Nr = QStringLiteral("K-123");
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_TRUE(Boxes().boxes.empty());
    ExpectShortMessage();

    EXPECT_EQ(k.Kreditor_ID, QStringLiteral("5"));
    EXPECT_EQ(k.Kreditor_Nr, QStringLiteral("70004"));
    // NAE_FREIE_ARTNR is written as 1, and KREDITOR_SEIT takes the fixed clock's day.
    EXPECT_EQ(
        Col(QStringLiteral("KREDITOREN"), QStringLiteral("CONCAT_WS('/', NAE_FREIE_ARTNR, KREDITOR_SEIT, KREDITOR_NR, KUNDEN_NR, INAKTIV)"),
            QStringLiteral("KREDITOR_ID = 5")),
        QStringLiteral("1/2026-12-13/70004/K-123/N"));
}

TEST_F(KontaktSpeichern, RejectedSupplierUpdateIsReportedAndLeavesNothing)
{
    Master(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("70000"));
    TKontakt k = Neu("Kreditor");
    // The contact row is written before the supplier row fails. Its rollback leaves no contact,
    // and the record's keys and new flag return to their state before the save.
    k.Kunden_Nr = QString(60, QLatin1Char('9'));  // longer than the column
    EXPECT_FALSE(k.SpeichereDaten());
    EXPECT_EQ(Boxes().Texts(), QStringList{kNotSaved});
    EXPECT_FALSE(FKurzmeldung->isVisible());
    EXPECT_EQ(Contacts(), 0);
    EXPECT_EQ(Db().Count(QStringLiteral("KREDITOREN")), 0);
    EXPECT_TRUE(k._NeuerDatensatz);
    EXPECT_TRUE(k.Kontaktdaten_ID.isEmpty());
    EXPECT_TRUE(k.Kreditor_ID.isEmpty());

    // Called on its own, the supplier save reports the same.
    Boxes().Clear();
    Supplier(8, QStringLiteral("Bestand"));
    TKontakt b;
    b.Init(QStringLiteral("Kreditor"));
    b.Suchen(QStringLiteral("8"), QStringLiteral("KREDITOR_ID"), true);
    b.LadeDaten();
    b.Kunden_Nr = QString(60, QLatin1Char('9'));
    // Called alone on an existing supplier, the supplier save returns false and shows the same
    // box.
    EXPECT_FALSE(b.SpeichereDaten_Kreditor());
    EXPECT_EQ(Boxes().Texts(), QStringList{kNotSaved});
}

TEST_F(KontaktSpeichern, FailedSaveLeavesNoRowAndRetryMakesExactlyOne)
{
    // The standard password is cloned during the save; the clone goes with the rollback.
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"), QStringLiteral("Ja"));
    TKontakt k = Neu("Mitarbeiter");
    k.Nachname = QStringLiteral("Zweiter Versuch");
    // An overlong login fails the save without any box, unlike the supplier case.
    k.Loginname = QString(150, QLatin1Char('x'));  // longer than LOGINNAME
    EXPECT_FALSE(k.SpeichereDaten());
    EXPECT_TRUE(Boxes().boxes.empty());
    EXPECT_EQ(Contacts(), 0);
    EXPECT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 0);
    // The standard password copied during the save is rolled back with it.
    EXPECT_EQ(Db().Count(QStringLiteral("EINSTELLUNGEN")), 0);
    // The record is as before the save: still new, no keys of rows that do not exist.
    EXPECT_TRUE(k._NeuerDatensatz);
    EXPECT_TRUE(k.Kontaktdaten_ID.isEmpty());
    EXPECT_TRUE(k.Mitarbeiter_ID.isEmpty());
    EXPECT_TRUE(k.Passwort.isEmpty());
    // The failed save leaves no transaction open on the main connection.
    EXPECT_FALSE(FDM->MyCon->InTransaction());

    k.Loginname = QStringLiteral("zweiter");
    // The same record, keys reset by the rollback, saves once and makes exactly one row of each
    // kind.
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_EQ(Contacts(), 1);
    EXPECT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 1);
    EXPECT_EQ(Db().Count(QStringLiteral("EINSTELLUNGEN")), 1);
    EXPECT_EQ(Col(QStringLiteral("MITARBEITER"), QStringLiteral("KONTAKTDATEN_ID"), QStringLiteral("MITARBEITER_ID = ") + k.Mitarbeiter_ID),
              k.Kontaktdaten_ID);
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("NACHNAME"), QStringLiteral("KONTAKTDATEN_ID = ") + k.Kontaktdaten_ID),
              QStringLiteral("Zweiter Versuch"));
}

TEST_F(KontaktSpeichern, BirthdayInGermanFormatOnly)
{
    TKontakt k = Neu("Kunde");  // an unknown kind saves master data only
    // Day and month may have one digit, so "2.3.1975" is stored as 1975-03-02.
    k.Geburtstag = QStringLiteral("2.3.1975");
    ASSERT_TRUE(k.SpeichereDaten());
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("GEBURTSTAG"), QStringLiteral("KONTAKTDATEN_ID = ") + k.Kontaktdaten_ID),
              QStringLiteral("1975-03-02"));
    EXPECT_EQ(
        Db().Count(QStringLiteral("MITARBEITER")) + Db().Count(QStringLiteral("DEBITOREN")) + Db().Count(QStringLiteral("KREDITOREN")), 0);

    TKontakt f = Neu("Kunde");
    // The ISO form is rejected: the save returns false and leaves the record new.
    f.Geburtstag = QStringLiteral("1975-03-02");
    EXPECT_FALSE(f.SpeichereDaten());
    EXPECT_EQ(Contacts(), 1);  // the first one only: nothing of the failed save remains
    EXPECT_TRUE(f._NeuerDatensatz);
    EXPECT_TRUE(f.Kontaktdaten_ID.isEmpty());
}

TEST_F(KontaktSpeichern, CustomerWithoutStartNumberFailsWholeAndItsOwnSaveLetsTheFailureThrough)
{
    TKontakt k = Neu("Debitor");
    // With no start number the key store reports the missing key, and the whole save fails with
    // nothing written.
    EXPECT_FALSE(k.SpeichereDaten());
    EXPECT_EQ(Contacts(), 0);
    EXPECT_EQ(Db().Count(QStringLiteral("DEBITOREN")), 0);
    ASSERT_EQ(Boxes().boxes.size(), 1u);  // the key store's own message
    EXPECT_TRUE(Boxes().boxes[0].text.contains(QStringLiteral("Modul: DEBITOR\r\nKey:      STARTNUMMER")));
    EXPECT_FALSE(k.Debitor);  // the role flag went back with the rest

    // A start number that is not a number.
    Master(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("keine Zahl"));
    TKontakt d;
    d.Init(QStringLiteral("Debitor"));
    d._NeuerDatensatz = true;
    // The contact row already exists, so only the customer part runs.
    d.Kontaktdaten_ID =
        QString::number(Insert(QStringLiteral("KONTAKTDATEN"), {{QStringLiteral("NACHNAME"), QStringLiteral("Vorhanden")}}));
    // Called on its own, the customer save lets the conversion error escape as EConvertError. No
    // DEBITOREN row remains, and the record keeps no id and stays new.
    EXPECT_THROW(d.SpeichereDaten_Debitor(), EConvertError);
    EXPECT_EQ(Db().Count(QStringLiteral("DEBITOREN")), 0);
    EXPECT_TRUE(d.Debitor_ID.isEmpty());
    EXPECT_TRUE(d._NeuerDatensatz);
}

TEST_F(KontaktSpeichern, SaveInsideACallersTransactionUndoesOnlyItselfAndLeavesTheCommitToTheCaller)
{
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"));
    // A query of the caller's own on the same connection, inside the transaction the caller opens.
    TMyQuery eigene(FDM->MyCon);
    FDM->MyCon->StartTransaction();
    eigene.SQL.SetText(QStringLiteral("Insert Into LAENDER Set LAND = :Land"));
    eigene.ParamByName(QStringLiteral("LAND")).SetAsString(QStringLiteral("Österreich"));
    eigene.ExecSQL();

    TKontakt schlecht = Neu("Mitarbeiter");
    schlecht.Loginname = QString(150, QLatin1Char('x'));
    // The failed save inside the caller's transaction leaves that transaction open.
    EXPECT_FALSE(schlecht.SpeichereDaten());
    EXPECT_TRUE(FDM->MyCon->InTransaction());

    TKontakt gut = Neu("Mitarbeiter");
    gut.Nachname = QStringLiteral("Im Rahmen");
    ASSERT_TRUE(gut.SpeichereDaten());
    // A successful save inside the caller's transaction does not commit it.
    EXPECT_TRUE(FDM->MyCon->InTransaction());
    // Not yet visible to anybody else.
    EXPECT_EQ(Contacts(), 0);

    FDM->MyCon->Commit();
    // The caller's own insert survives the failed save's undo, so that undo reached only the
    // save's own work.
    EXPECT_EQ(Db().Count(QStringLiteral("LAENDER"), QStringLiteral("LAND = 'Österreich'")), 1);
    EXPECT_EQ(Contacts(), 1);
    EXPECT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 1);
    // The where clause "1" selects every row, and only one exists.
    EXPECT_EQ(Col(QStringLiteral("KONTAKTDATEN"), QStringLiteral("NACHNAME"), QStringLiteral("1")), QStringLiteral("Im Rahmen"));

    // A caller that rolls back takes the save with it.
    FDM->MyCon->StartTransaction();
    TKontakt verworfen = Neu("Mitarbeiter");
    ASSERT_TRUE(verworfen.SpeichereDaten());
    // Rolling back the caller's transaction discards the save inside it, so the count stays at
    // one.
    FDM->MyCon->Rollback();
    EXPECT_EQ(Contacts(), 1);
}
