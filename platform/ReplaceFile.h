#pragma once
// Replaces a file's whole content: written beside it, then renamed over it, so that a
// reader sees the old or the new file, never half of one, and a failure leaves the old
// one as it was. A file that is there keeps its owner, group and mode: a tool that an
// administrator runs as root must not take a settings file away from the service or the
// station that reads it. A new file gets newFilePermissions and belongs to the caller.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Throws EInOutError with the reason (in German) and leaves the file as it was.
void ReplaceFileKeepingOwner(const QString &path, const QByteArray &content, QFileDevice::Permissions newFilePermissions);
