#include "db/ConnectionSettings.h"

ConnectionSettings WorkerSettingsOf(const ConnectionSettings &settings)
{
    ConnectionSettings worker = settings;
    worker.ConnectionTimeout = 5;
    worker.CommandTimeout = 10;
    worker.InitStatements << QStringLiteral("SET SESSION innodb_lock_wait_timeout = 2");
    return worker;
}
