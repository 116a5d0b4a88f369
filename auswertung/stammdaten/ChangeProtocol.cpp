/*
 * Builds, stores and reads the rows of STAMMDATEN_PROTOKOLL. Differences turns two field/value
 * lists into entries, and Write adds them in a single multi-row INSERT on the caller's connection.
 * Read returns rows newest first, filtered and paged by id, with the person's and the department's
 * names joined in.
 */
#include "auswertung/stammdaten/ChangeProtocol.h"

#include "auswertung/queries/ReadQuery.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"

#include <QSqlQuery>

namespace ChangeProtocol {

// Walks the new values and takes as the old value the last pair in before with the same field, or
// empty when there is none. Fields found only in before give no entry. Example: before {NACHNAME:
// Meier}, after {NACHNAME: Maier, EMAIL: x} gives Meier → Maier and empty → x.
QList<ProtocolEntry> Differences(const QString &vorgang, int mitarbeiterId, const QList<QPair<QString, QString>> &before,
                                 const QList<QPair<QString, QString>> &after)
{
    QList<ProtocolEntry> entries;
    for (const auto &[field, value] : after) {
        QString old;
        for (const auto &[oldField, oldValue] : before)
            if (oldField == field)
                old = oldValue;
        if (old != value)
            entries.append(ProtocolEntry{vorgang, mitarbeiterId, 0, field, old, value});
    }
    return entries;
}

void Write(TMyConnection &connection, const QString &user, const QString &herkunft, const QDateTime &when,
           const QList<ProtocolEntry> &entries)
{
    // No entries means nothing is written; an INSERT with an empty VALUES list would not be a
    // statement.
    if (entries.isEmpty())
        return;
    QString text = QStringLiteral(
        "INSERT INTO STAMMDATEN_PROTOKOLL (ZEITPUNKT, BENUTZER, HERKUNFT, VORGANG, MITARBEITER_ID, ABTEILUNG_ID, FELD, ALT, NEU) VALUES ");
    // Each row gets its own numbered parameters (:Vorgang0, :Vorgang1, …), while time, user and
    // origin are shared by all rows.
    for (int i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        // NULLIF stores an id of 0 as NULL, and Read's COALESCE turns it back into 0.
        text += QStringLiteral(
                    "(:Zeit, :Benutzer, :Herkunft, :Vorgang%1, NULLIF(:Mitarbeiter%1, 0), NULLIF(:Abteilung%1, 0), "
                    ":Feld%1, :Alt%1, :Neu%1)")
                    .arg(i);
    }
    TMyQuery query(&connection);
    query.SQL.SetText(text);
    query.ParamByName(QStringLiteral("Zeit")).SetAsDateTime(when);
    query.ParamByName(QStringLiteral("Benutzer")).SetAsString(user.left(64));
    query.ParamByName(QStringLiteral("Herkunft")).SetAsString(herkunft);
    for (int i = 0; i < entries.size(); ++i) {
        const ProtocolEntry &e = entries.at(i);
        const QString n = QString::number(i);
        query.ParamByName(QStringLiteral("Vorgang") + n).SetAsString(e.vorgang);
        query.ParamByName(QStringLiteral("Mitarbeiter") + n).SetAsString(QString::number(e.mitarbeiterId));
        query.ParamByName(QStringLiteral("Abteilung") + n).SetAsString(QString::number(e.abteilungId));
        query.ParamByName(QStringLiteral("Feld") + n).SetAsString(e.feld);
        query.ParamByName(QStringLiteral("Alt") + n).SetAsMemo(e.alt);
        query.ParamByName(QStringLiteral("Neu") + n).SetAsMemo(e.neu);
    }
    query.ExecSQL();
}

// Built once on the first call and returned by reference, so every caller shares the one list.
const QStringList &Kinds()
{
    static const QStringList kinds = {
        QStringLiteral("angelegt"),    QStringLiteral("geändert"),           QStringLiteral("Foto"),
        QStringLiteral("Abwesenheit"), QStringLiteral("Abteilung angelegt"), QStringLiteral("Abteilung geändert")};
    return kinds;
}

QList<ProtocolRow> Read(TMyConnection &connection, const Filter &filter, int limit)
{
    ReadQuery query;
    // Conditions are appended only for the filter fields that are set, and WHERE 1 = 1 lets each
    // of them start with AND. The LEFT JOINs keep rows with no matching person or department, with
    // empty names.
    query.Add(
        QStringLiteral("SELECT P.PROTOKOLL_ID, P.ZEITPUNKT, P.BENUTZER, P.HERKUNFT, P.VORGANG, COALESCE(P.MITARBEITER_ID, 0), "
                       "COALESCE(P.ABTEILUNG_ID, 0), P.FELD, P.ALT, P.NEU, K.NACHNAME, K.VORNAME, AB.ABTEILUNG FROM STAMMDATEN_PROTOKOLL P "
                       "LEFT JOIN MITARBEITER M ON M.MITARBEITER_ID = P.MITARBEITER_ID "
                       "LEFT JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID "
                       "LEFT JOIN VORGABEN_ABTEILUNG AB ON AB.ABTEILUNG_ID = P.ABTEILUNG_ID WHERE 1 = 1"));
    if (filter.mitarbeiterId > 0)
        query.Add(QStringLiteral("AND P.MITARBEITER_ID = ?"), {filter.mitarbeiterId});
    if (filter.abteilungId > 0)
        query.Add(QStringLiteral("AND P.ABTEILUNG_ID = ?"), {filter.abteilungId});
    if (!filter.benutzer.isEmpty())
        query.Add(QStringLiteral("AND P.BENUTZER = ?"), {filter.benutzer});
    if (!filter.vorgang.isEmpty())
        query.Add(QStringLiteral("AND P.VORGANG = ?"), {filter.vorgang});
    if (filter.von.isValid())
        query.Add(QStringLiteral("AND P.ZEITPUNKT >= ?"), {filter.von});
    if (filter.bis.isValid())
        query.Add(QStringLiteral("AND P.ZEITPUNKT < ?"), {filter.bis});
    // Paging: passing the smallest id of one page as beforeId gives the next older page, since
    // rows are ordered by id descending.
    if (filter.beforeId > 0)
        query.Add(QStringLiteral("AND P.PROTOKOLL_ID < ?"), {filter.beforeId});
    query.Add(QStringLiteral("ORDER BY P.PROTOKOLL_ID DESC LIMIT ?"), {limit});
    QList<ProtocolRow> rows;
    query.Run(connection, [&](const QSqlQuery &q) {
        ProtocolRow r;
        r.id = q.value(0).toLongLong();
        r.zeitpunkt = q.value(1).toDateTime();
        r.benutzer = q.value(2).toString();
        r.herkunft = q.value(3).toString();
        r.entry.vorgang = q.value(4).toString();
        r.entry.mitarbeiterId = q.value(5).toInt();
        r.entry.abteilungId = q.value(6).toInt();
        r.entry.feld = q.value(7).toString();
        r.entry.alt = q.value(8).toString();
        r.entry.neu = q.value(9).toString();
        const QString nachname = q.value(10).toString(), vorname = q.value(11).toString();
        // Without a first name only the last name is shown, and a row with no person has both
        // names empty, so its name is empty. Example: Meier and Anna give "Meier, Anna".
        r.person = vorname.isEmpty() ? nachname : nachname + QStringLiteral(", ") + vorname;
        r.department = q.value(12).toString();
        rows << r;
        return true;
    });
    return rows;
}

}  // namespace ChangeProtocol
