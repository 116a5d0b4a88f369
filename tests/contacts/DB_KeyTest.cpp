/*
 * Tests TDB_Key, which looks up a value by module and key, first in its station table
 * (EINSTELLUNGEN unless renamed) and then in that table's _MASTER twin. It copies a master row to
 * the station table only when KLONEN is exactly "Ja". The KeyStore fixture seeds both tables
 * directly. Each test then checks the returned value, the number of station rows afterwards and
 * the boxes the recording presenter caught. Further cases cover the station and employee taken
 * from rUser, a renamed table, a server that alters copied rows, two processes racing for the
 * first copy, and a copy made inside a caller's transaction.
 */
#include "config/uGlobal.h"
#include "contacts/uDB_Key.h"
#include "contacts/ufdmDB_Key.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"
#include "tests/contacts/ContactsFixture.h"
#include "tests/support/RecordingPresenter.h"

#include <QProcess>

namespace {

// Text of the box shown when a lookup matches more than one row.
const QString kSeveral = QStringLiteral("Achtung! Der Optionswert existiert mehrfach!");

// Expected text of the box for a key missing from the master table. The CRLF breaks and the padded
// "Key:" label must match exactly, because tests compare whole strings.
QString masterMessage(const QString &table, const QString &module, const QString &key)
{
    return QStringLiteral(
               "Achtung!\r\nFolgender Key existiert nicht oder aber mehrfach in der Master-Tabelle:\r\n\r\n"
               "Tabelle: %1\r\nModul: %2\r\nKey:      %3\r\n\r\nBitte verständigen Sie einen Administrator!")
        .arg(table, module, key);
}

class KeyStore : public ContactsTest {
protected:
    // PC_NAME defaults to a null QString and MITARBEITER_ID is always null. Insert stores both as
    // empty text, so with the reset rUser from SetUp these rows count as the station's own.
    static void Station(const QString &module, const QString &key, const QString &value, const QString &pc = QString())
    {
        Insert(QStringLiteral("EINSTELLUNGEN"), {{QStringLiteral("MODUL"), module},
                                                 {QStringLiteral("KEY1"), key},
                                                 {QStringLiteral("WERT"), value},
                                                 {QStringLiteral("PC_NAME"), pc},
                                                 {QStringLiteral("MITARBEITER_ID"), QString()}});
    }
    // cloneFlag goes into KLONEN and decides whether a lookup copies the row to the station table;
    // the description is copied along with it.
    static void Master(const QString &module, const QString &key, const QString &value, const QString &cloneFlag,
                       const QString &description = QStringLiteral("Beschreibung"))
    {
        Insert(QStringLiteral("EINSTELLUNGEN_MASTER"), {{QStringLiteral("MODUL"), module},
                                                        {QStringLiteral("KEY1"), key},
                                                        {QStringLiteral("WERT"), value},
                                                        {QStringLiteral("BESCHREIBUNG"), description},
                                                        {QStringLiteral("KLONEN"), cloneFlag}});
    }
    static int StationRows() { return Db().Count(QStringLiteral("EINSTELLUNGEN")); }
};

}  // namespace

