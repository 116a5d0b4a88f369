#include "db/ConnectionSettings.h"

ConnectionSettings WorkerSettingsOf(const ConnectionSettings &settings)
{
    ConnectionSettings worker = settings;
    worker.ConnectionTimeout = 5;
    worker.CommandTimeout = 10;
    worker.InitStatements << QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(WorkerLockWaitSeconds)
                          // A station that stops talking inside its transaction (frozen,
                          // its network hung) would keep its row locks for as long as the
                          // server keeps the session: the server ends it after this silence.
                          << QStringLiteral("SET SESSION idle_transaction_timeout = %1").arg(WorkerIdleTransactionSeconds)
                          // A statement the station gave up waiting for stops on the server too.
                          << QStringLiteral("SET SESSION max_statement_time = %1").arg(WorkerStatementSeconds);
    return worker;
}
