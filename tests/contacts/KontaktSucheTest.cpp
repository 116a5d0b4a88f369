/*
 * Runs TKontakt searches against the fixture's database and checks the rows found and the fields
 * that LadeDaten loads. Each test inserts contacts through the fixture helpers. It then calls
 * Suchen, or SuchenInklGeloeschterDS to include inactive rows, which leaves its result in
 * fdmKontakt->quKontakt. After that it reads either that query or the TKontakt fields filled by
 * LadeDaten. LadeDaten needs exactly one row. Otherwise it shows the kNichtEindeutig message,
 * which the recording presenter collects through Boxes(), and it keeps the previously loaded
 * values.
 */
#include "contacts/uKontakt.h"
#include "contacts/ufdmKontakt.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/RecordingPresenter.h"

#include <QApplication>
#include <QSet>

namespace {

// Exact text of the message shown when the last search gave no row or several rows. The "\r\n"
// breaks are part of the comparison.
const QString kNichtEindeutig = QStringLiteral(
    "Achtung!\r\nTKontakt: Der eingebene Suchbegriff führte zu keinem eindeutigen Ergebnis.\r\n\r\n"
    "Entweder wurde kein Datensatz, oder aber gleich mehrere gefunden.\r\n\r\nBitte versuchen Sie es erneut.");

// Adds helpers that build a TKontakt for one kind and read back the shared result query of the
// last search.
class KontaktSuche : public ContactsTest {
protected:
    // Returns a TKontakt already initialised with the given kind, so each search starts from a
    // fresh object.
    TKontakt Kontakt(const char *kind)
    {
        TKontakt k;
        k.Init(QLatin1String(kind));
        return k;
    }

    // The values of one column over the rows of the last search, in their order.
    static QStringList Column(const char *name)
    {
        // Walks every row from the first, so the list shows the query's sort order.
        QStringList values;
        TMyQuery *q = fdmKontakt->quKontakt;
        for (q->First(); !q->Eof(); q->Next())
            values << q->FieldByName(QLatin1String(name)).AsString();
        // Moves the cursor back to the first row after the walk, so later reads from the same
        // query start there again.
        q->First();
        return values;
    }
    // Row count of the shared result query, which every search of every TKontakt writes into.
    static int Rows() { return fdmKontakt->quKontakt->RecordCount(); }
};

}  // namespace

// Employee IDs match exactly, so "42" does not find 420. Customer IDs match as a prefix, so "42"
// finds 42, 420 and 4200 in ascending order. With three rows, LadeDaten shows the message and
// leaves Debitor_ID empty.
TEST_F(KontaktSuche, EmployeeIdMatchesExactlyOtherIdsAsPrefix)
{
    Employee(42, QStringLiteral("Zweiundvierzig"));
    Employee(420, QStringLiteral("Vierhundertzwanzig"));
    TKontakt k = Kontakt("Mitarbeiter");
    k.Suchen(QStringLiteral("42"), QStringLiteral("MITARBEITER_ID"), false);
    ASSERT_EQ(Rows(), 1);
    k.LadeDaten();
    EXPECT_EQ(k.Mitarbeiter_ID, QStringLiteral("42"));
    EXPECT_EQ(k.Nachname, QStringLiteral("Zweiundvierzig"));

    for (int id : {42, 420, 4200})
        Customer(id, QStringLiteral("Kunde %1").arg(id));
    TKontakt d = Kontakt("Debitor");
    d.Suchen(QStringLiteral("42"), QStringLiteral("DEBITOR_ID"), true);
    EXPECT_EQ(Column("DEBITOR_ID"), QStringList({QStringLiteral("42"), QStringLiteral("420"), QStringLiteral("4200")}));
    d.LadeDaten();
    EXPECT_EQ(Boxes().Texts(), QStringList{kNichtEindeutig});
    EXPECT_TRUE(d.Debitor_ID.isEmpty());
}

