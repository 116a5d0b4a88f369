/*
 * Runs a prepared statement with positional bound values and returns the open query, and reads
 * LAST_INSERT_ID() the same way; any failure throws std::runtime_error.
 */
#include "tools/common/DirectSql.h"

#include <QSqlError>

#include <stdexcept>

QSqlQuery ExecDirect(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    bool ok = query.prepare(sql);
    for (const QVariant &v : values)
        query.addBindValue(v);
    // A failed prepare skips exec, so both kinds of failure reach the same throw.
    ok = ok && query.exec();
    if (!ok)
        throw std::runtime_error((sql.left(100) + QStringLiteral(": ") + query.lastError().text()).toStdString());
    return query;
}

QVariant LastInsertId(QSqlDatabase db)
{
    QSqlQuery query = ExecDirect(db, QStringLiteral("SELECT LAST_INSERT_ID()"));
    if (!query.next())
        throw std::runtime_error("LAST_INSERT_ID failed");
    return query.value(0);
}
