#pragma once
// The filter of the measurement log, read from a request's fields: period (both days
// included), department, employee, result and page. Input that cannot be used is
// replaced by the default and named in Problems, so the page can say what it ignored.

#include "auswertung/FormFields.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct LogFilter {
    enum class Result { All, Passed, Failed };

    QDate von;
    QDate bis;
    QString abteilung;      // department name; empty: all
    int mitarbeiterId = 0;  // 0: all
    QString name;           // part of the stored name, surname or first name
    Result ergebnis = Result::All;
    int seite = 1;
    QStringList problems;

    static constexpr int DefaultDays = 7;

    static LogFilter FromFields(const FormFields &fields, const QDate &today);
    // The filter as fields for links and forms (without the page).
    FormFields ToFields() const;
    // German one-line description, e.g. for the printed evidence.
    QString Describe() const;

    static QDate ParseDate(const QString &text, bool &ok);
    // Reads the fields "von" and "bis" over the given defaults: a date that cannot be read
    // keeps its default, a period given backwards is turned round; each named in problems.
    static void ReadPeriod(const FormFields &fields, QDate &von, QDate &bis, QStringList &problems);
    static QString ResultField(Result result);
};