TEST_F(KontaktSuche, ContactKeyMatchesExactlyInEveryKind)
{
    // Setting AUTO_INCREMENT first gives the two contacts the keys 5 and 50. A prefix search for
    // "5" would therefore find both rows, and only an exact match finds just one.
    Db().Exec(QStringLiteral("ALTER TABLE KONTAKTDATEN AUTO_INCREMENT = 5"));
    const int fuenf = Employee(1, QStringLiteral("Fünf"));
    Db().Exec(QStringLiteral("ALTER TABLE KONTAKTDATEN AUTO_INCREMENT = 50"));
    Employee(2, QStringLiteral("Fünfzig"));
    // Confirms that the helper returns the new contact key, which the rest of the test depends on.
    ASSERT_EQ(fuenf, 5);
    TKontakt k = Kontakt("Mitarbeiter");
    k.Suchen(QStringLiteral("5"), QStringLiteral("KONTAKTDATEN_ID"), true);
    k.LadeDaten();
    // No message means LadeDaten found exactly one row.
    EXPECT_TRUE(Boxes().boxes.empty());
    EXPECT_EQ(k.Nachname, QStringLiteral("Fünf"));

    // The contact key works the same way for the customer kind, here with a descending sort.
    const int kunde = Customer(9, QStringLiteral("Kundin"));
    TKontakt d = Kontakt("Debitor");
    d.Suchen(QString::number(kunde), QStringLiteral("KONTAKTDATEN_ID"), false);
    d.LadeDaten();
    EXPECT_EQ(d.Debitor_ID, QStringLiteral("9"));
}

// Each text field finds employee 7 from the start of its value. Employee 8 has none of these
// values, so each case must return exactly one ID. The FIRMA term "schwell" still finds
// "Schwellwerk GmbH", so the comparison ignores letter case.
TEST_F(KontaktSuche, TextFieldsMatchAsPrefix)
{
    // Insert returns the new row's key, which is used below as the contact's PLZ_ID.
    const int plz = Insert(QStringLiteral("PLZ"), {{QStringLiteral("PLZ"), QStringLiteral("70173")},
                                                   {QStringLiteral("ORT"), QStringLiteral("Stuttgart")},
                                                   {QStringLiteral("LAENDER_ID"), 1}});
    Employee(7, QStringLiteral("Maier"), QStringLiteral("Anna"),
             {{QStringLiteral("FIRMA"), QStringLiteral("Schwellwerk GmbH")},
              {QStringLiteral("STRASSE1"), QStringLiteral("Hauptstraße 1")},
              {QStringLiteral("STRASSE2"), QStringLiteral("Hinterhaus")},
              {QStringLiteral("PLZ_ID"), QString::number(plz)}},
             {{QStringLiteral("PERSONALNUMMER"), QStringLiteral("P-0815")}, {QStringLiteral("LOGINNAME"), QStringLiteral("amaier")}});
    Employee(8, QStringLiteral("Huber"), QStringLiteral("Bernd"));

    struct Case {
        const char *field;
        const char *begriff;
    };
    for (const Case &c :
         {Case{"PERSONALNUMMER", "P-08"}, Case{"LOGINNAME", "ama"}, Case{"FIRMA", "schwell"}, Case{"NACHNAME", "Mai"},
          Case{"VORNAME", "An"}, Case{"STRASSE1", "Haupt"}, Case{"STRASSE2", "Hinter"}, Case{"PLZ", "701"}, Case{"ORT", "Stutt"}}) {
        TKontakt k = Kontakt("Mitarbeiter");
        k.Suchen(QString::fromUtf8(c.begriff), QLatin1String(c.field), true);
        EXPECT_EQ(Column("MITARBEITER_ID"), QStringList{QStringLiteral("7")}) << c.field;
    }
}

