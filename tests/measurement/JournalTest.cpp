#include "measurement/MeasurementJournal.h"

#include "platform/Exceptions.h"
#include "tests/support/QtPrinting.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

StampedVerdict Verdict(const QString &name, bool ok = true, int second = 0)
{
    StampedVerdict s;
    s.Verdict.Mitarbeiter_ID = QStringLiteral("12");
    s.Verdict.Name = name;
    s.Verdict.Werte.sWert_Schuh_L = QStringLiteral(" 1.2E6");
    s.Verdict.Werte.sWert_Schuh_R = QStringLiteral(" OVR");
    s.Verdict.Werte.sWert_Armband = QString();
    s.Verdict.Werte.sMessung_Fehlercode = ok ? QString() : QStringLiteral(" 40");
    s.Verdict.Werte.bMesswert_OK = ok;
    s.Zeitstempel = QDateTime(QDate(2025, 3, 4), QTime(7, 15, second));
    s.DatumEsdMessung = QDateTime(QDate(2025, 3, 4), QTime(7, 15, second + 1));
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
    s.Verdict.Werte.sWert_Armband = QStringLiteral(" 5.0E7 ");
    TMeasurementJournal journal(path());
    EXPECT_EQ(journal.Append(s), 1);

    const auto pending = TMeasurementJournal(path()).Read().Pending;
    ASSERT_EQ(pending.size(), 1u);
    const StampedVerdict &back = pending[0].Stamped;
    EXPECT_EQ(pending[0].Id, 1);
    EXPECT_EQ(back.Verdict.Mitarbeiter_ID, s.Verdict.Mitarbeiter_ID);
    EXPECT_EQ(back.Verdict.Name, s.Verdict.Name);
    EXPECT_EQ(back.Verdict.Werte.sWert_Schuh_L, QStringLiteral(" 1.2E6"));
    EXPECT_EQ(back.Verdict.Werte.sWert_Schuh_R, QStringLiteral(" OVR"));
    EXPECT_EQ(back.Verdict.Werte.sWert_Armband, QStringLiteral(" 5.0E7 "));
    EXPECT_EQ(back.Verdict.Werte.sMessung_Fehlercode, QStringLiteral(" 40"));
    EXPECT_FALSE(back.Verdict.Werte.bMesswert_OK);
    EXPECT_EQ(back.Zeitstempel, s.Zeitstempel);
    EXPECT_EQ(back.DatumEsdMessung, s.DatumEsdMessung);
    // One line per event, whatever the texts hold.
    EXPECT_EQ(FileBytes(path()).count('\n'), 1);
}

TEST_F(Journal, DoneEntriesLeaveTheQueueAndIdsGoOnAfterARestart)
{
    {
        TMeasurementJournal journal(path());
        journal.Append(Verdict(QStringLiteral("a")));
        journal.Append(Verdict(QStringLiteral("b")));
        journal.Append(Verdict(QStringLiteral("c")));
        journal.MarkDone(2);
    }
    TMeasurementJournal restarted(path());
    EXPECT_EQ(Names(restarted.Read().Pending), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(restarted.Append(Verdict(QStringLiteral("d"))), 4);
    EXPECT_EQ(Names(restarted.Read().Pending), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}));
}

TEST_F(Journal, IsEmptiedOnlyWhenEverythingIsDone)
{
    TMeasurementJournal journal(path());
    EXPECT_TRUE(journal.IsEmpty());  // no file yet
    journal.Append(Verdict(QStringLiteral("a")));
    journal.Append(Verdict(QStringLiteral("b")));
    journal.MarkDone(1);
    EXPECT_FALSE(journal.CompactIfDone());
    EXPECT_FALSE(journal.IsEmpty());

    journal.MarkDone(2);
    EXPECT_TRUE(journal.CompactIfDone());
    EXPECT_TRUE(journal.IsEmpty());
    EXPECT_EQ(QFile(path()).size(), 0);
    EXPECT_FALSE(QFile::exists(journal.SetAsidePath()));  // nothing was damaged
    EXPECT_EQ(journal.Append(Verdict(QStringLiteral("c"))), 1);
}

