#pragma once
// How long each kind of personal data is kept, from the table AUFBEWAHRUNG of the station's
// database: the one place that the retention run (schwellwacht-datenbank aufbewahrung) and
// the web overview both read. Each period has its unit in its name; a row that is missing
// keeps the default, a value outside its range stops the run with a German message rather
// than remove more than anybody agreed to.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TMyConnection;

struct RetentionSettings {
    enum class Unit { Days, Months, Years };
    struct Period {
        QString key;  // "Urteile_Monate": the row in AUFBEWAHRUNG
        int value = 0;
        int defaultValue = 0;
        int lowest = 0;
        int highest = 0;
        Unit unit = Unit::Months;
        QString what;         // German: what goes when the period is over
        QDateTime changedAt;  // invalid: the default of the schema step
        QString changedBy;

        // "24 Monate"
        QString Text() const;
        // The first moment that is still kept on `today`: data of an earlier day is due
        // (a period of N months keeps the N whole months after a day).
        QDateTime KeptFrom(const QDate &today) const;
    };

    Period urteile;          // verdicts: the link to the person
    Period gaeste;           // the names guests typed
    Period ausgeschiedene;   // people who left: their data, after INAKTIV_SEIT
    Period stationsverlauf;  // the stations' history
    Period pruefungen;       // the checks of the testers (evidence of equipment verification)
    Period zugriffe;         // the access log

    RetentionSettings();
    QList<const Period *> All() const;
    QList<Period *> All();
    Period *Find(const QString &key);

    // Reads the table; throws EMyError (no table: the schema step has not run) or
    // Exception with the German reason for a value out of range.
    static RetentionSettings Read(TMyConnection &connection);
    // Checks "Urteile_Monate=36": the period and its value, or the German reason.
    static std::optional<QPair<QString, int>> ParseSetting(const QString &text, QString *problem);
    // Writes one period (an administrator's account: the retention run may not).
    static void Write(TMyConnection &connection, const QString &key, int value, const QString &who, const QDateTime &when);
};