// The term is bound as a parameter, and only "|" is escaped by doubling. A leading "%" therefore
// matches any start, so "%müller" finds Müller and Obermüller, and "_" matches one character.
// Quotes, apostrophes and backslashes compare as plain text, so "Back\s" finds "Back\slash" but
// not "Backslash". Terms shaped like SQL conditions find nothing.
TEST_F(KontaktSuche, WildcardsKeepTheirMeaningAndQuotesAreJustText)
{
    Employee(1001, QStringLiteral("Müller"));
    Employee(1002, QStringLiteral("Obermüller"));
    Employee(1003, QStringLiteral("Schmidt"));
    Employee(1004, QStringLiteral("O\"Brien"));
    Employee(1005, QStringLiteral("Brien"));
    Employee(1006, QStringLiteral("Back\\slash"));
    Employee(1007, QStringLiteral("Backslash"));
    Employee(1008, QStringLiteral("D'Artagnan"));
    Employee(1009, QStringLiteral("Pipe|Name"));

    struct Case {
        QString begriff;
        QStringList ids;
    };
    const Case cases[] = {
        {QStringLiteral("%müller"), {QStringLiteral("1001"), QStringLiteral("1002")}},
        {QStringLiteral("M_ller"), {QStringLiteral("1001")}},
        {QStringLiteral("O\"Brien"), {QStringLiteral("1004")}},
        {QStringLiteral("Back\\s"), {QStringLiteral("1006")}},
        {QStringLiteral("D'Art"), {QStringLiteral("1008")}},
        {QStringLiteral("Pipe|"), {QStringLiteral("1009")}},
        {QStringLiteral("\" OR \"1\"=\"1"), {}},
        {QStringLiteral("x\" OR KONTAKTDATEN.NACHNAME Like \"%"), {}},
    };
    for (const Case &c : cases) {
        TKontakt k = Kontakt("Mitarbeiter");
        k.Suchen(c.begriff, QStringLiteral("NACHNAME"), true);
        // Sorted before the comparison, because this test checks which rows are found, not their
        // order.
        QStringList ids = Column("MITARBEITER_ID");
        ids.sort();
        EXPECT_EQ(ids, c.ids) << c.begriff.toStdString();
    }
    // The table counts confirm that none of the searches added or removed a row.
    EXPECT_EQ(Db().Count(QStringLiteral("KONTAKTDATEN")), 9);
    EXPECT_EQ(Db().Count(QStringLiteral("MITARBEITER")), 9);
}

TEST_F(KontaktSuche, InactiveRowsOnlyWhenAskedForAndRoleFlagAlwaysRequired)
{
    // The master data's INAKTIV stays "N": the role table's flag is the one that counts.
    Employee(10, QStringLiteral("Inaktiv"), QStringLiteral("Ida"), {}, {{QStringLiteral("INAKTIV"), QStringLiteral("J")}});
    Employee(11, QStringLiteral("Ohnerolle"), QStringLiteral("Olaf"), {{QStringLiteral("MITARBEITER"), QStringLiteral("N")}});
    Employee(12, QStringLiteral("Kleinj"), QStringLiteral("Karl"), {{QStringLiteral("MITARBEITER"), QStringLiteral("j")}});
    Customer(20, QStringLiteral("Altkunde"), {}, {{QStringLiteral("INAKTIV"), QStringLiteral("J")}});
    Supplier(30, QStringLiteral("Altlieferant"), {}, {{QStringLiteral("GELOESCHT"), QStringLiteral("J")}});
    Supplier(31, QStringLiteral("Ruhelieferant"), {}, {{QStringLiteral("INAKTIV"), QStringLiteral("J")}});

    struct Case {
        const char *kind;
        const char *field;
        const char *begriff;
        int ordinary;
        int inclusive;
    };
    for (const Case &c : {Case{"Mitarbeiter", "MITARBEITER_ID", "10", 0, 1}, Case{"Mitarbeiter", "MITARBEITER_ID", "11", 0, 0},
                          Case{"Mitarbeiter", "MITARBEITER_ID", "12", 0, 0}, Case{"Debitor", "DEBITOR_ID", "20", 0, 1},
                          Case{"Kreditor", "KREDITOR_ID", "30", 0, 1}, Case{"Kreditor", "KREDITOR_ID", "31", 1, 1}}) {
        TKontakt k = Kontakt(c.kind);
        k.Suchen(QLatin1String(c.begriff), QLatin1String(c.field), true);
        EXPECT_EQ(Rows(), c.ordinary) << c.kind << " " << c.begriff;
        k.SuchenInklGeloeschterDS(QLatin1String(c.begriff), QLatin1String(c.field), true);
        EXPECT_EQ(Rows(), c.inclusive) << c.kind << " " << c.begriff;
    }

    // After the inclusive search the ordinary one hides inactive rows again.
    TKontakt k = Kontakt("Mitarbeiter");
    // Geloescht is loaded from the role table's INAKTIV. The following ordinary search shows that
    // the inclusive mode does not carry over to later calls.
    k.SuchenInklGeloeschterDS(QStringLiteral("10"), QStringLiteral("MITARBEITER_ID"), true);
    k.LadeDaten();
    EXPECT_TRUE(k.Geloescht);
    k.Suchen(QStringLiteral("10"), QStringLiteral("MITARBEITER_ID"), true);
    EXPECT_EQ(Rows(), 0);
}

