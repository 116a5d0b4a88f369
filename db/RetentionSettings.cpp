/*
 * Keeps six retention periods, each with a default, an inclusive allowed range and a unit, and
 * moves them between memory and the AUFBEWAHRUNG table. Read starts from the constructor's
 * defaults. It overwrites a period only when a row's ART matches its key (ignoring case) and its
 * DAUER lies in range. ParseSetting checks "NAME=value" text against a fresh default set, and
 * Write inserts or updates one row. Every statement goes through run, which connects first and
 * throws on any failure.
 */
#include "db/RetentionSettings.h"

#include "db/MyConnection.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>

namespace {

// Sets value and defaultValue to the same number, so a period with no row in the table keeps its
// default, and changedAt stays invalid.
RetentionSettings::Period period(const char *key, int value, int lowest, int highest, RetentionSettings::Unit unit, const char *what)
{
    RetentionSettings::Period p;
    p.key = QString::fromLatin1(key);
    p.value = p.defaultValue = value;
    p.lowest = lowest;
    p.highest = highest;
    p.unit = unit;
    p.what = QString::fromUtf8(what);
    return p;
}

// Connects before every statement. Values are bound by position in the order given, and results
// are read once, front to back. A failed prepare or a failed exec both throw with the query's last
// error.
QSqlQuery run(TMyConnection &connection, const QString &statement, const QVariantList &values = {})
{
    connection.EnsureConnected();
    QSqlQuery query(connection.Handle());
    query.setForwardOnly(true);
    bool ok = query.prepare(statement);
    if (ok) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        throw TMyConnection::Failure(query.lastError());
    return query;
}

// Empty means the value is in range, bounds included. For ausgeschiedene (0 to 120), 0 passes and
// 121 gives "Ausgeschiedene_Monate = 121 geht nicht: erlaubt sind 0 bis 120."
QString rangeProblem(const RetentionSettings::Period &p, int value)
{
    if (value >= p.lowest && value <= p.highest)
        return {};
    return QStringLiteral("%1 = %2 geht nicht: erlaubt sind %3 bis %4.").arg(p.key).arg(value).arg(p.lowest).arg(p.highest);
}

}  // namespace

// Uses the singular only for exactly 1. Years leaves the switch so that every path still ends in a
// return. Example: pruefungen at 10 gives "10 Jahre".
QString RetentionSettings::Period::Text() const
{
    switch (unit) {
        case Unit::Days:
            return value == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(value);
        case Unit::Months:
            return value == 1 ? QStringLiteral("1 Monat") : QStringLiteral("%1 Monate").arg(value);
        case Unit::Years:
            break;
    }
    return value == 1 ? QStringLiteral("1 Jahr") : QStringLiteral("%1 Jahre").arg(value);
}

// Returns midnight of today moved back by the period in its unit. QDate::addMonths clamps to the
// last day of a shorter month, so one month back from the 31st lands on that month's last day.
QDateTime RetentionSettings::Period::KeptFrom(const QDate &today) const
{
    switch (unit) {
        case Unit::Days:
            return QDateTime(today.addDays(-value), QTime(0, 0));
        case Unit::Months:
            return QDateTime(today.addMonths(-value), QTime(0, 0));
        case Unit::Years:
            break;
    }
    return QDateTime(today.addYears(-value), QTime(0, 0));
}

// Each key is the ART value of a row. The numbers are the default, the lowest and the highest
// value allowed.
RetentionSettings::RetentionSettings()
    : urteile(period("Urteile_Monate", 24, 1, 120, Unit::Months,
                     "Urteile verlieren den Bezug zur Person (Mitarbeiternummer und Name; Zeit, Abteilung, Ergebnis und Messwerte "
                     "bleiben für die Statistik)")),
      gaeste(period("Gaeste_Tage", 30, 1, 3650, Unit::Days, "Die Namen, die Gäste an der Station eingetippt haben, werden gelöscht")),
      ausgeschiedene(period("Ausgeschiedene_Monate", 6, 0, 120, Unit::Months,
                            "Ausgeschiedene (inaktiv) werden anonymisiert: Name, Login, Personalnummer, Foto und Kontaktdaten "
                            "geleert, Abwesenheiten gelöscht, Urteile ohne Bezug zur Person")),
      stationsverlauf(period("Stationsverlauf_Monate", 12, 1, 120, Unit::Months, "Der Verlauf der Stationen wird gelöscht")),
      pruefungen(period("Pruefungen_Jahre", 10, 1, 30, Unit::Years, "Die Prüfungen der Testgeräte mit ihren Messwerten werden gelöscht")),
      zugriffe(period("Zugriffsprotokoll_Monate", 24, 1, 120, Unit::Months, "Einträge des Zugriffsprotokolls werden gelöscht"))
{
}

