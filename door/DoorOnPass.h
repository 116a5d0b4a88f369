#pragma once
// The door that opens on a valid pass: after a badge, the station asks the database what it
// knows of the person and EntryCheck decides (a valid pass by the department's rule, no
// failure since, never a guest). Allowed: the door opens at once, without a measurement and
// without a verdict. Anything else — the setting off, the pass expired, a failure since, a
// guest, the server away or slow, a verdict of this station not yet written — and the
// person is measured as always: in doubt the station tests.

#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class TDatabaseWorker;

class TDoorOnPass : public QObject {
    Q_OBJECT
public:
    explicit TDoorOnPass(TDatabaseWorker *worker, QObject *parent = nullptr);

    // On or off (Oeffnen_Bei_Gueltigkeit) and the rules of validity of the site.
    void Configure(bool on, const ValidityRules &rules);
    bool On() const { return m_on; }
    // True while every verdict of this station is in the database: otherwise the database
    // may not know a failure of a moment ago.
    void SetVerdictsWritten(std::function<bool()> allWritten) { m_verdictsWritten = std::move(allWritten); }

    // A badge of this employee was read: answers with opens() or measure(), never both,
    // never waiting for the server longer than the worker does.
    void Ask(int mitarbeiterId);

    // The short notice at the door: "Gültig bis 14:00 – Tür offen"; with the date when the
    // pass counts for more than a day yet (hours of validity).
    static QString Notice(const QDateTime &validUntil, const QDateTime &now);

signals:
    // The pass is valid until validUntil: the door is to open, no measurement.
    void opens(int mitarbeiterId, const QDateTime &validUntil, const QString &grund);
    // The person is measured as always.
    void measure(int mitarbeiterId);

private:
    TDatabaseWorker *m_worker;
    bool m_on = false;
    ValidityRules m_rules;
    std::function<bool()> m_verdictsWritten;
};
