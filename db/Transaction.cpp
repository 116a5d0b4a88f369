#include "db/Transaction.h"

#include "db/MyConnection.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

TTransaction::TTransaction(TMyConnection &connection) : m_connection(connection)
{
    m_connection.StartTransaction();
}

TTransaction::~TTransaction()
{
    Rollback();
}

void TTransaction::Commit()
{
    m_open = false;
    try {
        m_connection.Commit();
    } catch (const EMyError &) {
        if (m_connection.Connected()) {
            // The connection counts the transaction as ended, but a COMMIT the server
            // refused may have left it open there: end it, so nothing later slips into it.
            QSqlQuery rollback(m_connection.Handle());
            if (!rollback.exec(QStringLiteral("ROLLBACK"))) {
                rollback = QSqlQuery();
                m_connection.Close();
            }
        }
        throw;
    }
}

void TTransaction::Rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    try {
        m_connection.Rollback();
    } catch (...) {
        // A rollback the server refused may leave the transaction open there; dropping
        // the link ends it. The failure that brought us here is the one the caller hears.
        try {
            m_connection.Close();
        } catch (...) {
        }
    }
}
