#pragma once
// "schwellwacht-datenbank vorschaubilder": makes the small pictures (SmallPicture) of the
// photos that have none of their version – photos stored before there were small pictures,
// or written since by SQL by hand or an older program. Also the step "vorschaubilder" of
// upgrade.
//
// In chunks of a few people by ascending id: the photos of a chunk are read, made into
// small pictures on all cores while the next chunk is read, and written in one short
// transaction, each only while its photo is still of the version it was made from. The
// stations work on meanwhile: nothing is locked longer than one chunk's write, and they
// take the photo of whoever has no small picture yet. A run that is stopped (killed,
// server away) loses nothing: what is written stays, and the next run goes on with the
// rest.

#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class TMyConnection;

class SmallPictureFill {
public:
    static constexpr int ChunkPeople = 16;
    // A progress line at most this often (and at the end).
    static constexpr qint64 ProgressEveryMs = 2000;

    using Report = std::function<void(const QString &line)>;

    struct Result {
        int Pending = 0;     // photos without a small picture of their version at the start
        int Made = 0;        // small pictures made and written (unless the photo changed meanwhile)
        int Unreadable = 0;  // photos no decoder reads: the stations report them as ever
        int Left = 0;        // without a small picture of their version at the end
        qint64 Ms = 0;
    };

    explicit SmallPictureFill(TMyConnection &connection);

    // Raises EMyError when the server fails; what was written until then stays.
    Result Run(const Report &progress);

    // What the run does to the database, for the rights check before it.
    static QStringList Statements();
    // The run's outcome in German, for the end of the output.
    static QString Summary(const Result &result);

    // Called before each chunk is written, with the count done so far (tests stop runs here).
    std::function<void(int done)> BeforeWriteForTesting;

private:
    TMyConnection &m_connection;
};
