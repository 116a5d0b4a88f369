// Rewriting a settings file keeps its owner, group and mode: an administrator's tool run
// as root must not take the file away from the service or station that reads it. Needs
// root to hand files to another account (the CI machine runs as root); skipped otherwise.

#include "platform/Exceptions.h"
#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct stat statOf(const QString &path)
{
    struct stat s {};
    ::stat(QFile::encodeName(path).constData(), &s);
    return s;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void write(const QString &path, const QByteArray &content, uid_t uid, gid_t gid, mode_t mode)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    file.close();
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

}  // namespace

TEST(ReplaceFile, AnExistingFileKeepsOwnerGroupAndModeANewOneIsTheCallersAndPrivate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another account";
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("Auswertung.ini"));
    write(existing, "alt\n", kNobody, kNogroup, 0640);
    ReplaceFileKeepingOwner(existing, "neu\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(contentOf(existing), "neu\n");
    const struct stat kept = statOf(existing);
    EXPECT_EQ(kept.st_uid, kNobody);
    EXPECT_EQ(kept.st_gid, kNogroup);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);

    // Through a link (as /usr/lib/schwellwacht/Einstellungen.ini points into /etc): the
    // target is replaced and keeps what it had, the link stays a link.
    const QString target = folder.filePath(QStringLiteral("etc-Einstellungen.ini"));
    const QString link = folder.filePath(QStringLiteral("Einstellungen.ini"));
    write(target, "alt\n", 0, kNogroup, 0640);
    ASSERT_TRUE(QFile::link(target, link));
    ReplaceFileKeepingOwner(link, "neu\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), "neu\n");
    EXPECT_EQ(statOf(target).st_gid, kNogroup);
    EXPECT_EQ(statOf(target).st_mode & 07777, 0640u);

    const QString fresh = folder.filePath(QStringLiteral("neu.ini"));
    ReplaceFileKeepingOwner(fresh, "x\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(statOf(fresh).st_uid, ::geteuid());
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0600u);
}

// Someone who may not hand the file back to its owner gets a refusal naming the owner,
// and the file stays as it was – it never silently changes hands.
TEST(ReplaceFile, ACallerWhoCannotKeepTheOwnerIsRefusedAndTheFileStays)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    QTemporaryDir folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const QString path = folder.filePath(QStringLiteral("Einstellungen.ini"));
    // Writable by everybody, so only the owner's change stands in the way.
    write(path, "alt\n", 0, 0, 0666);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        try {
            ReplaceFileKeepingOwner(path, "neu\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } catch (const EInOutError &e) {
            ::_exit(e.Message().contains(QStringLiteral("gehört root:root")) ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contentOf(path), "alt\n");
    EXPECT_EQ(statOf(path).st_uid, 0u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}
