#include "measurement/MeasurementStore.h"

#include "app/Schwellwacht.h"
#include "config/uFDM.h"
#include "platform/Clock.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The two statements exactly as the station has always sent them, blanks included.
const QString kInsertAsSent = QStringLiteral(
    "INSERT INTO ESD_MESSWERTE_SCHUHE SET ZEITSTEMPEL      = :Zeitstempel,     MITARBEITER_ID   = :Mitarbeiter_ID,  NAME             = :Name,            MESSWERT_SCHUH_L = :Messwert1,       MESSWERT_SCHUH_R = :Messwert2,       MESSWERT_ARMBAND = :Messwert3,       FEHLERCODE       = :Fehlercode,      MESSWERTE_OK     = :Messwerte_OK     ");
const QString kUpdateAsSent = QStringLiteral(
    "UPDATE MITARBEITER SET                  DATUM_ESD_MESSUNG     = :Zeitstempel    WHERE MITARBEITER_ID  = :Mitarbeiter_ID ");

const QDateTime kMoment(QDate(2025, 3, 4), QTime(7, 15, 2));
const QDateTime kEarlier(QDate(2025, 3, 3), QTime(6, 0, 0));
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

TestDatabase *g_db = nullptr;

class StorageEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_db = new TestDatabase(QStringLiteral("storage"));
        CreateGlobals();
        g_db->Configure(FDM->MyCon);
    }
    void TearDown() override
    {
        DestroyGlobals();
        delete g_db;
        g_db = nullptr;
    }
};

[[maybe_unused]] ::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new StorageEnvironment);

MeasurementVerdict Verdict(const QString &id, const QString &name, const QString &l, const QString &r, const QString &a,
                           const QString &code, bool ok)
{
    MeasurementVerdict v;
    v.Mitarbeiter_ID = id;
    v.Name = name;
    v.Werte.sWert_Schuh_L = l;
    v.Werte.sWert_Schuh_R = r;
    v.Werte.sWert_Armband = a;
    v.Werte.sMessung_Fehlercode = code;
    v.Werte.bMesswert_OK = ok;
    return v;
}

MeasurementVerdict Pass(const QString &name = QStringLiteral("mueller"))
{
    return Verdict(QStringLiteral("12"), name, QStringLiteral(" 1.2E6"), QStringLiteral(" 8.5E5"), QStringLiteral(" 3.3E6"),
                   QString(), true);
}

MeasurementVerdict Failure(const QString &name = QStringLiteral("mueller"))
{
    return Verdict(QStringLiteral("12"), name, QStringLiteral(" OVR"), QStringLiteral(" 8.5E5"), QStringLiteral(" 3.3E6"),
                   QStringLiteral(" 8"), false);
}

// The row a verdict should leave, in the columns' order.
QStringList RowOf(const MeasurementVerdict &v, const QDateTime &moment)
{
    return {moment.toString(kFormat), v.Mitarbeiter_ID,        v.Name,
            v.Werte.sWert_Schuh_L,    v.Werte.sWert_Schuh_R,   v.Werte.sWert_Armband,
            v.Werte.sMessung_Fehlercode, v.Werte.bMesswert_OK ? QStringLiteral("J") : QStringLiteral("N")};
}

