#include "contacts/SpeicherTransaktion.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"

namespace {

// Savepoints of nested saves must not share a name.
int g_savepointNummer = 0;

}  // namespace

TSpeicherTransaktion::TSpeicherTransaktion(TMyConnection *connection) : m_connection(connection)
{
    if (!m_connection->InTransaction()) {
        m_connection->StartTransaction();
        return;
    }
    m_savepoint = QStringLiteral("KONTAKT_SPEICHERN_%1").arg(++g_savepointNummer);
    m_savepointQuery = std::make_unique<TMyQuery>(m_connection);
    m_savepointQuery->SQL.SetText(QStringLiteral("SAVEPOINT ") + m_savepoint);
    m_savepointQuery->ExecSQL();
}

TSpeicherTransaktion::~TSpeicherTransaktion()
{
    if (m_offen)
        verwerfen();
}

void TSpeicherTransaktion::Bestaetigen()
{
    if (!m_savepoint.isEmpty()) {
        m_savepointQuery->SQL.SetText(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        m_savepointQuery->ExecSQL();  // a failure leaves us open: the destructor undoes
        m_offen = false;
        return;
    }
    m_offen = false;
    try {
        m_connection->Commit();
    } catch (const Exception &) {
        // The connection already counts the transaction as ended; make sure the server
        // does not keep it open either, so nothing later slips into it.
        try {
            TMyQuery rollback(m_connection);
            rollback.SQL.SetText(QStringLiteral("ROLLBACK"));
            rollback.ExecSQL();
        } catch (const Exception &) {
        }
        throw;
    }
}

void TSpeicherTransaktion::verwerfen() noexcept
{
    m_offen = false;
    try {
        if (m_savepoint.isEmpty()) {
            m_connection->Rollback();
        } else {
            m_savepointQuery->SQL.SetText(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
            m_savepointQuery->ExecSQL();
        }
    } catch (const Exception &) {
        // The server has already discarded the work (lost link, deadlock); the failure
        // that brought us here is the one the caller hears about.
    }
}
