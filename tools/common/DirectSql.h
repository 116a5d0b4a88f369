#pragma once
// Statements sent straight through Qt SQL, beside the station's query layer: for the
// programs that fill databases (demo data, benchmark data). Values are bound, never
// written into the text; a failure raises std::runtime_error with the statement's start.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

QSqlQuery ExecDirect(QSqlDatabase db, const QString &sql, const QVariantList &values = {});
// The id the last INSERT on this connection made.
QVariant LastInsertId(QSqlDatabase db);
