#pragma once
// A request body too large for memory (a photo archive of a gigabyte), written to a file of
// its own as it arrives and read back through a mapping, so that whoever reads it keeps
// only the pages it touches. The file is gone when the last holder lets the body go.

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

class SpooledBody {
public:
    // A new, empty body in folder; nullptr when no file can be made there.
    static std::shared_ptr<SpooledBody> Create(const QString &folder);
    ~SpooledBody();
    SpooledBody(const SpooledBody &) = delete;
    SpooledBody &operator=(const SpooledBody &) = delete;

    // Writer side (the HTTP thread): false when the disk refuses.
    bool Append(const char *data, qint64 size);
    // The body is complete: it is mapped for reading; false when that fails.
    bool Finish();

    qint64 Size() const { return m_size; }
    // The bytes after Finish, without a copy; valid while this object lives.
    QByteArray Data() const;

private:
    SpooledBody() = default;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_size = 0;
    const uchar *m_mapped = nullptr;
};
