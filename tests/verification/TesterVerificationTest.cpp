// The check of the tester against its reference resistors: which line counts for which
// channel and how a reading is judged (plain), and the way a finished check takes to the
// database: the outbox on the disk, the rows written exactly once on the server's clock,
// kept while the server is away and written when it is back (real server).

#include "verification/logic/TesterVerification.h"
#include "verification/logic/VerificationOutbox.h"
#include "verification/logic/VerificationStore.h"
#include "verification/logic/VerificationWriter.h"

#include "db/ConnectionSettings.h"
#include "db/DatabaseWorker.h"
#include "db/MyConnection.h"
#include "platform/Clock.h"
#include "tests/support/EventWait.h"
#include "tests/support/FullDisk.h"
#include "tests/support/QtPrinting.h"
#include "tests/support/StationDatabase.h"
#include "tests/support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

VerificationSettings Settings()
{
    // Every check in these tests uses these settings: the left and right shoe against 750 kΩ with
    // 10 % tolerance, the wrist strap against 35 MΩ with 5 %, and a 30-day interval. The test
    // cases below build on these numbers; for example, 750e3 plus 10 % is 825e3, the upper edge.
    VerificationSettings s;
    s.Pruefer = {QStringLiteral("4711")};
    s.SollSchuheOhm = 750e3;
    s.ToleranzSchuhe = 10;
    s.SollArmbandOhm = 35e6;
    s.ToleranzArmband = 5;
    s.IntervallTage = 30;
    return s;
}

// A check through with these three readings (the tester's value texts).
VerificationRun RunWith(const QString &left, const QString &right, const QString &strap, const QDateTime &at = Clock::Now())
{
    // The lines come in the tester's order: the left shoe, then the right shoe, then the strap,
    // with an ERG verdict line after each shoe. The second test shows that ERG lines are never
    // taken, so here they only stand between presses. Result stamps the run with the station "Tor
    // 3", the examiner "4711" and the given time. The default time is Clock::Now() at the moment
    // of the call.
    TTesterVerification check(Settings());
    check.HandleLine(QStringLiteral("RSL ") + left);
    check.HandleLine(QStringLiteral("ERG OK"));
    check.HandleLine(QStringLiteral("RSR ") + right);
    check.HandleLine(QStringLiteral("ERG OK"));
    check.HandleLine(QStringLiteral("RHG ") + strap);
    EXPECT_TRUE(check.Finished());
    return check.Result(QStringLiteral("Tor 3"), QStringLiteral("4711"), at);
}

// Runs the registration of the "verification" station database during static initialisation,
// before any test. The bool only exists so that the call has somewhere to go.
[[maybe_unused]] const bool g_database = UseStationDatabase(QStringLiteral("verification"));

TestDatabase &Db()
{
    // Every test in this file gets the same database. Rows from earlier tests stay, which is why
    // the database tests first delete from both check tables.
    return StationDatabase(QStringLiteral("verification"));
}

ConnectionSettings Reachable()
{
    // Reachable settings come from a connection configured for the test database. The worker's
    // settings are then derived from that connection.
    TMyConnection connection;
    Db().Configure(&connection);
    return WorkerSettingsOf(connection);
}

ConnectionSettings Refused()
{
    ConnectionSettings settings = Reachable();
    // Only the port differs from Reachable, so connecting fails. To the writer this counts as "the
    // server is away", not as a refusal.
    settings.Port = 1;  // nothing listens there
    return settings;
}

}  // namespace

