// What the alert mails remember across a restart of the service: the AlertBook's memory
// taken up by a new book behaves as the old one would have (no second mail for an open
// incident, one "wieder in Ordnung" when it clears, a wait's beginning still known), and
// the state file: written and read back unchanged, a damaged one set aside and named.

#include "auswertung/meldungen/AlertBook.h"
#include "auswertung/meldungen/AlertState.h"
#include "auswertung/meldungen/ReportState.h"
#include "tests/auswertung/AlertSamples.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a tester check whose last passed check lies 40 days back. An interval of 30 days makes it
// overdue and 60 days keeps it in time, so one flag opens or clears a tester-check incident.
TesterCheckInfo Tester(const QString &name, const QDateTime &now, bool overdue)
{
    TesterCheckInfo t;
    t.pruefgeraet = name;
    t.station = name;
    t.lastAt = now.addDays(-40);
    t.lastPassed = true;
    t.lastPassedAt = t.lastAt;
    t.intervallTage = overdue ? 30 : 60;
    t.now = now;
    return t;
}

// Builds one "Warten" line for a station. With ok false it says two measurements wait for the
// database; with ok true it says all were saved. The id is the time in epoch seconds, so lines at
// different seconds get different ids.
StationEvent WaitLine(const QString &station, const QDateTime &at, bool ok)
{
    StationEvent e;
    e.id = at.toSecsSinceEpoch();
    e.station = station;
    e.at = at;
    e.merkmal = QStringLiteral("Warten");
    e.ok = ok;
    e.text = ok ? QStringLiteral("Alle gespeichert") : QStringLiteral("2 Messungen warten auf die Datenbank");
    return e;
}

// A book taken through the state file's bytes, as a restart does.
AlertBook Restarted(const AlertBook &before)
{
    AlertState state;
    state.book = before.Memory();
    AlertState read;
    QString reason;
    // The memory goes out through Bytes and comes back through FromBytes, so anything the file
    // format drops shows up as a changed book. The reason is printed only when reading fails.
    EXPECT_TRUE(AlertState::FromBytes(state.Bytes(), &read, &reason)) << reason.toStdString();
    AlertBook after;
    // Recall answers with an empty string when it takes the memory up; any other text is its
    // reason for refusing.
    EXPECT_EQ(after.Recall(read.book), QString());
    return after;
}

}  // namespace

TEST(AlertMemory, ARestartedBookNeitherMailsAnOpenIncidentAgainNorForgetsToClearIt)
{
    const StationThresholds t;
    const QDateTime now(QDate(2027, 3, 1), QTime(9, 0));
    StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    tor1.testerConnected = false;
    StationInfo tor2 = HealthyStation(QStringLiteral("Tor 2"));
    tor2.setAside = 2;
    AlertBook before;
    // Two incidents come from the rows: Tor 1 without its tester, and Tor 2 with two set-aside
    // verdicts. The overdue tester check adds a third.
    EXPECT_EQ(before.Look({tor1, tor2}, {}, t).size(), 2);
    EXPECT_EQ(before.LookAtTesterChecks({Tester(QStringLiteral("Tor 1"), now, true)}).size(), 1);

    AlertBook after = Restarted(before);
    // All three open incidents survive the restart, so the same rows and the same check bring no
    // new mail.
    EXPECT_EQ(after.OpenCount(), 3);
    EXPECT_TRUE(after.Look({tor1, tor2}, {}, t).isEmpty());
    EXPECT_TRUE(after.LookAtTesterChecks({Tester(QStringLiteral("Tor 1"), now, true)}).isEmpty());

    // Cleared while the service was down: told once at the first look after the start.
    tor1.testerConnected = true;
    // Only Tor 1 changed, so only its clearing mail comes. Tor 2's set-aside verdicts stay open
    // and silent.
    const QList<AlertMail> cleared = after.Look({tor1, tor2}, {}, t);
    ASSERT_EQ(cleared.size(), 1);
    EXPECT_TRUE(cleared.at(0).cleared);
    EXPECT_EQ(cleared.at(0).subject, QStringLiteral("Schwellwacht: Tor 1 – wieder in Ordnung"));
    // The clearing mail names the incident it ends, which the new book knows only from the
    // recalled memory.
    EXPECT_TRUE(cleared.at(0).body.contains(QStringLiteral("Testgerät nicht verbunden")));
    // With overdue false, the 40-day-old check lies within a 60-day interval, so the tester
    // incident clears with one mail.
    const QList<AlertMail> checked = after.LookAtTesterChecks({Tester(QStringLiteral("Tor 1"), now, false)});
    ASSERT_EQ(checked.size(), 1);
    EXPECT_TRUE(checked.at(0).cleared);
    // A further look after the clearings sends nothing, so each clearing is told once.
    EXPECT_TRUE(after.Look({tor1, tor2}, {}, t).isEmpty());
    EXPECT_EQ(after.OpenCount(), 1);  // Tor 2's set-aside verdicts
}

