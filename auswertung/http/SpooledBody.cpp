/*
 * Spools a request body to a temporary file as it arrives, then maps the whole file once it is
 * complete so that Data reads it without copying. Append works only before Finish; once the file
 * is mapped, Append refuses.
 */
#include "auswertung/http/SpooledBody.h"

#include <QDir>
#include <QTemporaryFile>

std::shared_ptr<SpooledBody> SpooledBody::Create(const QString &folder)
{
    std::shared_ptr<SpooledBody> body(new SpooledBody);
    body->m_file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("schwellwacht-inhalt-XXXXXX")));
    if (!body->m_file->open())
        return nullptr;
    return body;
}

SpooledBody::~SpooledBody() = default;

bool SpooledBody::Append(const char *data, qint64 size)
{
    if (m_mapped || m_file->write(data, size) != size)
        return false;
    m_size += size;
    return true;
}

bool SpooledBody::Finish()
{
    // An empty body is never mapped and still counts as finished; Data then returns an empty
    // array.
    if (m_mapped || m_size == 0)
        return m_size == 0 || m_mapped;
    if (!m_file->flush())
        return false;
    m_mapped = m_file->map(0, m_size);
    return m_mapped != nullptr;
}

QByteArray SpooledBody::Data() const
{
    return m_mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(m_mapped), m_size) : QByteArray();
}
