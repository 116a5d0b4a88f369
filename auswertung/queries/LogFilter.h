#pragma once
// The filter of the measurement log, read from a request's fields: period (both days
// included), department, employee, result and page. Input that cannot be used is
// replaced by the default and named in Problems, so the page can say what it ignored.

#include "auswertung/http/FormFields.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A row's place in the log's order (newest first): its time and its number. Links to the
// next and the previous page carry it, so a deep page starts where the last one ended
// instead of counting its way there.
struct LogPosition {
    QDateTime zeit;
    qint64 id = 0;

    QString ToText() const;  // "20250314101500-4711"
    static std::optional<LogPosition> FromText(const QString &text);
};

struct LogFilter {
    enum class Result { All, Passed, Failed };

    QDate von;
    QDate bis;
    QString abteilung;      // department name; empty: all
    int mitarbeiterId = 0;  // 0: all
    QString name;           // part of the stored name, surname or first name
    Result ergebnis = Result::All;
    int seite = 1;
    std::optional<LogPosition> nach;  // the page begins after this row ...
    std::optional<LogPosition> vor;   // ... or ends before this one
    QStringList problems;

    static constexpr int DefaultDays = 7;

    static LogFilter FromFields(const FormFields &fields, const QDate &today);
    // The filter as fields for links and forms (without the page and its position).
    FormFields ToFields() const;
    // German one-line description, e.g. for the printed evidence.
    QString Describe() const;

    static QDate ParseDate(const QString &text, bool &ok);
    // Reads the fields "von" and "bis" over the given defaults: a date that cannot be read
    // keeps its default, a period given backwards is turned round; each named in problems.
    static void ReadPeriod(const FormFields &fields, QDate &von, QDate &bis, QStringList &problems);
    static QString ResultField(Result result);
};