TEST(TesterVerification, EachReadingIsJudgedAgainstItsReferenceAndTolerance)
{
    // Each case gives a value text, the reference and tolerance it is judged against, the expected
    // verdict, and the ohms it should parse to. An empty ohms value means the text is not a
    // number.
    struct Case {
        const char *value;
        double soll, toleranz;
        bool passes;
        std::optional<double> ohms;
    };
    // The band is inclusive. With 750e3 and 10 % it runs from 675e3 to 825e3, so 8.25E5 and 6.75E5
    // pass while 8.26E5 and 6.7E5 fail. With 35e6 and 5 % it runs from 33.25e6 to 36.75e6, so
    // 3.4E7 passes and 3.2E7 fails. "OVR" and "?" give no ohms and always fail.
    const Case cases[] = {
        {" 7.5E5", 750e3, 10, true, 750e3},       {" 8.25E5", 750e3, 10, true, 825e3},  // exactly at the edge
        {" 8.26E5", 750e3, 10, false, 826e3},     {" 6.7E5", 750e3, 10, false, 670e3},  {" 6.75E5", 750e3, 10, true, 675e3},
        {" OVR", 750e3, 10, false, std::nullopt}, {" 1.2E6", 750e3, 10, false, 1.2e6},  {" 3.4E7", 35e6, 5, true, 34e6},
        {" 3.2E7", 35e6, 5, false, 32e6},         {" ?", 35e6, 5, false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Tags any failure inside the loop with the value text, so a failing case can be told
        // apart from the others.
        SCOPED_TRACE(c.value);
        VerificationReading r;
        r.SollOhm = c.soll;
        r.ToleranzProzent = c.toleranz;
        r.Judge(QString::fromLatin1(c.value));
        EXPECT_EQ(r.Bestanden, c.passes);
        // The values carry a leading space. Messwert must keep the text as the tester sent it,
        // only trimmed, while MesswertOhm holds the parsed number.
        EXPECT_EQ(r.Messwert, QString::fromLatin1(c.value).trimmed());
        ASSERT_EQ(r.MesswertOhm.has_value(), c.ohms.has_value());
        if (c.ohms) {
            EXPECT_DOUBLE_EQ(*r.MesswertOhm, *c.ohms);
        }
    }
}

TEST(TesterVerification, OnlyTheLineOfTheChannelAskedForCounts)
{
    TTesterVerification check(Settings());
    // A fresh check starts at channel 0, the left shoe. The instruction names both the reference
    // value and the channel to connect it to.
    EXPECT_EQ(check.Current(), 0);
    EXPECT_EQ(check.Instruction(),
              QStringLiteral("Bitte den Referenzwiderstand 750 kΩ an „Schuh links“ anschließen und die Taste am Testgerät drücken."));
    // Presses of the tester: every channel and a verdict; of each press only the channel
    // asked for counts, and the next channel only from the next press.
    const std::pair<const char *, bool> presses[] = {
        {"RSR OVR", false},   {"RHG OVR", false},   {"ERG 42", false},  {"RSL", false},
        {"rsl 7.5E5", false}, {"RSL 7.6E5", true},  {"RSR OVR", false},  // the same press: the right shoe waits for its own
        {"RHG OVR", false},   {"RSL 9.9E9", false}, {"ERG 34", false},  {"RSL OVR", false},
    };
    for (const auto &[line, taken] : presses)
        EXPECT_EQ(check.HandleLine(QString::fromLatin1(line)), taken) << line;
    // After the list only the left shoe is done, so the check now waits for channel 1.
    EXPECT_EQ(check.Current(), 1);
    // 9.9E5 is above 825e3, so the right shoe is taken but fails. The strap line and the ERG line
    // after it belong to the same press and are not taken.
    EXPECT_TRUE(check.HandleLine(QStringLiteral("RSR 9.9E5")));
    EXPECT_FALSE(check.HandleLine(QStringLiteral("RHG 3.5E7")));
    EXPECT_FALSE(check.HandleLine(QStringLiteral("ERG 32")));
    EXPECT_FALSE(check.Channels().at(1).Bestanden);
    // The reference sat badly: the right shoe again.
    check.RepeatPrevious();
    EXPECT_EQ(check.Current(), 1);
    // 7.4E5 lies inside 675e3 to 825e3, so the repeated reading replaces the failed one and
    // passes.
    EXPECT_TRUE(check.HandleLine(QStringLiteral("RSR 7.4E5")));
    EXPECT_TRUE(check.Channels().at(1).Bestanden);
    EXPECT_FALSE(check.HandleLine(QStringLiteral("ERG -10")));
    EXPECT_EQ(check.Instruction(),
              QStringLiteral("Bitte den Referenzwiderstand 35 MΩ an „Armband“ anschließen und die Taste am Testgerät drücken."));
    EXPECT_TRUE(check.HandleLine(QStringLiteral("RHG 3.5E7")));
    // Once the strap is taken the check is finished. Any further line is refused, even one for a
    // channel of this check.
    EXPECT_TRUE(check.Finished());
    EXPECT_FALSE(check.HandleLine(QStringLiteral("RHG 3.5E7")));

    const VerificationRun run = check.Result(QStringLiteral("Tor 3"), QStringLiteral("4711"), QDateTime(QDate(2027, 1, 5), QTime(7, 30)));
    EXPECT_TRUE(run.Bestanden());
    // The Kennung is 36 characters long. Calling Result again, even with empty arguments, gives a
    // different Kennung, so each call makes a new one.
    EXPECT_EQ(run.Kennung.size(), 36);
    // Pruefgeraet is the station name passed to Result.
    EXPECT_EQ(run.Pruefgeraet, QStringLiteral("Tor 3")) << "the tester names itself nowhere in its lines";
    EXPECT_EQ(run.IntervallTage, 30);
    EXPECT_NE(check.Result(QString(), QString(), QDateTime()).Kennung, run.Kennung);
    // A single failing channel, here the right shoe with "OVR", fails the whole run.
    EXPECT_FALSE(RunWith(QStringLiteral("7.5E5"), QStringLiteral("OVR"), QStringLiteral("3.5E7")).Bestanden());
}

TEST(VerificationOutbox, KeepsEachCheckWholeUntilItIsRemovedAndSetsAnUnreadableFileAside)
{
    QTemporaryDir dir;
    // The outbox is pointed at a folder that does not exist yet inside the temporary directory. An
    // empty or missing folder counts as zero pending checks.
    const TVerificationOutbox outbox(dir.filePath(QStringLiteral("Pruefungen")));
    EXPECT_EQ(outbox.Count(), 0);
    EXPECT_TRUE(outbox.Pending().empty());
    const VerificationRun later =
        RunWith(QStringLiteral("7.5E5"), QStringLiteral("OVR"), QStringLiteral("3.5E7"), QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
    const VerificationRun earlier =
        RunWith(QStringLiteral("7.6E5"), QStringLiteral("7.4E5"), QStringLiteral("3.4E7"), QDateTime(QDate(2027, 1, 5), QTime(8, 0)));
    // The later run is put first, so the order of Pending cannot simply follow the order of Put.
    outbox.Put(later);
    outbox.Put(earlier);
    // The damaged file has a name that sorts before both real files, and its content is cut off in
    // the middle of the JSON.
    QFile damaged(QDir(outbox.Folder()).filePath(QStringLiteral("20270105-070000-kaputt.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"KENNUNG\": \"abc\", \"ZEITPU");
    damaged.close();

    // Pending skips the unreadable file and renames it with a ".unlesbar" suffix. The checks at
    // 181 and 182 only hold after this call. The two good runs come back oldest first by their
    // time.
    const std::vector<VerificationRun> pending = outbox.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending.at(0).Kennung, earlier.Kennung) << "oldest first";
    const VerificationRun &back = pending.at(1);
    EXPECT_EQ(back.Kennung, later.Kennung);
    EXPECT_EQ(back.Zeitpunkt, later.Zeitpunkt);
    EXPECT_EQ(back.Pruefer, QStringLiteral("4711"));
    EXPECT_FALSE(back.Bestanden());
    // The round trip through the file keeps everything: each channel's text, a missing ohms value
    // for "OVR", and each channel's tolerance.
    ASSERT_EQ(back.Kanaele.size(), 3);
    EXPECT_EQ(back.Kanaele.at(1).Messwert, QStringLiteral("OVR"));
    EXPECT_FALSE(back.Kanaele.at(1).MesswertOhm.has_value());
    EXPECT_DOUBLE_EQ(*back.Kanaele.at(2).MesswertOhm, 35e6);
    EXPECT_DOUBLE_EQ(back.Kanaele.at(2).ToleranzProzent, 5);
    EXPECT_TRUE(QFile::exists(damaged.fileName() + QStringLiteral(".unlesbar"))) << "kept for an administrator";
    // The renamed file no longer counts, so only the two good runs remain.
    EXPECT_EQ(outbox.Count(), 2);

    // Remove deletes by Kennung. Only the later run stays pending.
    outbox.Remove(earlier.Kennung);
    ASSERT_EQ(outbox.Pending().size(), 1u);
    EXPECT_EQ(outbox.Pending().at(0).Kennung, later.Kennung);
}

TEST(VerificationStore, WritesEachChannelOnceOnTheServersClockAndNeverAVerdict)
{
    Db().ResetData();
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
    // Store writes through an ordinary open connection, without the worker.
    TMyConnection connection;
    Db().Configure(&connection);
    connection.Open();
    // The station's clock is two hours ahead: the check's time is put onto the server's.
    const QDateTime stationNow = QDateTime::currentDateTime().addSecs(7200);
    // The station clock is fixed two hours ahead, and the run is stamped with that same time.
    Clock::SetFixedForTesting(stationNow);
    const VerificationRun run = RunWith(QStringLiteral("7.6E5"), QStringLiteral("9.1E5"), QStringLiteral("OVR"), stationNow);
    EXPECT_EQ(VerificationStore::Write(connection, run), VerificationStore::Outcome::Written);
    // Writing the same run a second time adds no rows and reports AlreadyThere.
    EXPECT_EQ(VerificationStore::Write(connection, run), VerificationStore::Outcome::AlreadyThere);
    // The clock is reset before the first ASSERT, so a failed assertion cannot leave it fixed for
    // later tests.
    Clock::ResetForTesting();

    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG")), 1);
    // One check row and one row per channel are written. Nothing goes into ESD_MESSWERTE_SCHUHE,
    // the table that stays empty here.
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_MESSWERTE")), 3);
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_MESSWERTE_SCHUHE")), 0);
    // The stored time lies within 60 seconds of the server's NOW(), not 7200 seconds ahead. So the
    // row takes the server's time, not the run's station time.
    EXPECT_LT(std::abs(Db().Scalar(QStringLiteral("SELECT TIMESTAMPDIFF(SECOND, ZEITPUNKT, NOW()) FROM ESD_PRUEFGERAET_PRUEFUNG")).toInt()),
              60);
    QSqlQuery row(Db().Admin());
    // The station and the tester are both "Tor 3". BESTANDEN is "N" because the right shoe's 9.1E5
    // is above 825e3 and the strap read "OVR".
    ASSERT_TRUE(row.exec(QStringLiteral("SELECT STATION, PRUEFGERAET, PRUEFER, INTERVALL_TAGE, BESTANDEN FROM ESD_PRUEFGERAET_PRUEFUNG")));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(0).toString(), QStringLiteral("Tor 3"));
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("Tor 3"));
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("4711"));
    EXPECT_EQ(row.value(3).toInt(), 30);
    EXPECT_EQ(row.value(4).toString(), QStringLiteral("N"));
    QSqlQuery readings(Db().Admin());
    ASSERT_TRUE(
        readings.exec(QStringLiteral("SELECT KANAL, SOLLWERT_OHM, TOLERANZ_PROZENT, MESSWERT, MESSWERT_OHM, BESTANDEN "
                                     "FROM ESD_PRUEFGERAET_MESSWERTE ORDER BY MESSWERT_ID")));
    // The left shoe's 7.6E5 lies inside the band and is "J". "OVR" stores a NULL ohms value, which
    // the loop turns into an empty string.
    const QStringList expected[] = {
        {QStringLiteral("Schuh links"), QStringLiteral("750000"), QStringLiteral("10"), QStringLiteral("7.6E5"), QStringLiteral("760000"),
         QStringLiteral("J")},
        {QStringLiteral("Schuh rechts"), QStringLiteral("750000"), QStringLiteral("10"), QStringLiteral("9.1E5"), QStringLiteral("910000"),
         QStringLiteral("N")},
        {QStringLiteral("Armband"), QStringLiteral("35000000"), QStringLiteral("5"), QStringLiteral("OVR"), QString(), QStringLiteral("N")},
    };
    for (const QStringList &want : expected) {
        ASSERT_TRUE(readings.next());
        QStringList got;
        for (int i = 0; i < 6; ++i) {
            const QVariant v = readings.value(i);
            // Columns 1, 2 and 4 are numbers. They are printed with 15 significant digits so that
            // 750000 compares as "750000" and not in exponent form.
            const bool number = i == 1 || i == 2 || i == 4;
            got << (v.isNull() ? QString() : number ? QString::number(v.toDouble(), 'g', 15) : v.toString());
        }
        EXPECT_EQ(got, want);
    }
}