// Every lookup join is an inner join, so a contact whose PLZ, country, salutation, title,
// department or status row is missing is not found, even by the inclusive search.
TEST_F(KontaktSuche, MissingLookupRowsHideTheContact)
{
    struct Case {
        const char *what;
        QVariantMap kd;
        QVariantMap ma;
    };
    // Postal code row whose LAENDER_ID points to no country row, used for the "country" case.
    const int plzOhneLand =
        Insert(QStringLiteral("PLZ"), {{QStringLiteral("PLZ"), QStringLiteral("99999")}, {QStringLiteral("LAENDER_ID"), 77}});
    const Case cases[] = {
        {"postal code", {{QStringLiteral("PLZ_ID"), QStringLiteral("55")}}, {}},
        {"country", {{QStringLiteral("PLZ_ID"), QString::number(plzOhneLand)}}, {}},
        {"salutation", {{QStringLiteral("ANREDE_ID"), 55}}, {}},
        {"title", {{QStringLiteral("TITEL_ID"), 55}}, {}},
        {"department", {}, {{QStringLiteral("ABTEILUNG_ID"), 55}}},
        {"status", {}, {{QStringLiteral("MA_ANG_STATUS_ID"), 55}}},
    };
    // Incremented before each use, so the cases get IDs 101 to 106.
    int id = 100;
    for (const Case &c : cases) {
        ++id;
        Employee(id, QStringLiteral("Verwaist"), QStringLiteral("Vera"), c.kd, c.ma);
        TKontakt k = Kontakt("Mitarbeiter");
        k.SuchenInklGeloeschterDS(QString::number(id), QStringLiteral("MITARBEITER_ID"), true);
        EXPECT_EQ(Rows(), 0) << c.what;
    }
    // A contact built only from the helper's defaults is found, so the defaults point at existing
    // lookup rows.
    Employee(200, QStringLiteral("Vollständig"));
    TKontakt k = Kontakt("Mitarbeiter");
    k.Suchen(QStringLiteral("200"), QStringLiteral("MITARBEITER_ID"), true);
    EXPECT_EQ(Rows(), 1);
}

