#pragma once
// Which session on the server a connection is, noted when it connects, so that another
// connection can end it later: a worker that gives a hanging connection up ends its session
// (KILL CONNECTION) before its successor writes, so the rows the hanging transaction locked
// are free at once instead of when the server notices the silence.
//
// A session number alone is not enough: numbers start again when the server restarts, and
// behind a proxy (Galera) the fresh connection may reach another node, whose session of the
// same number is somebody else's. So the note carries the server (host, port and the moment
// it started) and the client's address as the server sees it, and a session is ended only
// when all of them still match; otherwise it is gone already, or on another node, where the
// server's own idle time-out ends it.

#include <QString>
#include <QtGlobal>

class TMyConnection;

struct ServerSession {
    qint64 Id = 0;         // CONNECTION_ID()
    QString Client;        // the client's address and port as the server sees it
    QString Server;        // @@hostname:@@port
    qint64 StartedAt = 0;  // the server's start, seconds since the epoch (by its clock)
    bool Known() const { return Id > 0; }
};

namespace ServerSessions {

// The session of this connection (connected); raises EMyError.
ServerSession Note(TMyConnection &connection);

enum class Ended { Killed, Gone, Elsewhere };
// Ends that session from this connection when it is still there on this server; raises
// EMyError when the server does not answer or refuses.
Ended End(TMyConnection &connection, const ServerSession &session);

}  // namespace ServerSessions
