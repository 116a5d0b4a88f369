/*
 * `Plan` streams the CSV record by record through `CsvReader`. At the first record it finds the
 * four columns and loads everyone's personnel number and active absences once, then sorts each
 * record into added, known or refused. A fault of the whole file replaces the plan with a single
 * problem: size, a CSV fault, a missing column, or no rows. `Apply` takes the master-data lock and
 * a transaction and plans again. It inserts only when the plan is readable and its number of new
 * absences matches the one the user confirmed, and commits only after every insert succeeded.
 */
#include "auswertung/stammdaten/AbsenceImport.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/AbsenceStore.h"
#include "auswertung/stammdaten/CsvReader.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "db/Transaction.h"
#include "db/YesNo.h"

#include <QHash>
#include <QSqlQuery>

namespace AbsenceImport {
namespace {

struct PersonRef {
    int id = 0;
    QString name;
    bool inaktiv = false;
};

// Everyone by personnel number, in one statement (a file may name thousands).
QHash<QString, PersonRef> peopleByNumber(TMyConnection &connection)
{
    QHash<QString, PersonRef> people;
    ReadQuery query;
    // Rows with `MITARBEITER_ID` 1 or below, or with an empty personnel number, are never loaded
    // and so never matched.
    query.Add(
        QStringLiteral("SELECT M.PERSONALNUMMER, M.MITARBEITER_ID, K.NACHNAME, K.VORNAME, M.INAKTIV FROM MITARBEITER M "
                       "JOIN KONTAKTDATEN K ON K.KONTAKTDATEN_ID = M.KONTAKTDATEN_ID WHERE M.MITARBEITER_ID > 1 "
                       "AND M.PERSONALNUMMER <> '' ORDER BY M.MITARBEITER_ID"));
    query.Run(connection, [&](const QSqlQuery &q) {
        // The key is trimmed and case-folded, and the file's number is case-folded before lookup,
        // so "ab12" in the file finds "AB12".
        const QString number = q.value(0).toString().trimmed().toCaseFolded();
        // Rows come by ascending id and the first one wins. When two people share a number, the
        // one with the lowest id is used.
        if (!people.contains(number)) {
            const QString nachname = q.value(2).toString(), vorname = q.value(3).toString();
            // The name reads "Nachname, Vorname", or just the surname when there is no first name.
            people.insert(number, PersonRef{q.value(1).toInt(), vorname.isEmpty() ? nachname : nachname + QStringLiteral(", ") + vorname,
                                            IsYes(q.value(4).toString())});
        }
        return true;
    });
    return people;
}

}  // namespace

AbsenceImportPlan Plan(TMyConnection &connection, const QByteArray &file)
{
    AbsenceImportPlan plan;
    // Checked before any reading. `MaxBytes` is 5 MiB, so the message says 5 MB.
    if (file.size() > MaxBytes) {
        plan.problems << QStringLiteral("Die Datei ist größer als %1 MB.").arg(MaxBytes / (1024 * 1024));
        return plan;
    }
    // Record by record: the file's records are never held all at once.
    CsvTable table;
    // These stay -1 until `findColumns` runs at the first record, or after the loop for a file
    // with only a header.
    int number = -1, von = -1, bis = -1, art = -1;
    QStringList missing;
    const auto findColumns = [&] {
        number = table.Column(QStringLiteral("Personalnummer"));
        von = table.Column(QStringLiteral("von"));
        bis = table.Column(QStringLiteral("bis"));
        art = table.Column(QStringLiteral("Art"));
        const std::pair<int, const char *> columns[] = {{number, "Personalnummer"}, {von, "von"}, {bis, "bis"}, {art, "Art"}};
        for (const auto &[column, name] : columns)
            if (column < 0)
                missing << QString::fromUtf8(name);
        return missing.isEmpty();
    };
    bool started = false;
    QHash<QString, PersonRef> people;
    QHash<int, QList<Absence>> absences;
    CsvReader::ForEach(file, table, [&](const CsvRecord &record) {
        // The column lookup and both database loads happen once, at the first record, and only
        // when every column is there.
        if (!started) {
            started = true;
            if (findColumns()) {
                people = peopleByNumber(connection);
                absences = AbsenceStore::ActiveByPerson(connection);
            }
        }
        // A missing column keeps the loop reading without keeping records, so a CSV fault further
        // on can still be found and takes precedence below.
        if (!missing.isEmpty())
            return true;  // read to the end, unkept: a quote never closed is the first thing to tell
        AbsenceImportLine line;
        line.line = record.line;
        line.personalnummer = CsvTable::Cell(record, number);
        line.absence.von = Absences::ParseDate(CsvTable::Cell(record, von));
        line.absence.bis = Absences::ParseDate(CsvTable::Cell(record, bis));
        const QString typed = CsvTable::Cell(record, art);
        // A known kind is stored in its canonical spelling. An unknown one keeps the typed text,
        // so the refusal and the table show what was written.
        line.absence.art = Absences::KindOf(typed).isEmpty() ? typed : Absences::KindOf(typed);

        QStringList reasons;
        const auto person = people.constFind(line.personalnummer.toCaseFolded());
        if (line.personalnummer.isEmpty())
            reasons << QStringLiteral("Die Personalnummer fehlt.");
        else if (person == people.constEnd())
            reasons << QStringLiteral("Die Personalnummer „%1“ gehört niemandem.").arg(line.personalnummer);
        // A cell that is filled but unparsable gets a "kein Datum" reason, and only for the first
        // such cell. In that case `Problems` is not asked, so kind and length go unreported. Empty
        // cells fall through to `Problems`, which reports the day as missing.
        if (!CsvTable::Cell(record, von).isEmpty() && !line.absence.von.isValid())
            reasons << QStringLiteral("„%1“ ist kein Datum (TT.MM.JJJJ).").arg(CsvTable::Cell(record, von));
        else if (!CsvTable::Cell(record, bis).isEmpty() && !line.absence.bis.isValid())
            reasons << QStringLiteral("„%1“ ist kein Datum (TT.MM.JJJJ).").arg(CsvTable::Cell(record, bis));
        else
            reasons << Absences::Problems(line.absence);
        // Name and id are filled even for refused lines, so the preview can show whose line it
        // was.
        if (person != people.constEnd()) {
            line.person = person->name;
            line.absence.mitarbeiterId = person->id;
        }
        if (reasons.isEmpty()) {
            // Only reached with no reasons, so the person was found. `operator[]` gives an empty
            // list to someone without absences.
            QList<Absence> &theirs = absences[line.absence.mitarbeiterId];
            for (const Absence &other : theirs) {
                if (!other.Overlaps(line.absence))
                    continue;
                // Only the first overlapping absence is looked at. The same days and the same kind
                // make the line "already there" (known); any other overlap refuses it.
                if (other.von == line.absence.von && other.bis == line.absence.bis && other.art == line.absence.art)
                    line.reason = QStringLiteral("schon eingetragen");
                else
                    reasons << QStringLiteral("überschneidet sich mit „%1“").arg(other.Text());
                break;
            }
            // New lines join the person's list. A second identical line later in the file then
            // becomes known, and an overlapping one is refused.
            if (reasons.isEmpty() && line.reason.isEmpty())
                theirs << line.absence;  // a later line of the file must not overlap this one either
        }
        // A refused line shows every reason, joined with spaces.
        if (!reasons.isEmpty()) {
            line.reason = reasons.join(QStringLiteral(" "));
            plan.refused << line;
        } else if (!line.reason.isEmpty()) {
            plan.known << line;
        } else {
            plan.added << line;
        }
        return true;
    });
    // The whole file refused: whatever the rows before the fault gave counts for nothing.
    const auto refused = [](const QString &problem) {
        AbsenceImportPlan whole;
        whole.problems << problem;
        return whole;
    };
    // A CSV fault wins over everything else, even over records already sorted.
    if (const QString problem = table.Problem(); !problem.isEmpty())
        return refused(problem);
    // With no records the header is still checked, so a missing column is named before "no rows".
    if (!started)
        findColumns();  // a header without rows: still say which column is missing
    if (!missing.isEmpty())
        return refused(QStringLiteral("In der Kopfzeile fehlt: %1. Erwartet wird die Kopfzeile „Personalnummer;von;bis;Art“.")
                           .arg(missing.join(QStringLiteral(", "))));
    if (!started)
        return refused(QStringLiteral("Die Datei enthält keine Zeilen unter der Kopfzeile."));
    return plan;
}

AbsenceImportPlan Apply(TMyConnection &connection, const QByteArray &file, int expectedAdded, const QString &user, const QDateTime &when,
                        bool &written)
{
    written = false;
    // The lock and transaction come before planning, so the plan and the inserts see the same
    // data. They are destroyed in reverse order, so the transaction ends before the lock is
    // released.
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    AbsenceImportPlan plan = Plan(connection, file);
    // Only the count is compared, not which lines are new. On a mismatch the fresh plan goes back
    // with `written` still false.
    if (!plan.Readable() || plan.added.size() != expectedAdded)
        return plan;
    for (const AbsenceImportLine &line : plan.added) {
        // The store may still refuse a line; the change protocol records "Import" as its source.
        const QStringList problems = AbsenceStore::Insert(connection, line.absence, user, QStringLiteral("Import"), when);
        if (!problems.isEmpty()) {
            // The store's reasons are prefixed with the file's line number, e.g. "Zeile 7: …".
            plan.problems << QStringLiteral("Zeile %1: %2").arg(line.line).arg(problems.join(QStringLiteral(" ")));
            return plan;  // rolled back: all or nothing
        }
    }
    // Reached only when every insert succeeded. `written` is set only after the commit.
    transaction.Commit();
    written = true;
    return plan;
}

}  // namespace AbsenceImport