// An empty term becomes the pattern "%" and matches all four employees. By name, ascending gives
// Adler (53), Bauer Anna (52), Bauer Zoe (51), Zander (54), and descending reverses it. By PLZ,
// 10115 (54) comes before 10117, and the three employees there are ordered by name in the same
// direction.
TEST_F(KontaktSuche, SortOrders)
{
    const int plzA = Insert(QStringLiteral("PLZ"), {{QStringLiteral("PLZ"), QStringLiteral("10115")}, {QStringLiteral("LAENDER_ID"), 1}});
    const int plzB = Insert(QStringLiteral("PLZ"), {{QStringLiteral("PLZ"), QStringLiteral("10117")}, {QStringLiteral("LAENDER_ID"), 1}});
    Employee(51, QStringLiteral("Bauer"), QStringLiteral("Zoe"), {{QStringLiteral("PLZ_ID"), QString::number(plzB)}});
    Employee(52, QStringLiteral("Bauer"), QStringLiteral("Anna"), {{QStringLiteral("PLZ_ID"), QString::number(plzB)}});
    Employee(53, QStringLiteral("Adler"), QStringLiteral("Max"), {{QStringLiteral("PLZ_ID"), QString::number(plzB)}});
    Employee(54, QStringLiteral("Zander"), QStringLiteral("Eva"), {{QStringLiteral("PLZ_ID"), QString::number(plzA)}});

    struct Case {
        const char *field;
        const char *begriff;
        bool up;
        QStringList ids;
    };
    const Case cases[] = {
        {"NACHNAME", "", true, {"53", "52", "51", "54"}},
        {"NACHNAME", "", false, {"54", "51", "52", "53"}},
        {"PLZ", "101", true, {"54", "53", "52", "51"}},
        {"PLZ", "101", false, {"51", "52", "53", "54"}},
    };
    for (const Case &c : cases) {
        TKontakt k = Kontakt("Mitarbeiter");
        k.Suchen(QLatin1String(c.begriff), QLatin1String(c.field), c.up);
        EXPECT_EQ(Column("MITARBEITER_ID"), c.ids) << c.field << " " << c.up;
    }
}

// For each field the run must leave the shared query inactive and the override cursor cleared. The
// following LadeDaten then shows the message and keeps the employee loaded before.
TEST_F(KontaktSuche, UnrecognisedFieldFindsNothingAndChangesNothing)
{
    Employee(42, QStringLiteral("Zweiundvierzig"));
    TKontakt k = Kontakt("Mitarbeiter");
    k.Suchen(QStringLiteral("42"), QStringLiteral("MITARBEITER_ID"), true);
    k.LadeDaten();
    ASSERT_EQ(k.Mitarbeiter_ID, QStringLiteral("42"));

    for (const QString &field : {QStringLiteral("GEHALT"), QStringLiteral("mitarbeiter_id"), QStringLiteral("NACHNAME; DROP TABLE PLZ")}) {
        Boxes().Clear();
        k.Suchen(QStringLiteral("1=1) OR (1=1"), field, true);
        EXPECT_FALSE(fdmKontakt->quKontakt->Active()) << field.toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        k.LadeDaten();
        EXPECT_EQ(Boxes().Texts(), QStringList{kNichtEindeutig});
        EXPECT_EQ(k.Mitarbeiter_ID, QStringLiteral("42"));
    }
    // The term stands alone as the condition, as a parameter.
    k.Suchen(QStringLiteral("42"), QStringLiteral("GEHALT"), true);
    // The lines still hold the statement built for GEHALT, with the term bound only as
    // ":Suchbegriff" on the condition line.
    const QStringList lines = fdmKontakt->quKontakt->SQL.Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral(":Suchbegriff"));
    EXPECT_EQ(lines[3], QStringLiteral("GEHALT ASC, KONTAKTDATEN.NACHNAME ASC, KONTAKTDATEN.VORNAME ASC"));
    // The single PLZ row is still there after the search with the semicolon name.
    EXPECT_EQ(Db().Count(QStringLiteral("PLZ")), 1);
}

// A kind without a statement head ends the search with no active query, no leftover cursor and no
// message.
TEST_F(KontaktSuche, SearchOfAnUnknownKindEndsQuietly)
{
    Employee(42, QStringLiteral("Zweiundvierzig"));
    TKontakt k;
    k.Init(QStringLiteral("Kunde"));
    Boxes().Clear();
    k.Suchen(QStringLiteral("42"), QStringLiteral("MITARBEITER_ID"), true);
    EXPECT_FALSE(fdmKontakt->quKontakt->Active());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Boxes().boxes.empty());
}