TEST_F(Journal, TornAndDamagedLinesArePassedOverWithoutLosingTheOthers)
{
    struct Case {
        const char *what;
        // Changes the file holding the entries a, b (b marked done) and c.
        std::function<QByteArray(const QList<QByteArray> &lines)> damage;
        QStringList pending;
        int nextId;  // a torn entry's id is unknown and free again
    };
    const QList<Case> cases = {
        {"a power loss tore the last line",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + l[1] + '\n' + l[2] + '\n' + l[3].left(25); },
         {QStringLiteral("a")}, 3},
        {"a damaged entry in the middle",
         [](const QList<QByteArray> &l) {
             QByteArray bad = l[0];
             bad.replace("\"a\"", "\"x\"");
             return bad + '\n' + l[1] + '\n' + l[2] + '\n' + l[3] + '\n';
         },
         {QStringLiteral("c")}, 4},
        {"a torn done mark keeps its entry waiting (the replay finds the row)",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + l[1] + '\n' + l[3] + '\n' + l[2].left(8); },
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 4},
        {"garbage bytes",
         [](const QList<QByteArray> &l) { return l[0] + '\n' + QByteArray(40, '\0') + '\n' + l[1] + '\n' + l[2] + '\n' + l[3] + '\n'; },
         {QStringLiteral("a"), QStringLiteral("c")}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        TMeasurementJournal journal(path());
        journal.Append(Verdict(QStringLiteral("a")));
        journal.Append(Verdict(QStringLiteral("b")));
        journal.MarkDone(2);
        journal.Append(Verdict(QStringLiteral("c")));
        const QList<QByteArray> lines = FileBytes(path()).split('\n');  // a, b, done b, c
        WriteFile(path(), c.damage(lines));

        const TMeasurementJournal::Contents contents = journal.Read();
        EXPECT_EQ(Names(contents.Pending), c.pending);
        EXPECT_EQ(contents.Unreadable.size(), 1);

        // A new entry after a torn line starts on a line of its own and reads back whole.
        EXPECT_EQ(journal.Append(Verdict(QStringLiteral("neu"))), c.nextId);
        QStringList expected = c.pending;
        expected << QStringLiteral("neu");
        EXPECT_EQ(Names(journal.Read().Pending), expected);
        EXPECT_EQ(journal.Read().Unreadable.size(), 1);
    }
}

TEST_F(Journal, RefusalsAreCountedAndASetAsideEntryIsKeptBesideTheJournal)
{
    TMeasurementJournal journal(path());
    journal.Append(Verdict(QStringLiteral("a")));
    journal.Append(Verdict(QStringLiteral("b")));
    journal.MarkRefused(1, QStringLiteral("EMyError: gesperrt"));
    journal.MarkRefused(1, QStringLiteral("EMyError: gesperrt"));
    EXPECT_EQ(journal.Read().Refusals.value(1), 2);
    EXPECT_EQ(journal.Read().Refusals.value(2), 0);

    journal.SetAside(journal.Read().Pending.front(), QStringLiteral("EMyError: gesperrt"));
    EXPECT_EQ(Names(journal.Read().Pending), QStringList{QStringLiteral("b")});
    const QByteArray setAside = FileBytes(journal.SetAsidePath());
    EXPECT_TRUE(setAside.contains("\"NAME\":\"a\"")) << setAside.constData();
    EXPECT_TRUE(setAside.contains("EMyError: gesperrt")) << setAside.constData();

    // Emptying the journal keeps the set-aside record, and damaged lines join it.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"Eintr");
    file.close();
    journal.MarkDone(2);
    EXPECT_TRUE(journal.CompactIfDone());
    EXPECT_TRUE(journal.IsEmpty());
    const QByteArray kept = FileBytes(journal.SetAsidePath());
    EXPECT_TRUE(kept.contains("\"NAME\":\"a\""));
    EXPECT_TRUE(kept.contains("Unlesbar")) << kept.constData();
    EXPECT_EQ(kept.count('\n'), 2);
}

TEST_F(Journal, MakesItsFolderAndReportsAFileItCannotWrite)
{
    TMeasurementJournal nested(dir.filePath(QStringLiteral("Station/Daten/Messungen-Journal.txt")));
    EXPECT_TRUE(nested.IsEmpty());
    EXPECT_TRUE(nested.Read().Pending.empty());
    EXPECT_EQ(nested.Append(Verdict(QStringLiteral("a"))), 1);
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