TEST(VerificationWriter, KeepsTheCheckWhileTheServerIsAwayAndWritesItOnceWhenItIsBack)
{
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pruefungen"));
    TDatabaseWorker worker;
    // The worker starts with the refused port, so the first write fails as "server away".
    worker.SetSettings(Refused());
    QStringList written;
    int waits = 0;
    {
        TVerificationWriter writer(&worker, folder);
        QObject::connect(&writer, &TVerificationWriter::waiting, [&] { ++waits; });
        const TVerificationWriter::Recorded recorded =
            writer.Record(RunWith(QStringLiteral("7.5E5"), QStringLiteral("7.5E5"), QStringLiteral("3.5E7")));
        // Kept means the run's file is in the outbox before any write is tried.
        EXPECT_TRUE(recorded.Kept);
        // The waiting signal comes after the failed try. Until then nothing reaches the database
        // and the check stays pending.
        ASSERT_TRUE(WaitFor([&] { return waits > 0; }));
        EXPECT_EQ(writer.PendingCount(), 1);
        EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG")), 0);
        // Waits until the worker is idle, so the writer is not destroyed while a write is still in
        // flight.
        ASSERT_TRUE(worker.WaitForIdle(10000));
    }
    // The station was stopped meanwhile; the next start finds the check and writes it
    // without anybody doing anything.
    worker.SetSettings(Reachable());
    TVerificationWriter restarted(&worker, folder);
    QObject::connect(&restarted, &TVerificationWriter::written, [&](const QString &kennung) { written << kennung; });
    // The restarted writer reads the outbox when it is constructed. The write itself finishes only
    // while WaitFor runs, which is why connecting to written after construction still catches it.
    EXPECT_EQ(restarted.PendingCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return written.size() == 1; }, 10000));
    EXPECT_EQ(restarted.PendingCount(), 0);
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG")), 1);
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_MESSWERTE")), 3);
    // All three readings sit exactly on their references, so the stored verdict is "J".
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT BESTANDEN FROM ESD_PRUEFGERAET_PRUEFUNG")).toString(), QStringLiteral("J"));
    // A further WriteNow finds nothing pending and adds no second row.
    restarted.WriteNow();
    ASSERT_TRUE(worker.WaitForIdle(10000));
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG")), 1);
}