class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Db().ResetData();
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS MITARBEITER_GESPERRT"));
        Clock::SetFixed(kMoment);
        Employee(12, QStringLiteral("mueller"), kEarlier);
    }
    void TearDown() override
    {
        Db().Exec(QStringLiteral("DROP TRIGGER IF EXISTS MITARBEITER_GESPERRT"));
        Clock::Reset();
    }

    static TestDatabase &Db() { return *g_db; }
    QString JournalPath() const { return dir.filePath(QStringLiteral("Messungen-Journal.txt")); }
    TMeasurementStore NewStore() const { return TMeasurementStore(FDM->MyCon, FDM->quBuchen, JournalPath()); }

    static void Employee(int id, const QString &login, const QDateTime &datum)
    {
        Db().Exec(QStringLiteral("INSERT INTO MITARBEITER (MITARBEITER_ID, KONTAKTDATEN_ID, LOGINNAME, ESD_MESSUNG, "
                                 "DATUM_ESD_MESSUNG) VALUES (?, 1, ?, 'J', ?)"),
                  {id, login, datum.isValid() ? QVariant(datum) : QVariant(QMetaType::fromType<QDateTime>())});
    }
    static QDateTime Datum(int id)
    {
        return Db().Scalar(QStringLiteral("SELECT DATUM_ESD_MESSUNG FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).toDateTime();
    }
    static std::vector<QStringList> Rows()
    {
        QSqlQuery query(Db().Admin());
        query.exec(QStringLiteral("SELECT ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, "
                                  "MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE ORDER BY MESSUNG_ID"));
        std::vector<QStringList> rows;
        while (query.next()) {
            QStringList row{query.value(0).toDateTime().toString(kFormat)};
            for (int i = 1; i < 8; ++i)
                row << query.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }
    // Nothing listens on port 1: every connect is refused at once.
    static void MakeUnreachable(TMyConnection &connection)
    {
        Db().Configure(&connection);
        connection.Port = 1;
    }
    // A live server that refuses every change of an employee row.
    static void BlockEmployeeUpdates()
    {
        Db().Exec(QStringLiteral("CREATE TRIGGER MITARBEITER_GESPERRT BEFORE UPDATE ON MITARBEITER FOR EACH ROW "
                                 "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mitarbeiter gesperrt'"));
    }

    QTemporaryDir dir;
};

struct VerdictCase {
    const char *what;
    int id;
    const char *login;  // of the employee or guest record
    MeasurementVerdict verdict;
};

std::string CaseName(const ::testing::TestParamInfo<VerdictCase> &info)
{
    static const char *const names[] = {"Pass", "Failure", "NoChannelLines", "Guest"};
    return names[info.index];
}

class StoredVerdict : public Storage, public ::testing::WithParamInterface<VerdictCase> {};

}  // namespace

TEST_P(StoredVerdict, WritesOneRowAndStampsTheDateOnlyOnAPass)
{
    const VerdictCase &c = GetParam();
    if (c.id != 12)
        Employee(c.id, QString::fromUtf8(c.login), kEarlier);
    TMeasurementStore store = NewStore();

    const StoreResult result = store.Store(c.verdict);

    EXPECT_EQ(result.Outcome, StoreOutcome::Stored) << result.Fehler.toStdString();
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(c.verdict, kMoment)});
    EXPECT_EQ(Datum(c.id), c.verdict.Werte.bMesswert_OK ? kMoment : kEarlier);
    EXPECT_FALSE(FDM->MyCon->InTransaction());
    EXPECT_TRUE(store.Journal().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, StoredVerdict,
    ::testing::Values(
        VerdictCase{"pass: J, no code, the values with their leading blanks", 12, "mueller", Pass()},
        VerdictCase{"failure: N and the code", 12, "mueller", Failure()},
        VerdictCase{"button released too early, no channel lines: empty texts", 12, "mueller",
                    Verdict(QStringLiteral("12"), QStringLiteral("mueller"), QString(), QString(), QString(),
                            QStringLiteral(" -10"), false)},
        VerdictCase{"guest: the typed name under the guest record's id", 7, "Gast01",
                    Verdict(QStringLiteral("7"), QStringLiteral("Besucherin Jäger"), QStringLiteral(" 2.0E6"),
                            QStringLiteral(" 2.1E6"), QStringLiteral(" 9.9E5"), QString(), true)}),
    CaseName);

TEST_F(Storage, SendsTheStationsOwnStatements)
{
    TMeasurementStore store = NewStore();
    ASSERT_EQ(store.Store(Failure()).Outcome, StoreOutcome::Stored);
    EXPECT_EQ(FDM->quBuchen->SQL.Text(), kInsertAsSent + QStringLiteral("\r\n"));
    EXPECT_EQ(FDM->quBuchen->ParamCount(), 8);

    ASSERT_EQ(store.Store(Pass()).Outcome, StoreOutcome::Stored);
    EXPECT_EQ(FDM->quBuchen->SQL.Text(), kUpdateAsSent + QStringLiteral("\r\n"));
    EXPECT_EQ(FDM->quBuchen->ParamCount(), 2);
}

