#include "db/ServerSession.h"

#include "db/MyConnection.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>

namespace {

// The moment the server started, from its uptime: the same for every session of one run of
// the server, give or take the second in which the two were read.
const QString kNote = QStringLiteral(
    "SELECT CONNECTION_ID(), "
    "(SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()), "
    "CONCAT(@@hostname, ':', @@port), "
    "UNIX_TIMESTAMP() - (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME')");
const QString kStillThere = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ? AND HOST = ?");
constexpr qint64 kStartToleranceSeconds = 2;
constexpr int kUnknownThread = 1094;

QSqlQuery run(TMyConnection &connection, const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(connection.Handle());
    if (!query.prepare(statement))
        throw TMyConnection::Failure(query.lastError());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        const QSqlError error = query.lastError();
        if (TMyConnection::IsConnectionLost(error))
            connection.MarkLost();
        throw TMyConnection::Failure(error);
    }
    return query;
}

}  // namespace

namespace ServerSessions {

ServerSession Note(TMyConnection &connection)
{
    QSqlQuery query = run(connection, kNote);
    ServerSession session;
    if (query.next()) {
        session.Id = query.value(0).toLongLong();
        session.Client = query.value(1).toString();
        session.Server = query.value(2).toString();
        session.StartedAt = qint64(query.value(3).toDouble());
    }
    return session;
}

Ended End(TMyConnection &connection, const ServerSession &session)
{
    connection.EnsureConnected();
    const ServerSession here = Note(connection);
    if (here.Server != session.Server || std::llabs(here.StartedAt - session.StartedAt) > kStartToleranceSeconds)
        return Ended::Elsewhere;  // another node, or the server restarted since: that session is not here
    QSqlQuery there = run(connection, kStillThere, {session.Id, session.Client});
    if (!there.next() || there.value(0).toInt() == 0)
        return Ended::Gone;
    try {
        run(connection, QStringLiteral("KILL CONNECTION %1").arg(session.Id));
    } catch (const EMyError &e) {
        if (e.ErrorCode() == kUnknownThread)
            return Ended::Gone;  // it ended between the look and the kill
        throw;
    }
    return Ended::Killed;
}

}  // namespace ServerSessions