TEST(AlertMemory, AWaitThatBeganBeforeTheRestartIsToldWhenItEndsAfterIt)
{
    const StationThresholds t;  // 10 min
    const QDateTime began(QDate(2027, 3, 1), QTime(6, 0));
    const StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    AlertBook before;
    // At the first look the wait has just begun and the row shows nothing waiting, so no mail goes
    // out; the book only notes when the wait began.
    EXPECT_TRUE(before.Look({tor1}, {WaitLine(QStringLiteral("Tor 1"), began, false)}, t).isEmpty());

    AlertBook after = Restarted(before);
    // The wait ends 15 minutes after it began, past the 10-minute threshold. The new book knows
    // the start only from memory, which lets it give the length: first the late report of the
    // wait, then its clearing.
    const QList<AlertMail> mails = after.Look({tor1}, {WaitLine(QStringLiteral("Tor 1"), began.addSecs(15 * 60), true)}, t);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_TRUE(mails.at(0).subject.contains(QStringLiteral("Messungen warteten 15 min auf die Datenbank")));
    EXPECT_TRUE(mails.at(1).cleared);

    // A wait that was alerted from the row before the restart gets no second pair.
    StationInfo waiting = tor1;
    waiting.waiting = 2;
    waiting.waitingSeconds = 11 * 60;
    AlertBook seen;
    // Here the row itself shows 2 measurements waiting for 11 minutes, over the threshold, so the
    // wait is mailed at once.
    EXPECT_EQ(seen.Look({waiting}, {WaitLine(QStringLiteral("Tor 1"), began, false)}, t).size(), 1);
    AlertBook seenAfter = Restarted(seen);
    // The end line after 12 minutes is also over the threshold, but the wait was mailed before the
    // restart, so only the clearing comes.
    const QList<AlertMail> end = seenAfter.Look({tor1}, {WaitLine(QStringLiteral("Tor 1"), began.addSecs(12 * 60), true)}, t);
    ASSERT_EQ(end.size(), 1);
    EXPECT_TRUE(end.at(0).cleared);
}

