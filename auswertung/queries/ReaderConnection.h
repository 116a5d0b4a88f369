#pragma once
// The connections that only read: the read-only user of [Datenbank], used by the workers
// of the pages and reports and by the thread of the alert mails. Every session is read-only
// and ends a runaway statement after AbfrageSekunden.

class TMyConnection;
struct AuswertungSettings;

namespace ReaderConnection {

// The settings' connection values on a reader's connection, with Session.
void Configure(const AuswertungSettings &settings, TMyConnection &connection);
// What every reader's session gets: read-only, and the statement time-out.
void Session(const AuswertungSettings &settings, TMyConnection &connection);

}  // namespace ReaderConnection
