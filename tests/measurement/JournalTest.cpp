#include "measurement/logic/MeasurementJournal.h"

#include "platform/Exceptions.h"
#include "tests/support/QtPrinting.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

StampedVerdict Verdict(const QString &name, bool ok = true, int second = 0)
{
    StampedVerdict s;
    s.Verdict.Mitarbeiter_ID = QStringLiteral("12");
    s.Verdict.Name = name;
    s.Verdict.Measurement.sWert_Schuh_L = QStringLiteral(" 1.2E6");
    s.Verdict.Measurement.sWert_Schuh_R = QStringLiteral(" OVR");
    s.Verdict.Measurement.sWert_Armband = QString();
    s.Verdict.Measurement.sMessung_Fehlercode = ok ? QString() : QStringLiteral(" 40");
    s.Verdict.Measurement.bMesswert_OK = ok;
    s.Zeitstempel = QDateTime(QDate(2025, 3, 4), QTime(7, 15, second));
    s.DatumEsdMessung = QDateTime(QDate(2025, 3, 4), QTime(7, 15, second + 1));
    s.Kennung = QStringLiteral("kennung-") + name;
    return s;
}

QStringList Names(const std::vector<TMeasurementJournal::Entry> &entries)
{
    QStringList names;
    for (const auto &entry : entries)
        names << entry.Stamped.Verdict.Name;
    return names;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class Journal : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Messungen-Journal.txt")); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(Journal, KeepsEveryTextAndMomentAsGiven)
{
    StampedVerdict s = Verdict(QStringLiteral(" Jürgen \"Jo\" Weiß\t\\ \r\n "), false, 7);
    s.Kennung = QStringLiteral("7d5c8a52-2f6e-4b1e-8c1a-3a4b5c6d7e8f");
    s.Verdict.Measurement.sWert_Armband = QStringLiteral(" 5.0E7 ");
    TMeasurementJournal journal(path());
    EXPECT_EQ(journal.Append(s), s.Kennung);

    const auto pending = TMeasurementJournal(path()).Read().Pending;
    ASSERT_EQ(pending.size(), 1u);
    const StampedVerdict &back = pending[0].Stamped;
    EXPECT_EQ(pending[0].Key, s.Kennung);
    EXPECT_EQ(back.Verdict.Mitarbeiter_ID, s.Verdict.Mitarbeiter_ID);
    EXPECT_EQ(back.Verdict.Name, s.Verdict.Name);
    EXPECT_EQ(back.Verdict.Measurement.sWert_Schuh_L, QStringLiteral(" 1.2E6"));
    EXPECT_EQ(back.Verdict.Measurement.sWert_Schuh_R, QStringLiteral(" OVR"));
    EXPECT_EQ(back.Verdict.Measurement.sWert_Armband, QStringLiteral(" 5.0E7 "));
    EXPECT_EQ(back.Verdict.Measurement.sMessung_Fehlercode, QStringLiteral(" 40"));
    EXPECT_FALSE(back.Verdict.Measurement.bMesswert_OK);
    EXPECT_EQ(back.Zeitstempel, s.Zeitstempel);
    EXPECT_EQ(back.DatumEsdMessung, s.DatumEsdMessung);
    EXPECT_EQ(back.Kennung, s.Kennung);
    // One line per event, whatever the texts hold.
    EXPECT_EQ(FileBytes(path()).count('\n'), 1);
}

TEST_F(Journal, DoneEntriesLeaveTheQueueAlsoAfterARestart)
{
    {
        TMeasurementJournal journal(path());
        journal.Append(Verdict(QStringLiteral("a")));
        journal.Append(Verdict(QStringLiteral("b")));
        journal.Append(Verdict(QStringLiteral("c")));
        journal.MarkDone(QStringLiteral("kennung-b"));
    }
    TMeasurementJournal restarted(path());
    EXPECT_EQ(Names(restarted.Read().Pending), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    restarted.Append(Verdict(QStringLiteral("d")));
    EXPECT_EQ(Names(restarted.Read().Pending), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(Journal, IsEmptiedOnlyWhenEverythingIsDone)
{
    TMeasurementJournal journal(path());
    EXPECT_TRUE(journal.IsEmpty());  // no file yet
    journal.Append(Verdict(QStringLiteral("a")));
    journal.Append(Verdict(QStringLiteral("b")));
    journal.MarkDone(QStringLiteral("kennung-a"));
    EXPECT_FALSE(journal.CompactIfDone());
    EXPECT_FALSE(journal.IsEmpty());

    journal.MarkDone(QStringLiteral("kennung-b"));
    EXPECT_TRUE(journal.CompactIfDone());
    EXPECT_TRUE(journal.IsEmpty());
    EXPECT_EQ(QFile(path()).size(), 0);
    EXPECT_FALSE(QFile::exists(journal.SetAsidePath()));  // nothing was damaged
}

// A writer that was given up while its server hung marks its entry done when the server
// answers after all, long after the journal was emptied and a new verdict came in.
TEST_F(Journal, ALateDoneMarkNeverTakesANewerVerdictWithIt)
{
    TMeasurementJournal journal(path());
    journal.Append(Verdict(QStringLiteral("a")));
    journal.MarkDone(QStringLiteral("kennung-a"));  // its successor wrote it
    ASSERT_TRUE(journal.CompactIfDone());
    journal.Append(Verdict(QStringLiteral("b")));

    journal.MarkDone(QStringLiteral("kennung-a"));  // the given-up writer, late
    EXPECT_EQ(Names(journal.Read().Pending), QStringList{QStringLiteral("b")});
    EXPECT_FALSE(journal.CompactIfDone());

    // A cancelled writer does not even write its mark.
    TCancellation givenUp;
    givenUp.Cancel();
    const QByteArray before = FileBytes(path());
    EXPECT_FALSE(journal.MarkDone(QStringLiteral("kennung-b"), givenUp));
    EXPECT_FALSE(journal.SetAside(journal.Read().Pending.front(), QStringLiteral("x"), givenUp));
    EXPECT_FALSE(journal.MarkUnknown({QStringLiteral("kennung-b")}, givenUp));
    EXPECT_EQ(FileBytes(path()), before);
    EXPECT_FALSE(QFile::exists(journal.SetAsidePath()));
}

TEST_F(Journal, AnEntryThatWentBackAfterItsDoneMarkWaitsAgainAndOnlyOnce)
{
    TMeasurementJournal journal(path());
    journal.Append(Verdict(QStringLiteral("a")));
    journal.SetAside(journal.Read().Pending.front(), QStringLiteral("EMyError: gesperrt"));
    EXPECT_TRUE(journal.Read().Pending.empty());
    EXPECT_EQ(journal.PutBack({QStringLiteral("kennung-a")}), 1);
    journal.Append(Verdict(QStringLiteral("a")));  // the same verdict a second time
    EXPECT_EQ(Names(journal.Read().Pending), QStringList{QStringLiteral("a")});
    journal.MarkUnknown({QStringLiteral("kennung-a")});
    EXPECT_EQ(journal.Read().Unknown, QSet<QString>{QStringLiteral("kennung-a")});
    journal.MarkDone(QStringLiteral("kennung-a"));
    EXPECT_TRUE(journal.Read().Pending.empty());
    EXPECT_TRUE(journal.Read().Unknown.isEmpty());
}

// A damaged line is passed over without losing the others and counts as damage. The start
// of a last line whose write never finished (a power loss, a full disk) is no damage: it is
// passed over as well, and the next write cuts it off.
TEST_F(Journal, TornAndDamagedLinesArePassedOverWithoutLosingTheOthers)
{
    struct Case {
        const char *what;
        // Changes the file holding the entries a, b (b marked done) and c.
        std::function<QByteArray(const QList<QByteArray> &lines)> damage;
        QStringList pending;
        int damaged;  // lines that count as damage
    };
    const QList<Case> cases = {
        {"a power loss tore the last line",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + l[1] + '\n' + l[2] + '\n' + l[3].left(25); },
         {QStringLiteral("a")},
         0},
        {"a damaged entry in the middle",
         [](const QList<QByteArray> &l) {
             QByteArray bad = l[0];
             bad.replace("\"a\"", "\"x\"");
             return bad + '\n' + l[1] + '\n' + l[2] + '\n' + l[3] + '\n';
         },
         {QStringLiteral("c")},
         1},
        {"a torn done mark keeps its entry waiting (the replay finds the row)",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + l[1] + '\n' + l[3] + '\n' + l[2].left(8); },
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         0},
        {"a whole last line that only lost its line break (an editor)",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + l[1] + '\n' + l[2] + '\n' + l[3]; },
         {QStringLiteral("a"), QStringLiteral("c")},
         0},
        {"garbage bytes",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + QByteArray(40, '\0') + '\n' + l[1] + '\n' + l[2] + '\n' + l[3] + '\n'; },
         {QStringLiteral("a"), QStringLiteral("c")},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        TMeasurementJournal journal(path());
        journal.Append(Verdict(QStringLiteral("a")));
        journal.Append(Verdict(QStringLiteral("b")));
        journal.MarkDone(QStringLiteral("kennung-b"));
        journal.Append(Verdict(QStringLiteral("c")));
        const QList<QByteArray> lines = FileBytes(path()).split('\n');  // a, b, done b, c
        WriteFile(path(), c.damage(lines));

        const TMeasurementJournal::Contents contents = journal.Read();
        EXPECT_EQ(Names(contents.Pending), c.pending);
        EXPECT_EQ(contents.Unreadable.size(), c.damaged);

        // A new entry after a torn line starts on a line of its own and reads back whole;
        // the fragment is gone with it.
        journal.Append(Verdict(QStringLiteral("neu")));
        QStringList expected = c.pending;
        expected << QStringLiteral("neu");
        EXPECT_EQ(Names(journal.Read().Pending), expected);
        EXPECT_EQ(journal.Read().Unreadable.size(), c.damaged);
        EXPECT_TRUE(journal.Read().Torn.isEmpty());
        EXPECT_TRUE(FileBytes(path()).endsWith('\n'));
    }
}

TEST_F(Journal, ASetAsideEntryIsKeptBesideTheJournalAndCanBePutBack)
{
    TMeasurementJournal journal(path());
    StampedVerdict a = Verdict(QStringLiteral("a"));
    a.Kennung = QStringLiteral("0b6d2f4e-1111-4c3a-9d7e-5f0a1b2c3d4e");
    journal.Append(a);
    journal.Append(Verdict(QStringLiteral("b")));

    journal.SetAside(journal.Read().Pending.front(), QStringLiteral("EMyError: gesperrt"));
    EXPECT_EQ(Names(journal.Read().Pending), QStringList{QStringLiteral("b")});
    EXPECT_EQ(journal.CountSetAside().Refused, 1);

    // Emptying the journal keeps the set-aside record, and damaged lines join it.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"Eintr\n");  // a damaged line; not the remains of an unfinished write
    file.close();
    journal.MarkDone(QStringLiteral("kennung-b"));
    EXPECT_TRUE(journal.CompactIfDone());
    EXPECT_TRUE(journal.IsEmpty());
    EXPECT_EQ(journal.CountSetAside().Refused, 1);
    EXPECT_EQ(journal.CountSetAside().Damaged, 1);  // told apart from what the database refused
    const auto kept = journal.ReadSetAside();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0].Readable);
    EXPECT_EQ(kept[0].Kept.Stamped.Verdict.Name, QStringLiteral("a"));
    EXPECT_EQ(kept[0].Reason, QStringLiteral("EMyError: gesperrt"));
    EXPECT_FALSE(kept[1].Readable);
    EXPECT_TRUE(kept[1].Line.contains("Unlesbar")) << kept[1].Line.constData();

    // Back into the journal with its identity; the damaged line cannot go and stays.
    EXPECT_EQ(journal.PutBack({a.Kennung, QStringLiteral("kennung-x")}), 1);
    const auto pending = journal.Read().Pending;
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Stamped.Kennung, a.Kennung);
    EXPECT_EQ(pending[0].Stamped.Zeitstempel, a.Zeitstempel);
    const auto left = journal.ReadSetAside();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].Readable);
}