TEST(AlertMemory, AMemoryThatIsNotOneLeavesTheBookEmptyAndSaysWhy)
{
    AlertBook filled;
    StationInfo tor1 = HealthyStation(QStringLiteral("Tor 1"));
    tor1.setAside = 1;
    filled.Look({tor1}, {}, StationThresholds{});
    const QJsonObject good = filled.Memory();

    // Each variant spoils one part of a good memory: the open list removed, an open entry without
    // a station, a wait start whose time is no timestamp, and a text where a list belongs. The
    // empty object is tried as well.
    QJsonObject noOpen = good;
    noOpen.remove(QStringLiteral("Offen"));
    QJsonObject nameless = good;
    nameless.insert(QStringLiteral("Offen"), QJsonArray{QJsonObject{{QStringLiteral("Art"), QStringLiteral("Still")}}});
    QJsonObject badTime = good;
    badTime.insert(QStringLiteral("WartenSeit"),
                   QJsonArray{QJsonObject{{QStringLiteral("Station"), QStringLiteral("Tor 1")}, {QStringLiteral("Zeitpunkt"), "gestern"}}});
    QJsonObject textInsteadOfList = good;
    textInsteadOfList.insert(QStringLiteral("WartenGemeldet"), QStringLiteral("Tor 1"));
    for (const QJsonObject &memory : {QJsonObject(), noOpen, nameless, badTime, textInsteadOfList}) {
        SCOPED_TRACE(QJsonDocument(memory).toJson(QJsonDocument::Compact).toStdString());
        // Each round starts from a copy of the filled book, so an OpenCount of 0 shows that a
        // refused memory empties the book rather than leaving its old contents.
        AlertBook book = filled;
        EXPECT_FALSE(book.Recall(memory).isEmpty());
        EXPECT_EQ(book.OpenCount(), 0);
    }
}

TEST(AlertStateFile, WrittenAndReadBackWithTheMailsThatWait)
{
    QTemporaryDir folder;
    // PathBeside keeps the folder and swaps the file name for Meldungen.offen; an empty path gives
    // an empty path.
    const QString path = AlertState::PathBeside(folder.filePath(QStringLiteral("Meldungen.zustand")));
    EXPECT_EQ(path, folder.filePath(QStringLiteral("Meldungen.offen")));
    EXPECT_EQ(AlertState::PathBeside(QString()), QString());

    AlertBook book;
    // Typographic quotes and markup in the station name check that the name passes through the
    // JSON bytes unchanged.
    StationInfo tor1 = HealthyStation(QStringLiteral("Tor „1“ <b>"));
    tor1.setAside = 1;
    book.Look({tor1}, {}, StationThresholds{});
    AlertState state;
    state.book = book.Memory();
    state.lastLine = 4711;
    MailMessage mail;
    mail.id = QStringLiteral("schwellwacht-1");
    mail.date = QDateTime(QDate(2027, 3, 1), QTime(9, 0, 1, 250));
    mail.from = QStringLiteral("schwellwacht@example.com");
    mail.to = QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com")};
    mail.subject = QStringLiteral("Schwellwacht: Tor „1“ – 1 Messung ausgesondert");
    mail.body = QStringLiteral("Zeile 1\nZeile 2 ✓\n");
    state.waiting << mail;
    // Write answers with an empty string when the file was written.
    ASSERT_EQ(AlertState::Write(path, state.Bytes()), QString());

    QString problem;
    const AlertState read = AlertState::Load(path, &problem);
    EXPECT_EQ(problem, QString());
    // Reading the file back and serialising again gives the same bytes, so nothing in the state is
    // lost or reordered on the way.
    EXPECT_EQ(read.Bytes(), state.Bytes());
    EXPECT_EQ(read.lastLine, 4711);
    ASSERT_EQ(read.waiting.size(), 1);
    // The waiting mail is compared in rendered form, which covers id, date with milliseconds,
    // sender, both recipients, subject and body.
    EXPECT_EQ(read.waiting.at(0).Render(), mail.Render());

    // No file yet: an empty state, nothing to tell.
    const AlertState none = AlertState::Load(folder.filePath(QStringLiteral("fehlt.offen")), &problem);
    EXPECT_EQ(problem, QString());
    EXPECT_TRUE(none.book.isEmpty());
    EXPECT_EQ(none.lastLine, -1);
}