// Employee 63 is loaded first, so the later failed loads can be checked against its values.
TEST_F(KontaktSuche, LoadNeedsExactlyOneRowAndKeepsTheRecordOtherwise)
{
    Employee(61, QStringLiteral("Doppelt"), QStringLiteral("Erster"));
    Employee(62, QStringLiteral("Doppelt"), QStringLiteral("Zweiter"));
    Employee(63, QStringLiteral("Einzeln"), QStringLiteral("Eins"), {},
             {{QStringLiteral("DATUM_ESD_MESSUNG"), QStringLiteral("2026-12-12 07:30:00")}});

    TKontakt k = Kontakt("Mitarbeiter");
    k.Suchen(QStringLiteral("63"), QStringLiteral("MITARBEITER_ID"), false);
    k.LadeDaten();
    ASSERT_TRUE(Boxes().boxes.empty());

    // "Doppelt" gives two rows and "Niemand" gives none. Both show the message and leave every
    // field, including the formatted measurement date, as it was.
    for (const QString &begriff : {QStringLiteral("Doppelt"), QStringLiteral("Niemand")}) {
        Boxes().Clear();
        k.Suchen(begriff, QStringLiteral("NACHNAME"), true);
        k.LadeDaten();
        EXPECT_EQ(Boxes().Texts(), QStringList{kNichtEindeutig}) << begriff.toStdString();
        EXPECT_EQ(k.Mitarbeiter_ID, QStringLiteral("63"));
        EXPECT_EQ(k.Nachname, QStringLiteral("Einzeln"));
        EXPECT_EQ(k.Vorname, QStringLiteral("Eins"));
        EXPECT_EQ(k.GetDatum_ESD_Messung(), QStringLiteral("12.12.2026 07:30:00"));
    }
}

