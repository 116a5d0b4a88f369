#pragma once
// A read-only statement on the station's connection class: "?" markers, every value bound
// typed in the order it was added to the text, rows handed over one by one (nothing is
// copied, so an export of many rows stays small). A link the server dropped is reopened
// once and the read repeated. Failures raise EMyError.

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>

class TMyConnection;

class ReadQuery {
public:
    // Appends a piece of text and the values of its "?" markers.
    ReadQuery &Add(const QString &text, const QVariantList &values = {});
    const QString &Text() const { return m_text; }

    // Runs the statement; row() is called for every row and may return false to stop.
    void Run(TMyConnection &connection, const std::function<bool(const QSqlQuery &)> &row) const;

private:
    QString m_text;
    QVariantList m_values;
};