TEST(AlertStateFile, ADamagedFileIsSetAsideAndNamed)
{
    AlertState valid;
    AlertBook book;
    valid.book = book.Memory();
    const QByteArray good = valid.Bytes();
    // Each entry spoils the valid bytes in its own way. The replacements take effect only if Bytes
    // spells those keys exactly so, with a blank after each colon; LetzteVerlaufszeile is stored
    // as the text "-1".
    const QList<QByteArray> damaged = {
        good.left(good.size() / 2),                                                                     // torn
        QByteArray(),                                                                                   // emptied
        QByteArray("\0\0\0\0", 4),                                                                      // zeroed blocks
        QByteArray(good).replace("\"Format\": 1", "\"Format\": 7"),                                     // a later format
        QByteArray(good).replace("\"LetzteVerlaufszeile\": \"-1\"", "\"LetzteVerlaufszeile\": \"x\""),  // no number
        QByteArray(good).replace("\"Postausgang\": [", "\"Postausgang\": [{\"Betreff\": \"x\"}"),       // a mail without recipients
    };
    for (const QByteArray &bytes : damaged) {
        SCOPED_TRACE(bytes.left(80).toStdString());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Meldungen.offen"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QString problem;
        // Load does not throw on any of them. The problem calls the file unreadable and gives the
        // path it was moved to.
        const AlertState state = AlertState::Load(path, &problem);
        EXPECT_TRUE(problem.contains(QStringLiteral("nicht lesbar"))) << problem.toStdString();
        EXPECT_TRUE(problem.contains(path + QStringLiteral(".unlesbar"))) << problem.toStdString();
        EXPECT_TRUE(state.book.isEmpty());
        EXPECT_TRUE(state.waiting.isEmpty());
        // The damaged file is moved away, so the next load meets no file and starts empty instead
        // of failing again on the same bytes.
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(QFile::exists(path + QStringLiteral(".unlesbar")));
    }
}

// The reports' state file (Meldungen.zustand) is checked like Meldungen.offen: a damaged one
// is set aside and named, never read as "nothing sent" without a word; a sound one — also an
// empty one, the state before the first mail — is read as it stands.
TEST(ReportStateFile, ADamagedFileIsSetAsideAndNamedASoundOneIsRead)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool damaged;
    };
    // The first two cases are sound, an empty file among them. The others are damaged: cut off
    // inside a date, zero bytes, a value that is no date, a file in another format, and 8000
    // bytes.
    const QList<Case> cases = {
        {"sound", "Morgenzusammenfassung=2026-12-14\nWochenbericht=2026-12-14\n", false},
        {"nothing sent yet", "", false},
        {"torn", "Morgenzusammenfassung=2026-12-14\nWochenbericht=2026-1", true},
        {"zeroed blocks", QByteArray("\0\0\0\0\0\0", 6), true},
        {"no day", "Morgenzusammenfassung=gestern\n", true},
        {"somebody else's file", "[Meldungen]\nMorgens=06:30\n", true},
        {"too big", QByteArray(8000, 'x'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Meldungen.zustand"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        QString problem;
        const ReportState state = ReportState::Read(path, &problem);
        // A problem text, the .unlesbar copy and the missing original come together: all three
        // hold for a damaged file and none for a sound one.
        EXPECT_EQ(!problem.isEmpty(), c.damaged) << problem.toStdString();
        EXPECT_EQ(QFile::exists(path + QStringLiteral(".unlesbar")), c.damaged);
        EXPECT_EQ(QFile::exists(path), !c.damaged);
        if (c.damaged) {
            EXPECT_TRUE(problem.contains(QStringLiteral("nicht lesbar"))) << problem.toStdString();
            // A damaged file gives no morning date, so the state reads as if nothing were sent,
            // but with the problem text beside it.
            EXPECT_FALSE(state.morningSent.isValid());
        } else if (!c.bytes.isEmpty()) {
            // The empty file is left out here because it is sound but has no dates to compare.
            EXPECT_EQ(state.morningSent, QDate(2026, 12, 14));
            EXPECT_EQ(state.weekSent, QDate(2026, 12, 14));
        }
    }
}