TEST_F(KeyStore, StationRowIsReadAndNothingIsWritten)
{
    Station(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("10000"));
    // This row belongs to another PC, so it must not make the lookup ambiguous or change the
    // value.
    Station(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("55555"), QStringLiteral("ANDERER-PC"));
    Master(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("1"), QStringLiteral("Ja"));
    TDB_Key key;
    EXPECT_EQ(key.Tabellenname(), QStringLiteral("EINSTELLUNGEN"));
    // Module and key are given in mixed case but match the upper-case rows, so the lookup
    // upper-cases its input.
    EXPECT_EQ(key.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")), QStringLiteral("10000"));
    // Both seeded rows remain and none is added, because a station row was found before the master
    // was consulted.
    EXPECT_EQ(StationRows(), 2);
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(KeyStore, MasterValueIsClonedOnlyForExactlyJa)
{
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"), QStringLiteral("Ja"),
           QStringLiteral("Passwort neuer Mitarbeiter"));
    TDB_Key key;
    // With no station row, the master value is returned and, since KLONEN is "Ja", copied.
    EXPECT_EQ(key.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPasswort")), QStringLiteral("Start123"));
    ASSERT_EQ(StationRows(), 1);
    // CONCAT_WS skips NULL arguments, so the two trailing separators show that PC_NAME and
    // MITARBEITER_ID were written as empty text rather than NULL.
    EXPECT_EQ(Value(QStringLiteral("SELECT CONCAT_WS('|', MODUL, KEY1, WERT, BESCHREIBUNG, PC_NAME, MITARBEITER_ID) FROM EINSTELLUNGEN"))
                  .toString(),
              QStringLiteral("MITARBEITER|STANDARDPASSWORT|Start123|Passwort neuer Mitarbeiter||"));
    // The second read finds the station's own row.
    Db().Exec(QStringLiteral("UPDATE EINSTELLUNGEN_MASTER SET WERT = 'Neu456'"));
    // The master now holds Neu456, but the lookup still returns the copied Start123, so the
    // station row takes precedence over the master.
    EXPECT_EQ(key.LeseKey(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT")), QStringLiteral("Start123"));
    EXPECT_EQ(StationRows(), 1);

    // Lower case, all caps, "Nein" and a null flag (stored as empty text) all fail to trigger a
    // copy. Each of the two reads falls back to the master again and leaves no station row.
    for (const QString &cloneFlag : {QStringLiteral("ja"), QStringLiteral("JA"), QStringLiteral("Nein"), QString()}) {
        // Emptying the tables between flags keeps the previous round's master row from making this
        // round's lookup ambiguous.
        Db().ResetData();
        Master(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("70000"), cloneFlag);
        for (int read = 0; read < 2; ++read)
            EXPECT_EQ(key.LeseKey(QStringLiteral("Kreditor"), QStringLiteral("Startnummer")), QStringLiteral("70000"));
        EXPECT_EQ(StationRows(), 0) << cloneFlag.toStdString();
    }
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(KeyStore, MissingEverywhereNamesTableAndUpperCasedModuleAndKey)
{
    TDB_Key key;
    // With no row anywhere, the result is empty and exactly one box names the table and the
    // upper-cased module and key.
    EXPECT_TRUE(key.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")).isEmpty());
    EXPECT_EQ(Boxes().Texts(),
              QStringList{masterMessage(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"))});

    // Read through LeseKey the key is upper-cased and shown; asked directly, the
    // standard password's key is not named.
    Boxes().Clear();
    // The module passed directly to LeseMasterKey appears in the box in the case it was given,
    // unlike the upper-cased one from LeseKey.
    key.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("Standardpasswort"));
    key.LeseMasterKey(QStringLiteral("Mitarbeiter"), QStringLiteral("Standardpasswort"));
    EXPECT_EQ(
        Boxes().Texts(),
        QStringList({masterMessage(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT")),
                     masterMessage(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPassXXX"))}));
}

TEST_F(KeyStore, AmbiguousRowsAreReportedAndReadAsEmpty)
{
    Station(QStringLiteral("M"), QStringLiteral("K"), QStringLiteral("1"));
    Station(QStringLiteral("M"), QStringLiteral("K"), QStringLiteral("2"));
    TDB_Key key;
    // Two station rows give an empty result and only the "mehrfach" box; the master is not
    // consulted.
    EXPECT_TRUE(key.LeseKey(QStringLiteral("m"), QStringLiteral("k")).isEmpty());
    EXPECT_EQ(Boxes().Texts(), QStringList{kSeveral});

    Boxes().Clear();
    Master(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("1"), QStringLiteral("Ja"));
    Master(QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("2"), QStringLiteral("Ja"));
    // With no station row and two master rows, both boxes appear: first the master message, then
    // kSeveral.
    EXPECT_TRUE(key.LeseKey(QStringLiteral("x"), QStringLiteral("y")).isEmpty());
    EXPECT_EQ(Boxes().Texts(),
              QStringList({masterMessage(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("X"), QStringLiteral("Y")), kSeveral}));
    // Only the two station rows from the first half remain, so nothing was copied from the
    // ambiguous master.
    EXPECT_EQ(StationRows(), 2);
}

TEST_F(KeyStore, WrittenValuesAndQuotesInModuleAndKeyAreJustText)
{
    // Contains a double quote, a single quote and a backslash.
    const QString module = QStringLiteral("MO\"D'U\\L");
    // The key is shaped like an always-true condition; it must match only its own row.
    const QString schluessel = QStringLiteral("K\" OR \"1\"=\"1");
    Station(QStringLiteral("ANDERES"), QStringLiteral("K"), QStringLiteral("unberührt"));
    TDB_Key key;
    // The value itself contains double quotes and must be read back unchanged.
    key.SchreibeMasterKey(module, schluessel, QStringLiteral("Wert \"in\" Anführung"), QStringLiteral("B"), QStringLiteral("Ja"));
    // Writing the master with "Ja" copies it to the station at once.
    EXPECT_EQ(StationRows(), 2);
    EXPECT_EQ(key.LeseKey(module, schluessel), QStringLiteral("Wert \"in\" Anführung"));
    // The read finds the copy just written and adds no further row.
    EXPECT_EQ(StationRows(), 2);

    // SchreibeKey writes straight to the station table, so the next read finds the value without
    // any master row.
    key.SchreibeKey(QStringLiteral("EIGEN"), QStringLiteral("WERT"), QStringLiteral("42"), QStringLiteral("eigener Wert"));
    EXPECT_EQ(key.LeseKey(QStringLiteral("eigen"), QStringLiteral("wert")), QStringLiteral("42"));
    // The unrelated row keeps its value, so neither the quoted key nor the new write touched other
    // rows.
    EXPECT_EQ(Value(QStringLiteral("SELECT WERT FROM EINSTELLUNGEN WHERE MODUL = 'ANDERES'")).toString(), QStringLiteral("unberührt"));
    EXPECT_TRUE(Boxes().boxes.empty());
}

TEST_F(KeyStore, UpdateKeyChangesTheStationRowOrElseTheMaster)
{
    Master(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("70000"), QString());
    TDB_Key key;
    // With no station row, the update goes to the master row; it creates no station row.
    key.UpdateKey(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("80000"));
    EXPECT_EQ(Value(QStringLiteral("SELECT WERT FROM EINSTELLUNGEN_MASTER")).toString(), QStringLiteral("80000"));
    EXPECT_EQ(StationRows(), 0);

    Station(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("71000"));
    // With exactly one station row, that row is updated and the master keeps 80000.
    key.UpdateKey(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("72000"));
    EXPECT_EQ(Value(QStringLiteral("SELECT WERT FROM EINSTELLUNGEN")).toString(), QStringLiteral("72000"));
    EXPECT_EQ(Value(QStringLiteral("SELECT WERT FROM EINSTELLUNGEN_MASTER")).toString(), QStringLiteral("80000"));
    EXPECT_TRUE(Boxes().boxes.empty());

    Station(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("73000"));
    // A second station row makes the station side ambiguous. The update then lands on the master,
    // and two boxes appear in the order checked below.
    key.UpdateKey(QStringLiteral("KREDITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("90000"));
    EXPECT_EQ(Value(QStringLiteral("SELECT WERT FROM EINSTELLUNGEN_MASTER")).toString(), QStringLiteral("90000"));
    EXPECT_EQ(Boxes().Texts(), QStringList({QStringLiteral("Achtung!\r\nFolgender Key existiert mehrfach in der Master-Tabelle:\r\n\r\n"
                                                           "Modul: KREDITOR\r\nKey:      STARTNUMMER\r\n\r\n"
                                                           "Bitte verständigen Sie einen Administrator!"),
                                            kSeveral}));
}

TEST_F(KeyStore, StationAndEmployeeComeFromTheUserRecord)
{
    Station(QStringLiteral("M"), QStringLiteral("K"), QStringLiteral("Station PC7"), QStringLiteral("PC7"));
    Master(QStringLiteral("M"), QStringLiteral("K"), QStringLiteral("Vorgabe"), QStringLiteral("Ja"));
    // The user record's PC name selects the station row, ahead of the master default.
    rUser.PC_Name = QStringLiteral("PC7");
    TDB_Key key;
    EXPECT_EQ(key.LeseKey(QStringLiteral("M"), QStringLiteral("K")), QStringLiteral("Station PC7"));
    // No station row exists for this PC name, so the lookup falls back to the master "Vorgabe".
    // Because KLONEN is "Ja", it copies the row with PC_NAME and MITARBEITER_ID taken from rUser,
    // quote included.
    rUser.PC_Name = QStringLiteral("PC8\"");
    rUser.Mitarbeiter_ID = QStringLiteral("12");
    EXPECT_EQ(key.LeseKey(QStringLiteral("M"), QStringLiteral("K")), QStringLiteral("Vorgabe"));
    EXPECT_EQ(Db().Count(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("PC_NAME = 'PC8\"' AND MITARBEITER_ID = '12'")), 1);
}

TEST_F(KeyStore, TableNameIsUsedInCapitals)
{
    // The renamed store needs both its station table and its _MASTER twin; LIKE gives them the
    // same columns.
    Db().Exec(QStringLiteral("CREATE TABLE OPTIONEN LIKE EINSTELLUNGEN"));
    Db().Exec(QStringLiteral("CREATE TABLE OPTIONEN_MASTER LIKE EINSTELLUNGEN_MASTER"));
    Insert(QStringLiteral("OPTIONEN_MASTER"), {{QStringLiteral("MODUL"), QStringLiteral("M")},
                                               {QStringLiteral("KEY1"), QStringLiteral("K")},
                                               {QStringLiteral("WERT"), QStringLiteral("aus Optionen")},
                                               {QStringLiteral("KLONEN"), QStringLiteral("Ja")}});
    TDB_Key key;
    key.SetTabellenname(QStringLiteral("optionen"));
    // The name is kept in capitals, and the master table is derived as the name plus _MASTER.
    EXPECT_EQ(key.Tabellenname(), QStringLiteral("OPTIONEN"));
    EXPECT_EQ(key.LeseKey(QStringLiteral("m"), QStringLiteral("k")), QStringLiteral("aus Optionen"));
    // The copy goes to the renamed station table, and EINSTELLUNGEN stays empty.
    EXPECT_EQ(Db().Count(QStringLiteral("OPTIONEN")), 1);
    EXPECT_EQ(StationRows(), 0);
    key.LeseKey(QStringLiteral("fehlt"), QStringLiteral("auch"));
    EXPECT_EQ(Boxes().Texts(), QStringList{masterMessage(QStringLiteral("OPTIONEN"), QStringLiteral("FEHLT"), QStringLiteral("AUCH"))});
    // Dropped here because emptying the data in SetUp would not remove these tables.
    Db().Exec(QStringLiteral("DROP TABLE OPTIONEN"));
    Db().Exec(QStringLiteral("DROP TABLE OPTIONEN_MASTER"));

    // A name that is no plain name can only ever name a table.
    key.SetTabellenname(QStringLiteral("EINSTELLUNGEN WHERE 1=0; --"));
    // The name is not run as SQL text; the next read throws Exception instead.
    EXPECT_THROW(key.LeseKey(QStringLiteral("m"), QStringLiteral("k")), Exception);
}

TEST_F(KeyStore, CopyThatTheServerDoesNotGiveBackEndsAfterOneCopy)
{
    // The server stores the copy under another key, so reading it back finds nothing.
    Db().Exec(
        QStringLiteral("CREATE TRIGGER EINSTELLUNGEN_VERAENDERT BEFORE INSERT ON EINSTELLUNGEN FOR EACH ROW "
                       "SET NEW.KEY1 = CONCAT(NEW.KEY1, '~')"));
    Master(QStringLiteral("MITARBEITER"), QStringLiteral("STANDARDPASSWORT"), QStringLiteral("Start123"), QStringLiteral("Ja"));
    TDB_Key key;
    EXPECT_EQ(key.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPasswort")), QStringLiteral("Start123"));
    EXPECT_EQ(StationRows(), 1);
    // The second read again misses the altered copy, falls back to the master and still returns
    // its value.
    EXPECT_EQ(key.LeseKey(QStringLiteral("Mitarbeiter"), QStringLiteral("StandardPasswort")), QStringLiteral("Start123"));
    EXPECT_EQ(StationRows(), 2);  // one copy per read, never more
    EXPECT_TRUE(Boxes().boxes.empty());
    // Removed so that later tests insert into EINSTELLUNGEN unchanged.
    Db().Exec(QStringLiteral("DROP TRIGGER EINSTELLUNGEN_VERAENDERT"));
}

namespace {

// One more station: a process of its own with its own connection.
class RacingStation {
public:
    // Starts the helper on the given database and waits for its BEREIT line. If it cannot connect
    // it prints a FEHLER line instead, and this expectation fails.
    explicit RacingStation(const QString &database)
    {
        m_process.start(QStringLiteral(SCHWELLWACHT_BINARY_DIR "/bin/key_store_race_helper"), {database});
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_EQ(ReadLine(), QStringLiteral("BEREIT"));
    }
    // Closing the helper's standard input ends its read loop so it exits on its own; after 10
    // seconds it is killed.
    ~RacingStation()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    // One key per line, matching the helper's line-by-line reading of standard input.
    void Ask(const QString &key) { m_process.write((key + QLatin1Char('\n')).toUtf8()); }
    // QProcess hands written bytes to the pipe only from here or from the event loop.
    void Send() { EXPECT_TRUE(m_process.waitForBytesWritten(10000)); }
    // Waits up to 30 seconds per chunk until a whole line has arrived. On timeout it returns
    // "(keine Antwort)", so the comparison fails with a readable value instead of blocking.
    QString ReadLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return QStringLiteral("(keine Antwort)");
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

}  // namespace

TEST_F(KeyStore, TwoStationsReadingAKeyForTheFirstTimeTogetherLeaveOneStationRow)
{
    // Both helpers are started and connected before the loop, so each round measures only the
    // lookup.
    RacingStation first(Db().Name());
    RacingStation second(Db().Name());
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // A fresh key each round makes every round a first read with no station row yet.
        const QString key = QStringLiteral("KEY%1").arg(round);
        const QString value = QStringLiteral("Wert %1").arg(round);
        Master(QStringLiteral("RENNEN"), key, value, QStringLiteral("Ja"));
        // Both asked at the same moment: each finds no row of its own and wants to copy.
        first.Ask(key);
        second.Ask(key);
        // Both keys are sent before either answer is read, so the two lookups can overlap on the
        // server.
        first.Send();
        second.Send();
        EXPECT_EQ(first.ReadLine(), QStringLiteral("WERT:") + value);
        EXPECT_EQ(second.ReadLine(), QStringLiteral("WERT:") + value);
        // However the two copies interleaved, exactly one station row exists for the key.
        EXPECT_EQ(Db().Count(QStringLiteral("EINSTELLUNGEN"), QStringLiteral("MODUL = 'RENNEN' AND KEY1 = '%1'").arg(key)), 1);
    }
}

TEST_F(KeyStore, CopyInsideTheCallersTransactionStaysInIt)
{
    Master(QStringLiteral("DEBITOR"), QStringLiteral("STARTNUMMER"), QStringLiteral("10000"), QStringLiteral("Ja"));
    // The connection comes from the key store's own query, so the transaction started on it covers
    // the copy.
    TMyConnection *connection = fdmDB_Key->quDB_Key->Connection();
    connection->StartTransaction();
    TDB_Key key;
    EXPECT_EQ(key.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")), QStringLiteral("10000"));
    // The lookup neither commits nor ends the caller's transaction.
    EXPECT_TRUE(connection->InTransaction());
    connection->Rollback();
    // The caller's rollback also removes the copy made inside it.
    EXPECT_EQ(StationRows(), 0);
    EXPECT_EQ(key.LeseKey(QStringLiteral("Debitor"), QStringLiteral("Startnummer")), QStringLiteral("10000"));
    // Outside any transaction the copy persists.
    EXPECT_EQ(StationRows(), 1);
}
