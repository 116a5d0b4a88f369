/*
 * Gathers everything stored about one person into a PersonCopy by filling its tables one after
 * another: master data, absences, verdicts, tester checks, door openings, change protocol and
 * access log. Each table is a CopyTable with a title, a CSV file name, a one-sentence note, a
 * header and text rows. Every table is appended even when it stays empty, so a found person's copy
 * holds the same seven tables in the same order, with the master data first. Values become text
 * through text() and yesNoText(), and addColumns() copies whole rows column by column. Only a
 * missing employee row ends collection early. A missing door log is tolerated, and other database
 * errors propagate.
 */
#include "auswertung/datenschutz/PersonCopy.h"

#include "auswertung/queries/AccessLog.h"
#include "auswertung/queries/DoorLog.h"
#include "auswertung/queries/FailureReasons.h"
#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "db/YesNo.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// Error code checked in the door-log catch below. Only this code is swallowed; every other
// database error is rethrown.
constexpr int kNoSuchTable = 1146;

// A stored value as the person reads it: dates in German, nothing for NULL.
QString text(const QVariant &value)
{
    // NULL becomes an empty cell rather than the text of a default value.
    if (value.isNull())
        return {};
    // Values are dispatched on their stored type, so dates and date-times come out through
    // DateToStr and DateTimeToStr. Every other type falls through to toString().
    switch (value.metaType().id()) {
        case QMetaType::QDateTime:
            return DateTimeToStr(value.toDateTime());
        case QMetaType::QDate:
            return DateToStr(value.toDate());
        default:
            break;
    }
    return value.toString();
}

QString yesNoText(const QVariant &flag)
{
    // Any flag that IsYes does not accept reads as "nein".
    return IsYes(flag.toString()) ? QStringLiteral("ja") : QStringLiteral("nein");
}

// Every column of the row as "Tabelle;Feld;Wert": what is stored, whatever columns a newer
// schema adds. The photo and the password are named, not copied into the table.
void addColumns(CopyTable &table, const QString &tableName, const QSqlQuery &q)
{
    // The columns come from the result's own record, so a SELECT * picks up every column present,
    // in the order the query returns them.
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        const QString field = record.fieldName(i);
        // The value is formatted first, and the photo and password columns then replace it. The
        // photo depends on whether it is NULL. The password depends on whether its formatted text
        // is empty, so an unset password stays an empty cell.
        QString value = text(q.value(i));
        if (field == QLatin1String("FOTO"))
            value = q.value(i).isNull() ? QString() : QStringLiteral("siehe foto.jpg");
        else if (field == QLatin1String("PASSWORT"))
            value = value.isEmpty() ? QString() : QStringLiteral("gesetzt (nur als Prüfsumme gespeichert, nicht lesbar)");
        // Each column becomes one three-cell row that matches the Tabelle/Feld/Wert header of the
        // master table.
        table.rows << QStringList{tableName, field, value};
    }
}

}  // namespace