TEST_F(Storage, AFailedUpdateTakesTheRowBackAndTheVerdictWaitsInTheJournal)
{
    BlockEmployeeUpdates();
    TMeasurementStore store = NewStore();

    const StoreResult result = store.Store(Pass());

    EXPECT_EQ(result.Outcome, StoreOutcome::RecordedLocally);
    EXPECT_TRUE(result.Fehler.contains(QStringLiteral("Mitarbeiter gesperrt"))) << result.Fehler.toStdString();
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 0);  // the insert was rolled back
    EXPECT_EQ(Datum(12), kEarlier);
    EXPECT_FALSE(FDM->MyCon->InTransaction());
    EXPECT_EQ(store.PendingCount(), 1);
    EXPECT_FALSE(TMeasurementStore::Notice(result.Outcome).isEmpty());

    // Once the server takes it, the grid reload's replay writes it, once.
    Db().Exec(QStringLiteral("DROP TRIGGER MITARBEITER_GESPERRT"));
    Clock::SetFixed(kMoment.addSecs(60));
    EXPECT_EQ(NewStore().ReplayPending(), 1);
    EXPECT_EQ(NewStore().ReplayPending(), 0);
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Pass(), kMoment)});  // the moment of the verdict
    EXPECT_EQ(Datum(12), kMoment);
    EXPECT_EQ(QFile(JournalPath()).size(), 0);
}

TEST_F(Storage, AnEntryTheServerKeepsRefusingIsSetAsideAndNoLongerHoldsUpLaterVerdicts)
{
    BlockEmployeeUpdates();
    TMeasurementStore store = NewStore();
    ASSERT_EQ(store.Store(Pass(QStringLiteral("zuerst"))).Outcome, StoreOutcome::RecordedLocally);
    EXPECT_EQ(store.ReplayPending(), 0);  // refused a first time
    EXPECT_EQ(store.ReplayPending(), 0);  // and a second

    // The third refusal sets it aside; the failure after it needs no update and goes in.
    Clock::SetFixed(kMoment.addSecs(30));
    const StoreResult result = store.Store(Failure(QStringLiteral("danach")));

    EXPECT_EQ(result.Outcome, StoreOutcome::Stored) << result.Fehler.toStdString();
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Failure(QStringLiteral("danach")), kMoment.addSecs(30))});
    EXPECT_EQ(store.PendingCount(), 0);
    QFile setAside(store.Journal().SetAsidePath());
    ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
    const QByteArray kept = setAside.readAll();
    EXPECT_TRUE(kept.contains("\"NAME\":\"zuerst\"")) << kept.constData();
    EXPECT_TRUE(kept.contains("Mitarbeiter gesperrt")) << kept.constData();
}

TEST_F(Storage, AReplayFindsTheRowOfACommitWhoseAnswerWasLost)
{
    // The state after a COMMIT that went through while its answer was lost: the station
    // kept the verdict in its journal, and the row is in the table all the same. Both
    // carry the moment of the verdict, milliseconds on the clock notwithstanding.
    Clock::SetFixed(kMoment.addMSecs(678));
    TMyConnection unreachable;
    TMyQuery unreachableQuery(&unreachable);
    MakeUnreachable(unreachable);
    ASSERT_EQ(TMeasurementStore(&unreachable, &unreachableQuery, JournalPath()).Store(Pass()).Outcome,
              StoreOutcome::RecordedLocally);
    const QString otherJournal = dir.filePath(QStringLiteral("anderes-Journal.txt"));
    ASSERT_EQ(TMeasurementStore(FDM->MyCon, FDM->quBuchen, otherJournal).Store(Pass()).Outcome, StoreOutcome::Stored);

    TMeasurementStore store = NewStore();
    EXPECT_EQ(store.ReplayPending(), 1);
    EXPECT_EQ(Rows(), std::vector<QStringList>{RowOf(Pass(), kMoment)});
    EXPECT_TRUE(store.Journal().IsEmpty());
}