// Fills many columns across both tables to check where each loaded field comes from. Abteilung is
// read from the master data's free text, while Abteilung_ID comes from the role table. Geloescht
// follows MITARBEITER.INAKTIV even though KONTAKTDATEN.INAKTIV is "N". Dates load as
// day.month.year.
TEST_F(KontaktSuche, EmployeeLoadsEveryColumnWithTheFirstTablesValue)
{
    const int land = Insert(QStringLiteral("LAENDER"), {{QStringLiteral("LAND"), QStringLiteral("Deutschland")}});
    const int plz = Insert(QStringLiteral("PLZ"), {{QStringLiteral("PLZ"), QStringLiteral("70173")},
                                                   {QStringLiteral("ORT"), QStringLiteral("Stuttgart")},
                                                   {QStringLiteral("LAENDER_ID"), land}});
    const int anrede = Insert(QStringLiteral("VORGABEN_ANREDE"), {{QStringLiteral("ANREDE"), QStringLiteral("Frau")}});
    const int abteilung = Insert(QStringLiteral("VORGABEN_ABTEILUNG"), {{QStringLiteral("ABTEILUNG"), QStringLiteral("SMD / AOI")}});
    // The length is passed explicitly, so the bytes after the embedded zero byte stay in the
    // array.
    const QByteArray foto("\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01", 18);
    const int kontakt = Employee(77, QStringLiteral("Schäfer"), QStringLiteral("Jana"),
                                 {{QStringLiteral("ANREDE_ID"), anrede},
                                  {QStringLiteral("PLZ_ID"), QString::number(plz)},
                                  {QStringLiteral("ABTEILUNG"), QStringLiteral("Freitext-Abteilung")},
                                  {QStringLiteral("INAKTIV"), QStringLiteral("N")},
                                  {QStringLiteral("GEBURTSTAG"), QStringLiteral("1975-03-02")},
                                  {QStringLiteral("IBAN2"), QStringLiteral("DE02")},
                                  {QStringLiteral("ZIVILSTAND_ID"), QStringLiteral("3")},
                                  {QStringLiteral("WEBKONTAKT"), QStringLiteral("j")},
                                  {QStringLiteral("DEBITOR"), QStringLiteral("J")}},
                                 {{QStringLiteral("ABTEILUNG_ID"), abteilung},
                                  {QStringLiteral("INAKTIV"), QStringLiteral("J")},
                                  {QStringLiteral("LOGINNAME"), QStringLiteral("jschaefer")},
                                  {QStringLiteral("PERSONALNUMMER"), QStringLiteral("4711")},
                                  {QStringLiteral("PASSWORT"), QStringLiteral("A14CB6F4E7BF27F3882B7BB1D38DBE64")},
                                  {QStringLiteral("GESPERRT"), QStringLiteral("N")},
                                  {QStringLiteral("ANMERKUNGEN"), QStringLiteral("Grüße\r\nZeile 2")},
                                  {QStringLiteral("FOTO"), foto}});

    TKontakt k = Kontakt("Mitarbeiter");
    // The inclusive search is needed because the role row is marked inactive.
    k.SuchenInklGeloeschterDS(QStringLiteral("77"), QStringLiteral("MITARBEITER_ID"), true);
    k.LadeDaten();
    ASSERT_TRUE(Boxes().boxes.empty());
    EXPECT_EQ(k.Kontaktdaten_ID, QString::number(kontakt));
    EXPECT_EQ(k.Mitarbeiter_ID, QStringLiteral("77"));
    EXPECT_EQ(k.Nachname, QStringLiteral("Schäfer"));
    EXPECT_EQ(k.Anrede, QStringLiteral("Frau"));
    EXPECT_EQ(k.Anrede_ID, QString::number(anrede));
    EXPECT_EQ(k.PLZ, QStringLiteral("70173"));
    EXPECT_EQ(k.Ort, QStringLiteral("Stuttgart"));
    EXPECT_EQ(k.Land, QStringLiteral("Deutschland"));
    EXPECT_EQ(k.Abteilung, QStringLiteral("Freitext-Abteilung"));  // KONTAKTDATEN's, not the department's
    EXPECT_EQ(k.Abteilung_ID, QString::number(abteilung));
    EXPECT_TRUE(k.Geloescht);  // MITARBEITER.INAKTIV, not KONTAKTDATEN.INAKTIV
    EXPECT_TRUE(k.Mitarbeiter);
    EXPECT_TRUE(k.Debitor);
    EXPECT_FALSE(k.Kreditor);
    EXPECT_FALSE(k.Webkontakt);  // lower-case j is no yes
    EXPECT_EQ(k.Geburtstag, QStringLiteral("02.03.1975"));
    EXPECT_EQ(k.Iban2, QStringLiteral("DE02"));
    EXPECT_EQ(k.Zivilstand_ID, QStringLiteral("3"));
    EXPECT_EQ(k.Loginname, QStringLiteral("jschaefer"));
    EXPECT_EQ(k.Personalnummer, QStringLiteral("4711"));
    EXPECT_EQ(k.Passwort, QStringLiteral("A14CB6F4E7BF27F3882B7BB1D38DBE64"));
    EXPECT_EQ(k.Gesperrt, QStringLiteral("N"));
    // Benutzergruppe_ID and MA_ANG_Status_ID are not set in this test and still load as "1".
    EXPECT_EQ(k.Benutzergruppe_ID, QStringLiteral("1"));
    EXPECT_EQ(k.MA_ANG_Status_ID, QStringLiteral("1"));
    EXPECT_EQ(k.Anmerkungen, QStringLiteral("Grüße\r\nZeile 2"));
    EXPECT_TRUE(k.GetDatum_ESD_Messung().isEmpty());  // null column
    ASSERT_TRUE(k.Foto.has_value());
    EXPECT_TRUE(k.Foto->IsBlob());
    EXPECT_EQ(k.Foto->AsBytes(), foto);
    // Customer fields are not the employee's business.
    EXPECT_TRUE(k.Debitor_ID.isEmpty());

    // Init clears the loaded photo, so a later contact cannot show a stale image.
    k.Init(QStringLiteral("Mitarbeiter"));
    EXPECT_FALSE(k.Foto.has_value());
}

