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

TSaveTransaction::TSaveTransaction(TMyConnection *connection)
{
    if (!connection->InTransaction()) {
        m_own.emplace(*connection);
        return;
    }
    m_savepoint = QStringLiteral("KONTAKT_SPEICHERN_%1").arg(++g_savepointNumber);
    m_savepointQuery = std::make_unique<TMyQuery>(connection);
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
    if (m_own) {
        m_open = false;
        m_own->Commit();
        return;
    }
    m_savepointQuery->SQL.SetText(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    m_savepointQuery->ExecSQL();  // a failure leaves us open: the destructor undoes
    m_open = false;
}

void TSaveTransaction::rollBack() noexcept
{
    m_open = false;
    if (m_own) {
        m_own->Rollback();
        return;
    }
    try {
        m_savepointQuery->SQL.SetText(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        m_savepointQuery->ExecSQL();
    } catch (const Exception &) {
        // The server has already discarded the work (lost link, deadlock); the failure
        // that brought us here is the one the caller hears about.
    }
}
