#pragma once
// Sorts a failure of the database by whether the same statements can go through later.
//
// Permanent: the server took the statement and refused it for what it is, and will do so
// again until somebody changes the data, the schema, a trigger or the grants.
// Transient: everything else — the server away, a lost link or time-out, a lock wait or a
// deadlock, a cluster conflict, a read-only node, too many connections. Unknown numbers
// count as transient: waiting costs nothing, setting a verdict aside needs a person.

enum class FailureKind { Transient, Permanent };

FailureKind KindOfFailure(int errorCode);

// A login the server refuses (user, password, host or database not granted, database
// unknown): no retry helps until somebody changes the settings or the grants.
bool LoginRefused(int errorCode);

class Exception;
// The error number an exception carries (EMyError), 0 for every other.
int ErrorCodeOf(const Exception &e);