std::optional<PersonCopy> PersonCopy::Collect(TMyConnection &connection, int id)
{
    PersonCopy copy;
    copy.id = id;
    // Keys from the employee row that later queries need. They stay 0 or empty until that row is
    // read.
    int kontakt = 0;
    int abteilung = 0;
    QString personalnummer;

    // The master table gathers rows from four queries: the employee row, its contact row, the
    // department name and the photo's source digest, all in Tabelle/Feld/Wert form.
    CopyTable master{QStringLiteral("Stammdaten"),
                     QStringLiteral("stammdaten.csv"),
                     QStringLiteral("Jedes gespeicherte Feld des Mitarbeiter- und des Kontakteintrags."),
                     {QStringLiteral("Tabelle"), QStringLiteral("Feld"), QStringLiteral("Wert")},
                     {}};
    bool found = false;
    // Only the first matching row is used, so the callback returns false. It also keeps the keys
    // for the later queries and the photo bytes for the separate file. A login name starting with
    // "Gast" marks a guest entry, which suppresses the verdicts further down.
    ReadQuery().Add(QStringLiteral("SELECT * FROM MITARBEITER WHERE MITARBEITER_ID = ?"), {id}).Run(connection, [&](const QSqlQuery &q) {
        found = true;
        kontakt = q.value(QStringLiteral("KONTAKTDATEN_ID")).toInt();
        abteilung = q.value(QStringLiteral("ABTEILUNG_ID")).toInt();
        personalnummer = q.value(QStringLiteral("PERSONALNUMMER")).toString();
        copy.guestEntry = q.value(QStringLiteral("LOGINNAME")).toString().startsWith(QLatin1String("Gast"));
        copy.photo = q.value(QStringLiteral("FOTO")).toByteArray();
        addColumns(master, QStringLiteral("MITARBEITER"), q);
        return false;
    });
    // No employee row means no such person: nothing is returned and no other table is read.
    if (!found)
        return std::nullopt;
    ReadQuery()
        .Add(QStringLiteral("SELECT * FROM KONTAKTDATEN WHERE KONTAKTDATEN_ID = ?"), {kontakt})
        .Run(connection, [&](const QSqlQuery &q) {
            const QString nachname = q.value(QStringLiteral("NACHNAME")).toString(),
                          vorname = q.value(QStringLiteral("VORNAME")).toString();
            // The name is "Nachname, Vorname", or just the surname when the first name is empty.
            // When no contact row matches, the name stays empty and no contact fields are added.
            copy.name = vorname.isEmpty() ? nachname : nachname + QStringLiteral(", ") + vorname;
            addColumns(master, QStringLiteral("KONTAKTDATEN"), q);
            return false;
        });
    // Only a department id above 1 is looked up, so any other value adds no department row.
    ReadQuery()
        .Add(QStringLiteral("SELECT ABTEILUNG FROM VORGABEN_ABTEILUNG WHERE ABTEILUNG_ID = ? AND ABTEILUNG_ID > 1"), {abteilung})
        .Run(connection, [&](const QSqlQuery &q) {
            master.rows << QStringList{QStringLiteral("VORGABEN_ABTEILUNG"), QStringLiteral("ABTEILUNG"), q.value(0).toString()};
            return false;
        });
    ReadQuery()
        .Add(QStringLiteral("SELECT QUELLE_MD5 FROM MITARBEITER_FOTO_HERKUNFT WHERE MITARBEITER_ID = ?"), {id})
        .Run(connection, [&](const QSqlQuery &q) {
            master.rows << QStringList{QStringLiteral("MITARBEITER_FOTO_HERKUNFT"), QStringLiteral("QUELLE_MD5"), q.value(0).toString()};
            return false;
        });
    copy.tables << master;

    CopyTable absences{QStringLiteral("Abwesenheiten"),
                       QStringLiteral("abwesenheiten.csv"),
                       QStringLiteral("Alle eingetragenen Abwesenheiten, auch zurückgenommene."),
                       {QStringLiteral("Von"), QStringLiteral("Bis"), QStringLiteral("Art"), QStringLiteral("Zurückgenommen")},
                       {}};
    ReadQuery()
        .Add(QStringLiteral("SELECT VON, BIS, ART, INAKTIV FROM ABWESENHEITEN WHERE MITARBEITER_ID = ? ORDER BY VON, ABWESENHEIT_ID"), {id})
        .Run(connection, [&](const QSqlQuery &q) {
            // Withdrawn absences are included, and the INAKTIV flag becomes the "Zurückgenommen"
            // column as ja/nein.
            absences.rows << QStringList{text(q.value(0)), text(q.value(1)), q.value(2).toString(), yesNoText(q.value(3))};
            return true;
        });
    copy.tables << absences;

    CopyTable verdicts{
        QStringLiteral("Messungen"),
        QStringLiteral("messungen.csv"),
        QStringLiteral("Jedes Urteil der Station unter dieser Mitarbeiternummer (ältere ohne Bezug zur Person sind nicht mehr "
                       "zuzuordnen)."),
        {QStringLiteral("Messung-Nr."), QStringLiteral("Zeitpunkt"), QStringLiteral("Name bei der Messung"), QStringLiteral("Schuh links"),
         QStringLiteral("Schuh rechts"), QStringLiteral("Armband"), QStringLiteral("Fehlercode"), QStringLiteral("Ergebnis"),
         QStringLiteral("Gründe")},
        {}};
    // A guest entry's verdicts carry the names other people typed: not this person's data.
    if (!copy.guestEntry)
        ReadQuery()
            .Add(QStringLiteral("SELECT MESSUNG_ID, ZEITSTEMPEL, NAME, MESSWERT_SCHUH_L, MESSWERT_SCHUH_R, MESSWERT_ARMBAND, FEHLERCODE, "
                                "MESSWERTE_OK FROM ESD_MESSWERTE_SCHUHE WHERE MITARBEITER_ID = ? ORDER BY ZEITSTEMPEL, MESSUNG_ID"),
                 {id})
            .Run(connection, [&](const QSqlQuery &q) {
                // The four code and value columns are trimmed. The reasons column is filled only
                // for a failed verdict, derived from the same error code and joined with "; ".
                const bool passed = IsYes(q.value(7).toString());
                verdicts.rows << QStringList{q.value(0).toString(),
                                             text(q.value(1)),
                                             q.value(2).toString(),
                                             q.value(3).toString().trimmed(),
                                             q.value(4).toString().trimmed(),
                                             q.value(5).toString().trimmed(),
                                             q.value(6).toString().trimmed(),
                                             passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"),
                                             passed ? QString() : FailureReasons::Texts(q.value(6).toString()).join(QStringLiteral("; "))};
                return true;
            });
    // The verdict table is appended even for a guest entry, where it stays empty.
    copy.tables << verdicts;

    CopyTable checks{QStringLiteral("Prüfungen des Testgeräts"),
                     QStringLiteral("pruefungen.csv"),
                     QStringLiteral("Prüfungen eines Testgeräts an Referenzwiderständen, die unter dieser Personalnummer gemacht wurden, "
                                    "je Kanal eine Zeile."),
                     {QStringLiteral("Zeitpunkt"), QStringLiteral("Station"), QStringLiteral("Prüfgerät"),
                      QStringLiteral("Prüfung bestanden"), QStringLiteral("Kanal"), QStringLiteral("Sollwert (Ohm)"),
                      QStringLiteral("Toleranz (%)"), QStringLiteral("Messwert"), QStringLiteral("Kanal bestanden")},
                     {}};
    // Checks are matched on the personnel number as PRUEFER, so without a personnel number this
    // table stays empty.
    if (!personalnummer.isEmpty())
        ReadQuery()
            .Add(QStringLiteral("SELECT P.ZEITPUNKT, P.STATION, P.PRUEFGERAET, P.BESTANDEN, W.KANAL, W.SOLLWERT_OHM, W.TOLERANZ_PROZENT, "
                                "W.MESSWERT, W.BESTANDEN FROM ESD_PRUEFGERAET_PRUEFUNG P "
                                "LEFT JOIN ESD_PRUEFGERAET_MESSWERTE W ON W.KENNUNG = P.KENNUNG "
                                "WHERE P.PRUEFER = ? ORDER BY P.ZEITPUNKT, P.PRUEFUNG_ID, W.MESSWERT_ID"),
                 {personalnummer})
            .Run(connection, [&](const QSqlQuery &q) {
                // The LEFT JOIN yields one row per channel, or one row with empty channel cells
                // for a check without channel values. The channel's BESTANDEN is tested for NULL
                // so that such a row shows an empty cell instead of a yes/no.
                checks.rows << QStringList{
                    text(q.value(0)),      q.value(1).toString(),           q.value(2).toString(),
                    yesNoText(q.value(3)), q.value(4).toString(),           text(q.value(5)),
                    text(q.value(6)),      q.value(7).toString().trimmed(), q.value(8).isNull() ? QString() : yesNoText(q.value(8))};
                return true;
            });
    copy.tables << checks;

    CopyTable openings{QStringLiteral("Türöffnungen"),
                       QStringLiteral("tueroeffnungen.csv"),
                       QStringLiteral("Jede Öffnung der Tür einer Station auf eine noch gültige Prüfung (ein Ausweis ohne Messung) unter "
                                      "dieser Mitarbeiternummer (ältere ohne Bezug zur Person sind nicht mehr zuzuordnen)."),
                       {QStringLiteral("Zeitpunkt"), QStringLiteral("Station"), QStringLiteral("Grund")},
                       {}};
    // A database without the door-log table still yields a copy; the openings table is then
    // appended empty.
    try {
        ReadQuery()
            .Add(QStringLiteral("SELECT ZEITPUNKT, STATION, GRUND FROM ESD_TUER_PROTOKOLL WHERE MITARBEITER_ID = ? "
                                "ORDER BY ZEITPUNKT, PROTOKOLL_ID"),
                 {id})
            .Run(connection, [&](const QSqlQuery &q) {
                openings.rows << QStringList{text(q.value(0)), q.value(1).toString(), DoorLog::ReasonText(q.value(2).toString())};
                return true;
            });
    } catch (const EMyError &e) {
        // A database before the door log's step has none.
        if (e.ErrorCode() != kNoSuchTable)
            throw;
    }
    copy.tables << openings;

    CopyTable changes{QStringLiteral("Änderungen"),
                      QStringLiteral("aenderungen.csv"),
                      QStringLiteral("Jede Änderung der Stammdaten dieser Person: wer, wann, woher, welches Feld, vorher und nachher."),
                      {QStringLiteral("Zeitpunkt"), QStringLiteral("Benutzer"), QStringLiteral("Herkunft"), QStringLiteral("Vorgang"),
                       QStringLiteral("Feld"), QStringLiteral("Vorher"), QStringLiteral("Nachher")},
                      {}};
    ChangeProtocol::Filter filter;
    filter.mitarbeiterId = id;
    QList<ProtocolRow> protocol;
    // The protocol is read in chunks of 2000, each continuing before the last id of the previous
    // chunk, and a chunk shorter than 2000 ends the loop. With 4500 entries the reads return 2000,
    // 2000 and 500; with exactly 4000, a third read returns none and stops.
    for (;;) {
        const QList<ProtocolRow> chunk = ChangeProtocol::Read(connection, filter, 2000);
        protocol += chunk;
        if (chunk.size() < 2000)
            break;
        filter.beforeId = chunk.last().id;
    }
    // The whole protocol is reversed once after paging, as the access rows are below.
    std::reverse(protocol.begin(), protocol.end());
    for (const ProtocolRow &r : protocol)
        changes.rows << QStringList{
            DateTimeToStr(r.zeitpunkt), r.benutzer, r.herkunft, r.entry.vorgang, r.entry.feld, r.entry.alt, r.entry.neu};
    copy.tables << changes;

    CopyTable views{
        QStringLiteral("Zugriffe"),
        QStringLiteral("zugriffe.csv"),
        QStringLiteral("Wer in der Auswertung Daten dieser Person angesehen hat (Zugriffsprotokoll), diese Auskunft eingeschlossen."),
        {QStringLiteral("Zeitpunkt"), QStringLiteral("Benutzer"), QStringLiteral("Was"), QStringLiteral("Umfang")},
        {}};
    AccessLog::Filter accessFilter;
    accessFilter.mitarbeiterId = id;
    // Every access entry filtered to this person is appended. The callback returns true to go on
    // reading.
    AccessLog::ReadAll(connection, accessFilter, [&](const AccessRow &r) {
        views.rows << QStringList{DateTimeToStr(r.entry.zeitpunkt), r.entry.benutzer, r.entry.was, r.entry.umfang};
        return true;
    });
    std::reverse(views.rows.begin(), views.rows.end());  // oldest first, as the other tables
    copy.tables << views;
    // The copy is returned with the master table first and the access table last.
    return copy;
}
