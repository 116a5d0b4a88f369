/*
 * Keeps the progress of running imports in memory, in one hash keyed by form token and job id and
 * guarded by one mutex. Sink registers a job at its first step and hands back a callable that
 * overwrites that entry on each report. Finish marks the entry done, and Read returns a copy of
 * its step. Entries that have not been updated for KeepMs are dropped lazily whenever Sink or Read
 * runs; no timer is involved.
 */
#include "auswertung/stammdaten/ImportProgress.h"

#include <chrono>

namespace {

QByteArray keyOf(const QByteArray &formToken, const QString &id)
{
    return formToken + '/' + id.toLatin1();
}

}  // namespace

qint64 ImportProgress::nowMs()
{
    // The steady clock keeps a change of the wall clock from expiring entries early or keeping
    // them too long.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ImportProgress::UsableId(const QString &id)
{
    // An id must be 1 to 64 ASCII letters, digits or hyphens: "a1-b" is usable, while an empty id
    // or "ä" is not.
    if (id.isEmpty() || id.size() > MaxIdLength)
        return false;
    for (const QChar c : id)
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
              || c == QLatin1Char('-')))
            return false;
    return true;
}

void ImportProgress::expire(qint64 now)
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();)
        it = now - it->updated > KeepMs ? m_jobs.erase(it) : std::next(it);
}

ImportStepSink ImportProgress::Sink(const QByteArray &formToken, const QString &id)
{
    // A sink that does nothing lets the caller report its steps without checking the id first.
    if (!UsableId(id) || formToken.isEmpty())
        return [](const QString &, qint64, qint64) {};
    const QByteArray key = keyOf(formToken, id);
    {
        std::lock_guard lock(m_mutex);
        const qint64 now = nowMs();
        expire(now);
        // insert replaces an entry with the same key, so reusing an id restarts at "Datei
        // einlesen" with finished false.
        m_jobs.insert(key, Entry{ImportStep{QStringLiteral("Datei einlesen"), 0, 0, false}, now});
    }
    // The callable holds a raw this pointer, so the ImportProgress must outlive every sink it
    // hands out.
    return [this, key](const QString &text, qint64 done, qint64 total) {
        std::lock_guard lock(m_mutex);
        // operator[] recreates an entry that expired meanwhile, so a long-silent job shows up
        // again at its next report.
        Entry &entry = m_jobs[key];
        entry.step = ImportStep{text, done, total, false};
        entry.updated = nowMs();
    };
}

void ImportProgress::Finish(const QByteArray &formToken, const QString &id)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_jobs.find(keyOf(formToken, id));
    if (it != m_jobs.end())
        it->step.finished = true;
}

std::optional<ImportStep> ImportProgress::Read(const QByteArray &formToken, const QString &id)
{
    if (!UsableId(id))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    expire(nowMs());
    const auto it = m_jobs.constFind(keyOf(formToken, id));
    if (it == m_jobs.constEnd())
        return std::nullopt;
    return it->step;
}