TEST_F(Storage, ALateReplayNeverMovesTheDateBack)
{
    struct Case {
        const char *what;
        QDateTime before;
        QDateTime after;
    };
    const QDateTime later = kMoment.addSecs(3600);
    for (const Case &c : {Case{"a later pass is already stamped", later, later},
                          Case{"the date is older", kEarlier, kMoment},
                          Case{"no date yet", QDateTime(), kMoment}}) {
        SCOPED_TRACE(c.what);
        Db().Exec(QStringLiteral("UPDATE MITARBEITER SET DATUM_ESD_MESSUNG = ? WHERE MITARBEITER_ID = 12"),
                  {c.before.isValid() ? QVariant(c.before) : QVariant(QMetaType::fromType<QDateTime>())});
        TMeasurementStore store = NewStore();
        store.Journal().Append(StampedVerdict{Pass(c.what), kMoment, kMoment});
        EXPECT_EQ(store.ReplayPending(), 1);
        EXPECT_EQ(Datum(12), c.after);
    }
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 3);
}

TEST_F(Storage, ATornJournalLineIsSkippedAndTheOthersArriveInOrder)
{
    TMeasurementStore store = NewStore();
    store.Journal().Append(StampedVerdict{Failure(QStringLiteral("eins")), kMoment, kMoment});
    store.Journal().Append(StampedVerdict{Pass(QStringLiteral("zwei")), kMoment.addSecs(10), kMoment.addSecs(11)});
    {
        QFile file(JournalPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("{\"DATUM_ESD_MESSUNG\":\"2025-03-04 07:1");  // power lost mid-write
    }
    store.Journal().Append(StampedVerdict{Failure(QStringLiteral("drei")), kMoment.addSecs(20), kMoment.addSecs(20)});

    const StoreResult result = store.Store(Pass(QStringLiteral("vier")));

    EXPECT_EQ(result.Outcome, StoreOutcome::Stored);
    EXPECT_EQ(result.Nachgetragen, 3);
    EXPECT_EQ(Rows(), (std::vector<QStringList>{RowOf(Failure(QStringLiteral("eins")), kMoment),
                                                RowOf(Pass(QStringLiteral("zwei")), kMoment.addSecs(10)),
                                                RowOf(Failure(QStringLiteral("drei")), kMoment.addSecs(20)),
                                                RowOf(Pass(QStringLiteral("vier")), kMoment)}));
    EXPECT_TRUE(store.Journal().IsEmpty());
}

TEST_F(Storage, AStationThatCannotReachItsServerKeepsTheVerdictAndNeverThrows)
{
    TMyConnection unreachable;
    MakeUnreachable(unreachable);
    TMyQuery query(&unreachable);
    TMeasurementStore store(&unreachable, &query, JournalPath());

    const StoreResult first = store.Store(Pass());
    const StoreResult second = store.Store(Failure());

    EXPECT_EQ(first.Outcome, StoreOutcome::RecordedLocally);
    EXPECT_FALSE(first.Fehler.isEmpty());
    EXPECT_EQ(second.Outcome, StoreOutcome::RecordedLocally);
    EXPECT_FALSE(unreachable.InTransaction());
    EXPECT_EQ(store.PendingCount(), 2);
    EXPECT_EQ(store.ReplayPending(), 0);
    EXPECT_EQ(store.PendingCount(), 2);  // the server was away, not refusing: nothing set aside

    // When the journal cannot be written either, the caller learns it.
    QFile::remove(JournalPath());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Messungen-Journal.txt")));
    const StoreResult lost = store.Store(Pass());
    EXPECT_EQ(lost.Outcome, StoreOutcome::NotRecorded);
    EXPECT_TRUE(lost.Fehler.contains(QStringLiteral("Journal"))) << lost.Fehler.toStdString();
    EXPECT_FALSE(TMeasurementStore::Notice(StoreOutcome::NotRecorded).isEmpty());
    EXPECT_TRUE(TMeasurementStore::Notice(StoreOutcome::Stored).isEmpty());
}
