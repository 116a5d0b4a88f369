#pragma once
// A read-only statement on the station's connection class: "?" markers, every value bound
// typed in the order it was added to the text, rows handed over one by one. The MySQL
// driver holds a statement's whole result in memory, so large reads go in chunks
// (AuswertungQueries::LogAll). A link the server dropped is reopened once and the read
// repeated. Failures raise EMyError.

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

// One consistent view for several reads (a transaction of the repeatable-read kind): the
// totals of the printed evidence and its rows, or the chunks of a CSV file, come from the
// same moment. Ends when destroyed.
class ReadView {
public:
    explicit ReadView(TMyConnection &connection);
    ~ReadView();
    ReadView(const ReadView &) = delete;
    ReadView &operator=(const ReadView &) = delete;

private:
    TMyConnection &m_connection;
};