TEST_F(Journal, ReadsTheLinesOfOlderVersionsAndOfEditors)
{
    const auto withSum = [](const QByteArray &payload) {
        return payload + '\t' + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().left(16) + '\n';
    };
    const auto entry = [](const QByteArray &numberAndIdentity, const QByteArray &name) {
        return "{\"DATUM_ESD_MESSUNG\":\"2025-03-04 07:15:01\"," + numberAndIdentity +
               ",\"FEHLERCODE\":\"\",\"MESSWERTE_OK\":\"J\",\"MESSWERT_ARMBAND\":\"\",\"MESSWERT_SCHUH_L\":\" 1.2E6\","
               "\"MESSWERT_SCHUH_R\":\" OVR\",\"MITARBEITER_ID\":\"12\",\"NAME\":\"" +
               name + "\",\"ZEITSTEMPEL\":\"2025-03-04 07:15:00\"}";
    };
    struct Case {
        const char *what;
        QByteArray file;
        QStringList pending;
        QStringList keys;
    };
    const QList<Case> cases = {
        {"numbered entries without identity, one done by number, a counted refusal",
         withSum(entry("\"Eintrag\":1", "alt")) + withSum(entry("\"Eintrag\":2", "fertig")) + withSum("{\"Erledigt\":2}")
             + withSum("{\"Abgelehnt\":1,\"Grund\":\"x\"}"),
         {QStringLiteral("alt")},
         {QStringLiteral("Eintrag 1")}},
        {"numbered entries with identities, done by number",
         withSum(entry("\"Eintrag\":1,\"Kennung\":\"k-1\"", "eins")) + withSum(entry("\"Eintrag\":2,\"Kennung\":\"k-2\"", "zwei"))
             + withSum("{\"Erledigt\":1}"),
         {QStringLiteral("zwei")},
         {QStringLiteral("k-2")}},
        {"saved by an editor with a byte order mark",
         "\xEF\xBB\xBF" + withSum(entry("\"Kennung\":\"k-3\"", "erste")),
         {QStringLiteral("erste")},
         {QStringLiteral("k-3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path(), c.file);
        TMeasurementJournal journal(path());
        const TMeasurementJournal::Contents contents = journal.Read();
        EXPECT_EQ(Names(contents.Pending), c.pending);
        QStringList keys;
        for (const auto &pending : contents.Pending)
            keys << pending.Key;
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(contents.Unreadable.isEmpty());
        // Done now by its key, as this version marks it.
        journal.MarkDone(c.keys.front());
        EXPECT_TRUE(journal.Read().Pending.empty());
    }
}

// A lock file whose holder died (SIGKILL, a power cut) must not hold the journal up, be it
// empty, left over by an older version, or still held by the dead process.
TEST_F(Journal, ALeftOverLockFileIsTakenAtOnce)
{
    const QString lock = path() + QStringLiteral(".lock");
    for (const QByteArray &content : {QByteArray(), QByteArray("4711\nSchwellwacht\nstation\n")}) {
        WriteFile(lock, content);
        TMeasurementJournal journal(path());
        EXPECT_NO_THROW(journal.Append(Verdict(QStringLiteral("a"))));
        QFile::remove(path());
    }

    // Another program takes the lock and is killed while it holds it.
    QProcess holder;
    holder.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                             QStringLiteral("import fcntl, sys, time\n"
                                                            "f = open(sys.argv[1], 'w')\n"
                                                            "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                                            "print('gesperrt', flush=True)\n"
                                                            "time.sleep(60)\n"),
                                             lock});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());
    TMeasurementJournal journal(path());
    journal.Append(Verdict(QStringLiteral("b")));
    EXPECT_EQ(Names(journal.Read().Pending), QStringList{QStringLiteral("b")});
}

TEST_F(Journal, MakesItsFolderAndReportsAFileItCannotWrite)
{
    TMeasurementJournal nested(dir.filePath(QStringLiteral("Station/Daten/Messungen-Journal.txt")));
    EXPECT_TRUE(nested.IsEmpty());
    EXPECT_TRUE(nested.Read().Pending.empty());
    EXPECT_EQ(nested.Append(Verdict(QStringLiteral("a"))), QStringLiteral("kennung-a"));
    EXPECT_EQ(nested.Read().Pending.size(), 1u);

    // A plain file where the folder should be: no folder can be made there, not even by root.
    WriteFile(dir.filePath(QStringLiteral("Datei")), "x");
    TMeasurementJournal blocked(dir.filePath(QStringLiteral("Datei/Messungen-Journal.txt")));
    try {
        blocked.Append(Verdict(QStringLiteral("a")));
        FAIL() << "no exception";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Das Journal der Messungen \""))) << e.Message().toStdString();
    }
}