TEST_F(KontaktSuche, SupplierAndCustomerLoadTheirOwnColumns)
{
    // Only an exact "J" counts as true, so UVP_BINDUNG "Ja" loads as "N" while supplier 32's "J"
    // loads as "J". USTID is loaded into MWST_Nr. The supplier's INAKTIV makes Geloescht true, but
    // because the ordinary search filters on GELOESCHT it still finds the row.
    const int kontakt = Supplier(31, QStringLiteral("Lieferant"), {},
                                 {{QStringLiteral("UVP_BINDUNG"), QStringLiteral("Ja")},
                                  {QStringLiteral("USTID"), QStringLiteral("DE123")},
                                  {QStringLiteral("KREDITOR_NR"), QStringLiteral("70031")},
                                  {QStringLiteral("KUNDEN_NR"), QStringLiteral("K-9")},
                                  {QStringLiteral("KREDITOR_ART_PF"), QStringLiteral("PF")},
                                  {QStringLiteral("SKONTO_TAGE"), QStringLiteral("14")},
                                  {QStringLiteral("INAKTIV"), QStringLiteral("J")}});
    Supplier(32, QStringLiteral("Gebunden"), {}, {{QStringLiteral("UVP_BINDUNG"), QStringLiteral("J")}});
    TKontakt s = Kontakt("Kreditor");
    s.Suchen(QStringLiteral("31"), QStringLiteral("KREDITOR_ID"), true);
    s.LadeDaten();
    EXPECT_EQ(s.Kontaktdaten_ID, QString::number(kontakt));
    EXPECT_EQ(s.UVP_Bindung, QStringLiteral("N"));
    EXPECT_EQ(s.MWST_Nr, QStringLiteral("DE123"));
    EXPECT_EQ(s.Kreditor_Nr, QStringLiteral("70031"));
    EXPECT_EQ(s.Kreditor_ID, QStringLiteral("31"));
    EXPECT_EQ(s.Kunden_Nr, QStringLiteral("K-9"));
    EXPECT_EQ(s.Kreditor_Art_PF, QStringLiteral("PF"));
    EXPECT_EQ(s.Skonto_Tage, QStringLiteral("14"));
    EXPECT_TRUE(s.Geloescht);
    EXPECT_TRUE(s.Mitarbeiter_ID.isEmpty());
    s.Suchen(QStringLiteral("32"), QStringLiteral("KREDITOR_ID"), true);
    s.LadeDaten();
    EXPECT_EQ(s.UVP_Bindung, QStringLiteral("J"));

    Customer(41, QStringLiteral("Kundin"), {},
             {{QStringLiteral("DEBITORNR"), QStringLiteral("10040")},
              {QStringLiteral("DEBITORNR_RE"), QStringLiteral("10001")},
              {QStringLiteral("DEBITOR_SEIT"), QStringLiteral("2020-05-04")},
              {QStringLiteral("WERBESTUFE"), QStringLiteral("2")},
              {QStringLiteral("ANMERKUNGEN"), QStringLiteral("Stammkundin")}});
    TKontakt d = Kontakt("Debitor");
    // DEBITORNR matches as a prefix, so "1004" finds "10040". Debitoren_Gruppe_ID and
    // Debitor_Shop_ID are not set here and load as "0" and "-1".
    d.Suchen(QStringLiteral("1004"), QStringLiteral("DEBITORNR"), true);
    d.LadeDaten();
    EXPECT_EQ(d.Debitor_ID, QStringLiteral("41"));
    EXPECT_EQ(d.DebitorNr, QStringLiteral("10040"));
    EXPECT_EQ(d.DebitorNr_RE, QStringLiteral("10001"));
    EXPECT_EQ(d.Debitor_seit, QStringLiteral("04.05.2020"));
    EXPECT_EQ(d.Werbestufe, QStringLiteral("2"));
    EXPECT_EQ(d.Debitoren_Gruppe_ID, QStringLiteral("0"));
    EXPECT_EQ(d.Debitor_Shop_ID, QStringLiteral("-1"));
    EXPECT_EQ(d.Anmerkungen, QStringLiteral("Stammkundin"));
    EXPECT_TRUE(d.Kreditor_ID.isEmpty());
}
