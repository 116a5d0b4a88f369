#include "tools/demodaten/DemoMeasurements.h"

#include "db/YesNo.h"

#include <QDateTime>
#include <QList>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <stdexcept>

namespace {

struct Employee {
    int id;
    QString login;
    QDateTime lastPass;  // invalid: never passed
};

// A small deterministic generator, so every demo shows the same history.
class Dice {
public:
    explicit Dice(quint32 seed) : m_state(seed ? seed : 1) {}
    quint32 Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    double Unit() { return double(Next() % 100000) / 100000.0; }

private:
    quint32 m_state;
};

QString reading(double ohms)
{
    // The tester's own form: a blank, then mantissa and exponent ("1.2E6").
    const int exponent = int(std::floor(std::log10(ohms)));
    const double mantissa = ohms / std::pow(10.0, exponent);
    return QStringLiteral(" %1E%2").arg(mantissa, 0, 'f', 1).arg(exponent);
}

// An empty text, not NULL: the columns take the empty text for "not measured".
QString text(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("") : value;
}

struct Verdict {
    int employee;
    QDateTime at;
    QString left, right, strap, code;
    bool passed;
};

Verdict makeVerdict(int employee, Dice &dice, const QDateTime &at, bool passed, double drift)
{
    Verdict v{employee, at, {}, {}, {}, {}, passed};
    double left = 2.0e6 * (1.0 + drift) * (0.6 + dice.Unit());
    double right = 3.0e6 * (0.6 + dice.Unit());
    double strap = 1.5e6 * (0.7 + 0.6 * dice.Unit());
    if (!passed) {
        // Failure codes as the tester sends them: sums of the reason weights.
        static const int codes[] = {8, 32, 2, 40, 4, 16, 1, 64, -10};
        const int code = codes[dice.Next() % (sizeof codes / sizeof codes[0])];
        v.code = QStringLiteral(" %1").arg(code);
        if (code == -10)
            return v;  // released early: no readings
        if (code & 8)
            left = 1.5e8 * (1.0 + dice.Unit());
        if (code & 4)
            left = 4.0e4 * (1.0 + dice.Unit());
        if (code & 32)
            right = 1.5e8 * (1.0 + dice.Unit());
        if (code & 16)
            right = 4.0e4 * (1.0 + dice.Unit());
        if (code & 2)
            strap = 5.0e7 * (1.0 + dice.Unit());
        if (code & 1)
            strap = 3.0e5 * (0.5 + dice.Unit());
        v.left = (code & 8) && dice.Next() % 3 == 0 ? QStringLiteral(" OVR") : reading(left);
        v.right = reading(right);
        v.strap = reading(strap);
        return v;
    }
    v.left = reading(left);
    v.right = reading(right);
    v.strap = reading(strap);
    return v;
}

}  // namespace

DemoMeasurementsSummary FillDemoMeasurements(QSqlDatabase db, const QDate &today, int days)
{
    QList<Employee> employees;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT MITARBEITER_ID, LOGINNAME, DATUM_ESD_MESSUNG FROM MITARBEITER "
                                       "WHERE ESD_MESSUNG = 'J' AND MITARBEITER_ID > 1 ORDER BY MITARBEITER_ID")))
            throw std::runtime_error(query.lastError().text().toStdString());
        while (query.next())
            employees << Employee{query.value(0).toInt(), query.value(1).toString(), query.value(2).toDateTime()};
    }

    DemoMeasurementsSummary summary;
    QList<Verdict> verdicts;
    for (const Employee &e : employees) {
        if (e.login.startsWith(QLatin1String("Gast")))
            continue;
        Dice dice(quint32(e.id) * 2654435761u);
        const bool neverPassed = !e.lastPass.isValid();
        // One shoe of every fifth employee wears out over the period.
        const bool drifting = e.id % 5 == 0;
        const QDate lastDay = neverPassed ? QDate() : e.lastPass.date();
        for (int back = days; back >= 1 && !neverPassed; --back) {
            const QDate day = lastDay.addDays(-back);
            if (day.dayOfWeek() >= 6 || dice.Next() % 10 == 0)
                continue;  // weekends and days off
            const QDateTime at(day, QTime(6 + int(dice.Next() % 3), int(dice.Next() % 60), int(dice.Next() % 60)));
            const double drift = drifting ? 40.0 * double(days - back) / double(days) : 0.0;
            if (dice.Next() % 12 == 0 || (drifting && drift > 30.0 && dice.Next() % 2 == 0)) {
                verdicts << makeVerdict(e.id, dice, at, false, drift);
                verdicts << makeVerdict(e.id, dice, at.addSecs(40 + dice.Next() % 60), true, drift * 0.5);
            } else {
                verdicts << makeVerdict(e.id, dice, at, true, drift);
            }
        }
        if (!neverPassed) {
            // The pass that set the employee's date, sometimes after a failure.
            if (e.id % 4 == 0)
                verdicts << makeVerdict(e.id, dice, e.lastPass.addSecs(-90), false, 0.0);
            verdicts << makeVerdict(e.id, dice, e.lastPass.addSecs(-2), true, 0.0);
        }
        // Some of those who have not passed today failed today.
        const bool passedToday = !neverPassed && lastDay == today;
        if (!passedToday && e.id % 3 == 0)
            verdicts << makeVerdict(e.id, dice, QDateTime(today, QTime(7, int(e.id % 60), 5)), false, 0.0);
    }

    QSqlQuery insert(db);
    if (!insert.prepare(QStringLiteral("INSERT INTO ESD_MESSWERTE_SCHUHE (ZEITSTEMPEL, MITARBEITER_ID, NAME, MESSWERT_SCHUH_L, "
                                       "MESSWERT_SCHUH_R, MESSWERT_ARMBAND, FEHLERCODE, MESSWERTE_OK) "
                                       "VALUES (?, ?, (SELECT LOGINNAME FROM MITARBEITER WHERE MITARBEITER_ID = ?), ?, ?, ?, ?, ?)")))
        throw std::runtime_error(insert.lastError().text().toStdString());
    if (!db.transaction())
        throw std::runtime_error(db.lastError().text().toStdString());
    for (const Verdict &v : verdicts) {
        insert.addBindValue(v.at);
        insert.addBindValue(v.employee);
        insert.addBindValue(v.employee);
        insert.addBindValue(text(v.left));
        insert.addBindValue(text(v.right));
        insert.addBindValue(text(v.strap));
        insert.addBindValue(text(v.code));
        insert.addBindValue(YesNo(v.passed));
        if (!insert.exec()) {
            const QString error = insert.lastError().text();
            db.rollback();
            throw std::runtime_error(error.toStdString());
        }
        ++summary.rows;
        if (!v.passed)
            ++summary.failed;
    }
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
    return summary;
}
