#pragma once
// Opens a Qt SQL connection to MariaDB with the station's TLS rule (db/DatabaseTls.h):
// with Tls.Required it is encrypted, the server's certificate verified (db/VerifiedTls.h),
// or it is not opened at all — refused with ETlsError (db/TlsRefusal.h) before anything
// is sent when the settings or this program cannot verify, and closed before the first
// statement when the session did not come about verified and encrypted.
//
// TMyConnection opens through this; so do the few programs that use Qt SQL directly
// (demo data, the tests' and benchmarks' helpers).

#include "db/DatabaseTls.h"

#include <QString>

class QSqlDatabase;

// host is the name the driver was given (checked against the certificate); options the
// driver's connect options without TLS. Returns the session's cipher (empty for a plain
// session). Throws EMyError for any other failure to open, with the driver's text.
QString OpenWithTls(QSqlDatabase &db, const QString &host, const QString &options, const DatabaseTls &tls);
