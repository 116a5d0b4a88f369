// The door log's outbox on the disk and the notice at the door, without a server: an opening
// kept survives as it was, in the order the door opened, and leaves when written; a damaged
// file is set aside for an administrator instead of blocking the others.

#include "door/DoorLogOutbox.h"
#include "door/DoorOnPass.h"
#include "tests/support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

DoorOpening opening(const QString &kennung, int id, const QDateTime &at)
{
    return DoorOpening{kennung, QStringLiteral("Tor 1"), id, at, QStringLiteral("gueltig")};
}

}  // namespace

TEST(DoorLogOutbox, KeepsEachOpeningInOrderUntilItIsWrittenAndSetsADamagedOneAside)
{
    QTemporaryDir dir;
    const TDoorLogOutbox outbox(QDir(dir.path()).filePath(QStringLiteral("Tuer-Protokoll")));
    const QDateTime morning(QDate(2027, 3, 15), QTime(13, 59, 58));
    outbox.Put(opening(QStringLiteral("b"), 101, morning.addSecs(2)));
    outbox.Put(opening(QStringLiteral("a"), 100, morning));
    ASSERT_EQ(outbox.Count(), 2);

    std::vector<DoorOpening> pending = outbox.Pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].Kennung, QStringLiteral("a"));
    EXPECT_EQ(pending[0].Mitarbeiter_ID, 100);
    EXPECT_EQ(pending[0].Zeitpunkt, morning);
    EXPECT_EQ(pending[0].Station, QStringLiteral("Tor 1"));
    EXPECT_EQ(pending[0].Grund, QStringLiteral("gueltig"));
    EXPECT_EQ(pending[1].Kennung, QStringLiteral("b"));

    // A file cut short (the disk full in an older version, a copy by hand) names nobody.
    QFile damaged(QDir(outbox.Folder()).filePath(QStringLiteral("20270315-140000-c.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"KENNUNG\": \"c\", \"MITARB");
    damaged.close();
    EXPECT_EQ(outbox.Pending().size(), 2u);
    EXPECT_TRUE(QFile::exists(damaged.fileName() + QStringLiteral(".unlesbar")));

    outbox.Remove(QStringLiteral("a"));
    pending = outbox.Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Kennung, QStringLiteral("b"));
}

TEST(DoorOnPass, TheNoticeSaysUntilWhenWithTheDateOnlyBeyondADay)
{
    const QDateTime now(QDate(2027, 3, 15), QTime(9, 30));
    const struct {
        QDateTime until;
        const char *notice;
    } cases[] = {
        {QDateTime(QDate(2027, 3, 15), QTime(14, 0)), "Gültig bis 14:00 – Tür offen"},
        // The night shift ends tomorrow morning: the time is clear enough.
        {QDateTime(QDate(2027, 3, 16), QTime(6, 0)), "Gültig bis 06:00 – Tür offen"},
        {QDateTime(QDate(2027, 3, 16), QTime(9, 29)), "Gültig bis 09:29 – Tür offen"},
        // A week of validity: the same time tomorrow or later needs the date.
        {QDateTime(QDate(2027, 3, 16), QTime(9, 30)), "Gültig bis 16.03. 09:30 – Tür offen"},
        {QDateTime(QDate(2027, 3, 22), QTime(7, 15)), "Gültig bis 22.03. 07:15 – Tür offen"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDoorOnPass::Notice(c.until, now), QString::fromUtf8(c.notice)) << c.until.toString().toStdString();
}
