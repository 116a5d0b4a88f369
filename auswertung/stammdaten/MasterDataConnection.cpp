/*
 * Sets up the connections of the master-data workers and provides two scope guards. Configure sets
 * the account, time-outs and session limits. ContactModules points the global fdmKontakt and
 * fdmDB_Key at modules on a given connection for its lifetime and restores the previous pointers
 * afterwards. MasterDataLock holds a named server lock from construction to destruction.
 */
#include "auswertung/stammdaten/MasterDataConnection.h"

#include "auswertung/settings/AuswertungSettings.h"
#include "contacts/ufdmDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"

namespace MasterDataConnection {

void Configure(const AuswertungSettings &settings, TMyConnection &connection)
{
    connection.UseSettings(settings.masterData);
    connection.ConnectionTimeout = 5;
    // The client waits 10 s longer than the server's statement limit, so the server ends a long
    // statement first: 30 s gives 40 s.
    connection.CommandTimeout = settings.statementSeconds + 10;
    // A row that another program holds is waited for briefly, not for the server's 50 s.
    connection.InitStatements << QStringLiteral("SET SESSION innodb_lock_wait_timeout = 10")
                              << QStringLiteral("SET SESSION max_statement_time = %1").arg(settings.statementSeconds);
}

}  // namespace MasterDataConnection

ContactModules::ContactModules(TMyConnection &connection)
    : m_kontakt(std::make_unique<TfdmKontakt>(&connection, nullptr)),
      m_key(std::make_unique<TfdmDB_Key>(&connection, nullptr)),
      m_previousKontakt(fdmKontakt),
      m_previousKey(fdmDB_Key)
{
    // Restoring the saved pointers in the destructor needs nested guards to end in reverse order,
    // which scoped objects do.
    fdmKontakt = m_kontakt.get();
    fdmDB_Key = m_key.get();
}

ContactModules::~ContactModules()
{
    fdmKontakt = m_previousKontakt;
    fdmDB_Key = m_previousKey;
}

MasterDataLock::MasterDataLock(TMyConnection &connection, int waitSeconds) : m_connection(connection)
{
    // Named locks are the server's: the database's name keeps two sites on one server apart.
    m_name = QStringLiteral("schwellwacht-stammdaten-") + connection.Database.left(32);
    TMyQuery query(&m_connection);
    query.SQL.SetText(QStringLiteral("SELECT GET_LOCK(:Name, :Sekunden)"));
    query.ParamByName(QStringLiteral("Name")).SetAsString(m_name);
    query.ParamByName(QStringLiteral("Sekunden")).SetAsString(QString::number(waitSeconds));
    query.Open();
    // GET_LOCK gives 1 when the lock is taken; a timeout (0) or an error (NULL) throws, and since
    // the constructor does not finish, no release is attempted.
    if (query.Fields(0).AsString() != QLatin1String("1"))
        throw EMyError(
            QStringLiteral("Die Stammdaten werden gerade an anderer Stelle gespeichert (z. B. von einem Import). "
                           "Bitte in einer Minute erneut versuchen."));
}

MasterDataLock::~MasterDataLock()
{
    // A destructor must not throw, so any failure of the release is swallowed.
    try {
        TMyQuery query(&m_connection);
        query.SQL.SetText(QStringLiteral("SELECT RELEASE_LOCK(:Name)"));
        query.ParamByName(QStringLiteral("Name")).SetAsString(m_name);
        query.Open();
    } catch (const Exception &) {
        // A lost link has released the lock with it.
    }
}
