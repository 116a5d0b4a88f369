/*
 * Writes a file through QSaveFile, which fills a temporary file and renames it over the target on
 * commit. Before writing, the target's owner, group and mode are read with stat. On Unix they are
 * copied onto the temporary file; elsewhere only a new file gets the requested permissions. Every
 * failure goes through fail, which throws, and the uncommitted QSaveFile then discards its
 * temporary file.
 */
#include "platform/ReplaceFile.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw EInOutError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(QDir::toNativeSeparators(path), reason));
}

#ifdef Q_OS_UNIX
QString nameOfUser(uid_t uid)
{
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString nameOfGroup(gid_t gid)
{
    const group *entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

// Gives the new file what the old one had, before it takes the old one's place.
void keepOwnerAndMode(QSaveFile &file, const QString &path, const struct stat &old)
{
    const int fd = file.handle();
    // The temporary file belongs to the effective user and group, so chown is needed only when
    // these differ. When it fails (changing the owner needs root), the write is abandoned rather
    // than handing the file to another owner.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // errno is saved first because cancelWriting may overwrite it.
        const int error = errno;
        file.cancelWriting();
        fail(path, QStringLiteral("sie gehört %1:%2, und nur root oder ihr Besitzer darf sie ersetzen, ohne dass sie den "
                                  "Besitzer wechselt (%3).")
                       .arg(nameOfUser(old.st_uid), nameOfGroup(old.st_gid), qt_error_string(error)));
    }
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
        const int error = errno;
        file.cancelWriting();
        fail(path, qt_error_string(error));
    }
}
#endif

}  // namespace

void ReplaceFileKeepingOwner(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions)
{
    const QFileInfo info(path);
    if (info.isDir())
        fail(path, QStringLiteral("das ist ein Ordner."));
    // QSaveFile writes to a link's target; the target's owner is what counts.
    const QString target = info.exists() ? info.canonicalFilePath() : path;
#ifdef Q_OS_UNIX
    struct stat old {};
    const bool existed = ::stat(QFile::encodeName(target).constData(), &old) == 0;
#else
    const bool existed = info.exists();
#endif

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(path, file.errorString());
#ifdef Q_OS_UNIX
    if (existed)
        keepOwnerAndMode(file, path, old);
    else
        file.setPermissions(newFilePermissions);
#else
    if (!existed)
        file.setPermissions(newFilePermissions);
#endif
    if (file.write(content) != content.size() || !file.commit())
        fail(path, file.errorString());
}