// What the screen is told about a finished check, against where the check really is: "auf
// der Station gesichert" only while its file is in the outbox; held in memory, it asks not
// to switch the station off; a refusal of the database is called one. When the disk has
// room again, a held check goes into the outbox and the words follow.
TEST(VerificationWriter, SaysWhereTheCheckIsOnTheDiskInMemoryOrRefused)
{
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
    // Away uses the refused port. Refuses reaches the server, where a trigger rejects every insert
    // of a check.
    enum class Server { Away, Refuses };
    struct Case {
        const char *what;
        bool diskFull;
        Server server;
        QString says;
    };
    const QString onDisk = QStringLiteral("auf der Station gesichert");
    const QList<Case> cases = {
        {"on the disk, server away", false, Server::Away,
         QStringLiteral("Die Datenbank ist gerade nicht erreichbar (%1). Die Prüfung ist auf der Station gesichert und wird gespeichert, "
                        "sobald die Datenbank wieder antwortet.")},
        {"on the disk, refused", false, Server::Refuses,
         QStringLiteral("Die Datenbank hat die Prüfung abgelehnt (%1). Die Prüfung ist auf der Station gesichert; die Station versucht es "
                        "weiter. Bitte den Fehler melden.")},
        {"disk full, server away", true, Server::Away,
         QStringLiteral("Die Datenbank ist gerade nicht erreichbar (%1). Die Prüfung konnte nicht auf der Festplatte gesichert werden "
                        "(%2) und wird nur im Speicher gehalten; die Station versucht es weiter. Bitte die Station nicht ausschalten "
                        "und den Fehler melden.")},
        {"disk full, refused", true, Server::Refuses,
         QStringLiteral("Die Datenbank hat die Prüfung abgelehnt (%1). Die Prüfung konnte nicht auf der Festplatte gesichert werden (%2) "
                        "und wird nur im Speicher gehalten; die Station versucht es weiter. Bitte die Station nicht ausschalten und den "
                        "Fehler melden.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own temporary folder, so the outbox counts start from zero.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Pruefungen"));
        // The trigger makes every INSERT into the check table fail with SQLSTATE 45000. The writer
        // must report this as a refusal, not as the server being away.
        if (c.server == Server::Refuses)
            Db().Exec(
                QStringLiteral("CREATE TRIGGER PRUEFUNG_ABGELEHNT BEFORE INSERT ON ESD_PRUEFGERAET_PRUEFUNG FOR EACH ROW "
                               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Pruefungen gesperrt'"));
        TDatabaseWorker worker;
        worker.SetSettings(c.server == Server::Away ? Refused() : Reachable());
        TVerificationWriter writer(&worker, folder);
        QString problem;
        QObject::connect(&writer, &TVerificationWriter::waiting, [&](const QString &reason) { problem = reason; });
        // The full disk is set up after the writer exists but before Record. Only the write into
        // the outbox meets it.
        std::optional<FullDisk> disk;
        if (c.diskFull)
            disk.emplace();
        const VerificationRun run = RunWith(QStringLiteral("7.5E5"), QStringLiteral("7.5E5"), QStringLiteral("3.5E7"));
        const TVerificationWriter::Recorded recorded = writer.Record(run);
        EXPECT_EQ(recorded.Kept, !c.diskFull);
        // Even before any database try, the notice claims "gesichert" only when the file really
        // reached the outbox.
        EXPECT_EQ(TVerificationWriter::Notice(writer.Progress(run.Kennung)).contains(onDisk), !c.diskFull) << "before the first write";
        ASSERT_TRUE(WaitFor([&] { return !problem.isEmpty(); }, 10000));

        const CheckProgress progress = writer.Progress(run.Kennung);
        EXPECT_FALSE(progress.Written);
        EXPECT_EQ(progress.Kept, !c.diskFull);
        EXPECT_EQ(progress.Refused, c.server == Server::Refuses);
        // %1 is the reason from the waiting signal. When the disk was full, %2 is the outbox error
        // that Record returned.
        const QString expected = c.diskFull ? c.says.arg(problem, recorded.Error) : c.says.arg(problem);
        EXPECT_EQ(TVerificationWriter::Notice(progress), expected);
        EXPECT_EQ(TVerificationOutbox(folder).Count(), c.diskFull ? 0 : 1);
        // Only a check held in memory alone gives a status line for the main screen.
        EXPECT_EQ(writer.StatusLines().size(), c.diskFull ? 1 : 0) << "the main screen counts what only memory holds";

        // Room on the disk again: the held check goes into the outbox with the next try.
        disk.reset();
        QStringList kept;
        QObject::connect(&writer, &TVerificationWriter::kept, [&](const QString &kennung) { kept << kennung; });
        // With room on the disk, WriteNow first puts a held check into the outbox. The kept signal
        // fires only in that case, and the outbox then holds the check in all four cases.
        writer.WriteNow();
        ASSERT_TRUE(worker.WaitForIdle(10000));
        EXPECT_EQ(kept, c.diskFull ? QStringList{run.Kennung} : QStringList{});
        EXPECT_EQ(TVerificationOutbox(folder).Count(), 1);
        EXPECT_EQ(writer.HeldCount(), 0);
        EXPECT_TRUE(writer.StatusLines().isEmpty());
        EXPECT_TRUE(TVerificationWriter::Notice(writer.Progress(run.Kennung)).contains(onDisk));
        // The trigger is dropped at the end of each case, so the next Refuses case can create it
        // again.
        if (c.server == Server::Refuses)
            Db().Exec(QStringLiteral("DROP TRIGGER PRUEFUNG_ABGELEHNT"));
    }
    // No case ever stored a check: the server was either away or refused each time.
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG")), 0);
}

// Switched off while the check was held in memory only: it is gone, and nothing had called
// it kept on the station. The next start has nothing to write and claims nothing.
TEST(VerificationWriter, ACheckHeldInMemoryIsGoneAfterTheStationStopsAndWasNeverCalledKept)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pruefungen"));
    TDatabaseWorker worker;
    worker.SetSettings(Refused());
    QStringList said;
    {
        // Still full when the station goes: a kill leaves no last chance to write anything.
        const FullDisk disk;
        TVerificationWriter writer(&worker, folder);
        const VerificationRun run = RunWith(QStringLiteral("7.5E5"), QStringLiteral("7.5E5"), QStringLiteral("3.5E7"));
        QObject::connect(&writer, &TVerificationWriter::waiting,
                         [&](const QString &) { said << TVerificationWriter::Notice(writer.Progress(run.Kennung)); });
        EXPECT_FALSE(writer.Record(run).Kept);
        said << TVerificationWriter::Notice(writer.Progress(run.Kennung));
        ASSERT_TRUE(WaitFor([&] { return said.size() >= 2; }, 10000));
        ASSERT_TRUE(worker.WaitForIdle(10000));
    }
    for (const QString &text : said) {
        // Every notice along the way warns against switching the station off, and none claims the
        // check was kept on the station.
        EXPECT_FALSE(text.contains(QStringLiteral("auf der Station gesichert"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Bitte die Station nicht ausschalten"))) << text.toStdString();
    }
    const TVerificationWriter restarted(&worker, folder);
    // Nothing reached the outbox, so the restarted writer has nothing pending and nothing to
    // write.
    EXPECT_EQ(restarted.PendingCount(), 0);
    EXPECT_EQ(TVerificationOutbox(folder).Count(), 0);
}

// A full disk that takes part of the check's file, and a station killed while it wrote one:
// neither leaves anything an administrator would have to look at, and the check is still
// stored once.
TEST(VerificationWriter, WhatAFailedWriteOfTheOutboxLeavesIsNoDamage)
{
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_PRUEFUNG"));
    Db().Exec(QStringLiteral("DELETE FROM ESD_PRUEFGERAET_MESSWERTE"));
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Pruefungen"));
    // Lists only files, so a leftover partial file or a renamed ".unlesbar" file would show up
    // here.
    const auto everything = [&] { return QDir(folder).entryList(QDir::Files); };
    TDatabaseWorker worker;
    worker.SetSettings(Refused());
    const VerificationRun run = RunWith(QStringLiteral("7.5E5"), QStringLiteral("7.5E5"), QStringLiteral("3.5E7"));
    {
        TVerificationWriter writer(&worker, folder);
        {
            const FullDisk disk(100);
            EXPECT_FALSE(writer.Record(run).Kept);
        }
        EXPECT_TRUE(everything().isEmpty()) << everything().join(QLatin1Char(' ')).toStdString();
        // The station killed while it wrote the file beside.
        QFile torn(QDir(folder).filePath(QStringLiteral("20260101-080000-abc.json.neu")));
        ASSERT_TRUE(torn.open(QIODevice::WriteOnly));
        torn.write("{\n    \"KANAELE\": [");
        torn.close();
        ASSERT_TRUE(worker.WaitForIdle(10000));
        worker.SetSettings(Reachable());
        QStringList written;
        QObject::connect(&writer, &TVerificationWriter::written, [&](const QString &kennung) { written << kennung; });
        // The server is reachable now, so the run held in memory is written exactly once.
        writer.WriteNow();
        ASSERT_TRUE(WaitFor([&] { return written.size() == 1; }, 10000));
    }
    TVerificationWriter restarted(&worker, folder);
    // By the time the restarted writer exists, the torn file is gone and nothing was set aside as
    // ".unlesbar".
    EXPECT_TRUE(everything().isEmpty()) << everything().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(restarted.PendingCount(), 0);
    // Counting by the run's own Kennung confirms it was stored once and not again after the
    // restart.
    EXPECT_EQ(Db().Count(QStringLiteral("ESD_PRUEFGERAET_PRUEFUNG"), QStringLiteral("KENNUNG = '%1'").arg(run.Kennung)), 1);
}