QList<const RetentionSettings::Period *> RetentionSettings::All() const
{
    return {&urteile, &gaeste, &ausgeschiedene, &stationsverlauf, &pruefungen, &zugriffe};
}

// Same members in the same order as the const overload; Find relies on this one to hand out
// writable pointers.
QList<RetentionSettings::Period *> RetentionSettings::All()
{
    return {&urteile, &gaeste, &ausgeschiedene, &stationsverlauf, &pruefungen, &zugriffe};
}

// Matches without regard to case, so "urteile_monate" finds Urteile_Monate. Returns nullptr for an
// unknown key.
RetentionSettings::Period *RetentionSettings::Find(const QString &key)
{
    for (Period *p : All())
        if (p->key.compare(key, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

RetentionSettings RetentionSettings::Read(TMyConnection &connection)
{
    RetentionSettings settings;
    QSqlQuery query = run(connection, QStringLiteral("SELECT ART, DAUER, GEAENDERT_AM, GEAENDERT_VON FROM AUFBEWAHRUNG"));
    QStringList problems;
    // A row that is out of range is recorded and skipped, so the period keeps its default until
    // the exception below ends the read.
    while (query.next()) {
        Period *p = settings.Find(query.value(0).toString());
        if (!p)
            continue;  // a period of a newer program
        const int value = query.value(1).toInt();
        if (const QString problem = rangeProblem(*p, value); !problem.isEmpty()) {
            problems << problem;
            continue;
        }
        p->value = value;
        // A NULL GEAENDERT_AM keeps changedAt invalid, the mark for a value the schema step set.
        p->changedAt = query.value(2).isNull() ? QDateTime() : query.value(2).toDateTime();
        p->changedBy = query.value(3).toString();
    }
    // All bad rows are gathered first, so one message names every one of them, and no partly read
    // settings leave this function.
    if (!problems.isEmpty())
        throw Exception(QStringLiteral("Die Aufbewahrungsfristen in der Tabelle AUFBEWAHRUNG sind nicht brauchbar: %1")
                            .arg(problems.join(QLatin1Char(' '))));
    return settings;
}

// problem must point to a string, since it is written without a check. equals > 0 demands a name
// before '='. Both "=5" and text without '=' get the message that lists all six keys. The pair
// carries the key as the Period spells it, not as typed.
std::optional<QPair<QString, int>> RetentionSettings::ParseSetting(const QString &text, QString *problem)
{
    RetentionSettings known;
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    Period *p = equals > 0 ? known.Find(text.left(equals).trimmed()) : nullptr;
    if (!p) {
        QStringList keys;
        for (const Period *each : known.All())
            keys << each->key;
        *problem = QStringLiteral("„%1“ ist keine Frist (NAME=WERT mit NAME aus %2).").arg(text, keys.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    bool ok = false;
    // The value is trimmed and must parse as a whole integer: " 36 " passes, "36x" fails.
    const int value = text.mid(equals + 1).trimmed().toInt(&ok);
    if (!ok) {
        *problem = QStringLiteral("%1: „%2“ ist keine ganze Zahl.").arg(p->key, text.mid(equals + 1).trimmed());
        return std::nullopt;
    }
    if (const QString range = rangeProblem(*p, value); !range.isEmpty()) {
        *problem = range;
        return std::nullopt;
    }
    return qMakePair(p->key, value);
}

// An existing row for the key is updated through the table's unique key, and any other key adds a
// row. The name is cut to 80 characters, and the bind order matches the column list.
void RetentionSettings::Write(TMyConnection &connection, const QString &key, int value, const QString &who, const QDateTime &when)
{
    run(connection,
        QStringLiteral("INSERT INTO AUFBEWAHRUNG (ART, DAUER, GEAENDERT_AM, GEAENDERT_VON) VALUES (?, ?, ?, ?) "
                       "ON DUPLICATE KEY UPDATE DAUER = VALUES(DAUER), GEAENDERT_AM = VALUES(GEAENDERT_AM), "
                       "GEAENDERT_VON = VALUES(GEAENDERT_VON)"),
        {key, value, when, who.left(80)});
}
