#include "contacts/SaveTransaction.h"

#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "platform/Exceptions.h"

#include <atomic>

namespace {

// Savepoints of nested saves must not share a name (saves run on several threads of
// the web overview).
std::atomic<int> g_savepointNumber{0};

}  // namespace

TSaveTransaction::TSaveTransaction(TMyConnection *connection) : m_connection(connection)
{
    if (!m_connection->InTransaction()) {
        m_connection->StartTransaction();
        return;
    }
    m_savepoint = QStringLiteral("KONTAKT_SPEICHERN_%1").arg(++g_savepointNumber);
    m_savepointQuery = std::make_unique<TMyQuery>(m_connection);
    m_savepointQuery->SQL.SetText(QStringLiteral("SAVEPOINT ") + m_savepoint);
    m_savepointQuery->ExecSQL();
}

TSaveTransaction::~TSaveTransaction()
{
    if (m_open)
        rollBack();
}

void TSaveTransaction::Commit()
{
    if (!m_savepoint.isEmpty()) {
        m_savepointQuery->SQL.SetText(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        m_savepointQuery->ExecSQL();  // a failure leaves us open: the destructor undoes
        m_open = false;
        return;
    }
    m_open = false;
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

void TSaveTransaction::rollBack() noexcept
{
    m_open = false;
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
