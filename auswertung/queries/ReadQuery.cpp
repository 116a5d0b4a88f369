#include "auswertung/queries/ReadQuery.h"

#include "db/MyConnection.h"
#include "db/ParameterScan.h"
#include "platform/Exceptions.h"

#include <QSqlError>

ReadQuery &ReadQuery::Add(const QString &text, const QVariantList &values)
{
    if (!m_text.isEmpty())
        m_text += QLatin1Char(' ');
    m_text += text;
    m_values += values;
    return *this;
}

void ReadQuery::Run(TMyConnection &connection, const std::function<bool(const QSqlQuery &)> &row) const
{
    // Its answer comes from the session of the statements before it: never from another.
    const bool sessionBound = connection.InTransaction() || DependsOnSession(m_text);
    if (sessionBound)
        connection.EnsureSameSession();
    else
        connection.EnsureConnected();
    int delivered = 0;
    for (int attempt = 0;; ++attempt) {
        QSqlQuery query(connection.Handle());
        query.setForwardOnly(true);
        bool ok = query.prepare(m_text);
        if (ok) {
            for (const QVariant &value : m_values)
                query.addBindValue(value);
            ok = query.exec();
        }
        if (ok) {
            while (query.next()) {
                ++delivered;
                if (!row(query))
                    break;
            }
            if (query.lastError().type() == QSqlError::NoError)
                return;
        }
        const QSqlError error = query.lastError();
        query = QSqlQuery();
        // Rows already handed over must not come twice: repeat only a read that gave none,
        // and none that needs the lost session.
        if (!TMyConnection::IsConnectionLost(error) || attempt > 0 || delivered > 0 || sessionBound) {
            if (TMyConnection::IsConnectionLost(error))
                connection.MarkLost();
            throw TMyConnection::Failure(error);
        }
        connection.Reconnect();
    }
}

ReadView::ReadView(TMyConnection &connection) : m_connection(connection)
{
    m_connection.StartTransaction();
}

ReadView::~ReadView()
{
    try {
        m_connection.Commit();
    } catch (const Exception &) {
        // Nothing was written; a view the server has already dropped needs no ending.
    }
}
