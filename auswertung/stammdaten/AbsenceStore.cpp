/*
 * Reads and changes the rows of ABWESENHEITEN for one person at a time, and protocols each change.
 * The public changes Add, End, Edit and Withdraw each take the master-data lock and then open a
 * transaction, in that order, and commit only once every check has passed and the protocol row is
 * written. Insert does the checks and the write without a lock or transaction of its own, so that
 * a caller can bundle many inserts. End, Edit and Withdraw first go through lockedUnchanged, which
 * locks the row and compares the form's version with it, so a stale form changes nothing.
 */
#include "auswertung/stammdaten/AbsenceStore.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "db/MyConnection.h"
#include "db/MyQuery.h"
#include "db/Transaction.h"
#include "db/YesNo.h"

#include <QSqlQuery>

namespace AbsenceStore {
namespace {

// The column order here is the one absenceOf reads by index, 0 to 5; any column added or moved
// must change both.
const QString kColumns = QStringLiteral("SELECT ABWESENHEIT_ID, MITARBEITER_ID, VON, BIS, ART, INAKTIV FROM ABWESENHEITEN");
const QString kField = QStringLiteral("ABWESENHEIT");
const QString kVorgang = QStringLiteral("Abwesenheit");

Absence absenceOf(const QSqlQuery &q)
{
    Absence a;
    a.id = q.value(0).toInt();
    a.mitarbeiterId = q.value(1).toInt();
    a.von = q.value(2).toDate();
    a.bis = q.value(3).toDate();
    a.art = q.value(4).toString();
    // The flag is stored as text and turned into a bool by IsYes.
    a.inaktiv = IsYes(q.value(5).toString());
    return a;
}

// forUpdate: the row stays locked until the transaction ends.
std::optional<Absence> findOne(TMyConnection &connection, int id, bool forUpdate)
{
    std::optional<Absence> found;
    ReadQuery query;
    query.Add(kColumns).Add(forUpdate ? QStringLiteral("WHERE ABWESENHEIT_ID = ? FOR UPDATE") : QStringLiteral("WHERE ABWESENHEIT_ID = ?"),
                            {id});
    // The callback returns false, where the list readers return true, because one row is all that
    // is wanted.
    query.Run(connection, [&](const QSqlQuery &q) {
        found = absenceOf(q);
        return false;
    });
    return found;
}

std::optional<Absence> findLocked(TMyConnection &connection, int id)
{
    return findOne(connection, id, true);
}

bool personExists(TMyConnection &connection, int id)
{
    bool found = false;
    ReadQuery query;
    // The condition MITARBEITER_ID > 1 makes ids 0 and 1 count as no person, even when such a row
    // exists.
    query.Add(QStringLiteral("SELECT 1 FROM MITARBEITER WHERE MITARBEITER_ID = ? AND MITARBEITER_ID > 1"), {id});
    query.Run(connection, [&](const QSqlQuery &) {
        found = true;
        return false;
    });
    return found;
}

std::optional<Absence> overlapping(TMyConnection &connection, const Absence &absence)
{
    std::optional<Absence> found;
    ReadQuery query;
    // Both ends are inclusive days. For example, an existing 3rd–10th against a new 10th–12th
    // gives VON 3 <= 12 and BIS 10 >= 10, so they overlap. A new 11th–12th does not overlap,
    // because 10 >= 11 fails. Withdrawn rows never count, and the absence's own id is excluded so
    // that Edit does not find the row it is changing. When several rows overlap, the earliest one
    // is named.
    query.Add(kColumns).Add(QStringLiteral("WHERE MITARBEITER_ID = ? AND INAKTIV = 'N' AND VON <= ? AND BIS >= ? AND ABWESENHEIT_ID <> ? "
                                           "ORDER BY VON LIMIT 1"),
                            {absence.mitarbeiterId, absence.bis, absence.von, absence.id});
    query.Run(connection, [&](const QSqlQuery &q) {
        found = absenceOf(q);
        return false;
    });
    return found;
}

void protocol(TMyConnection &connection, const QString &user, const QString &herkunft, const QDateTime &when, int mitarbeiterId,
              const QString &alt, const QString &neu)
{
    // An empty `alt` marks a new entry, and "entfernt" as `neu` marks a withdrawal.
    ChangeProtocol::Write(connection, user, herkunft, when, {ProtocolEntry{kVorgang, mitarbeiterId, 0, kField, alt, neu}});
}

// The absence, locked, when the form's version is still its own; else the reason.
std::optional<Absence> lockedUnchanged(TMyConnection &connection, int id, const QString &version, SaveOutcome &outcome)
{
    const std::optional<Absence> current = findLocked(connection, id);
    // A withdrawn row is reported like a missing one. It still sets changedMeanwhile, because the
    // row exists and was changed since the form was shown. A row that does not exist at all leaves
    // changedMeanwhile false.
    if (!current || current->inaktiv) {
        outcome.problems << QStringLiteral("Diese Abwesenheit gibt es nicht (mehr).");
        outcome.changedMeanwhile = current.has_value();
        return std::nullopt;
    }
    if (current->Version() != version) {
        outcome.changedMeanwhile = true;
        outcome.problems << QStringLiteral(
            "Die Abwesenheit wurde inzwischen geändert. Es wurde nichts gespeichert; bitte die Seite neu laden.");
        return std::nullopt;
    }
    // outcome.id carries the person, not the absence, so the caller can answer with that person's
    // form.
    outcome.id = current->mitarbeiterId;
    return current;
}

}  // namespace

std::optional<Absence> Find(TMyConnection &connection, int id)
{
    return findOne(connection, id, false);
}

QList<Absence> OfPerson(TMyConnection &connection, int mitarbeiterId, int limit)
{
    QList<Absence> absences;
    ReadQuery query;
    query.Add(kColumns).Add(QStringLiteral("WHERE MITARBEITER_ID = ? AND INAKTIV = 'N' ORDER BY BIS DESC, VON DESC LIMIT ?"),
                            {mitarbeiterId, limit});
    query.Run(connection, [&](const QSqlQuery &q) {
        absences << absenceOf(q);
        return true;
    });
    return absences;
}

QHash<int, QList<Absence>> ActiveByPerson(TMyConnection &connection)
{
    QHash<int, QList<Absence>> absences;
    ReadQuery query;
    query.Add(kColumns).Add(QStringLiteral("WHERE INAKTIV = 'N'"));
    query.Run(connection, [&](const QSqlQuery &q) {
        const Absence a = absenceOf(q);
        absences[a.mitarbeiterId] << a;
        return true;
    });
    return absences;
}

QStringList Insert(TMyConnection &connection, const Absence &absence, const QString &user, const QString &herkunft, const QDateTime &when)
{
    // The checks on dates and kind and the person check are collected together, so the caller gets
    // every reason at once. The overlap check runs only when these have passed.
    QStringList problems = Absences::Problems(absence);
    if (!personExists(connection, absence.mitarbeiterId))
        problems << QStringLiteral("Den Mitarbeiter Nr. %1 gibt es nicht.").arg(absence.mitarbeiterId);
    if (!problems.isEmpty())
        return problems;
    if (const std::optional<Absence> other = overlapping(connection, absence)) {
        // An exact repeat of an entered absence gets its own message, so that a second import of
        // the same line reads as "already there" rather than as a clash.
        if (other->von == absence.von && other->bis == absence.bis && other->art == absence.art)
            return {QStringLiteral("„%1“ ist schon eingetragen.").arg(absence.Text())};
        return {QStringLiteral("„%1“ überschneidet sich mit „%2“, die schon eingetragen ist.").arg(absence.Text(), other->Text())};
    }
    TMyQuery query(&connection);
    query.SQL.SetText(
        QStringLiteral("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES (:Id, :Von, :Bis, :Art, 'N')"));
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(absence.mitarbeiterId));
    query.ParamByName(QStringLiteral("Von")).SetAsDate(absence.von);
    query.ParamByName(QStringLiteral("Bis")).SetAsDate(absence.bis);
    // The kind is stored in the form KindOf gives it, not as it was typed.
    query.ParamByName(QStringLiteral("Art")).SetAsString(Absences::KindOf(absence.art));
    query.ExecSQL();
    protocol(connection, user, herkunft, when, absence.mitarbeiterId, QString(), absence.Text());
    return {};
}

SaveOutcome Add(TMyConnection &connection, const Absence &absence, const QString &user, const QDateTime &when)
{
    SaveOutcome outcome;
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    // Insert writes nothing when it reports problems, and returning here skips the Commit.
    outcome.problems = Insert(connection, absence, user, QStringLiteral("Formular"), when);
    if (!outcome.Saved())
        return outcome;
    transaction.Commit();
    outcome.id = absence.mitarbeiterId;
    return outcome;
}

SaveOutcome End(TMyConnection &connection, int absenceId, const QString &version, const QDate &today, const QString &user,
                const QDateTime &when)
{
    SaveOutcome outcome;
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    const std::optional<Absence> before = lockedUnchanged(connection, absenceId, version, outcome);
    if (!before)
        return outcome;
    // Only an absence that is running today may be ended. For example, with today the 10th: an
    // absence from the 5th to the 20th becomes the 5th to the 9th. One beginning on the 10th would
    // end before it begins, and one that ended on the 9th is already over.
    if (before->von >= today || before->bis < today) {
        outcome.problems << QStringLiteral(
                                "„%1“ läuft heute nicht (sie beginnt heute oder später oder ist schon vorbei); sie lässt sich nur "
                                "entfernen.")
                                .arg(before->Text());
        return outcome;
    }
    Absence after = *before;
    // Shortening only shrinks the range, and von < today holds here. No overlap or date check is
    // needed, because the new last day is still on or after the first.
    after.bis = today.addDays(-1);
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("UPDATE ABWESENHEITEN SET BIS = :Bis WHERE ABWESENHEIT_ID = :Id"));
    query.ParamByName(QStringLiteral("Bis")).SetAsDate(after.bis);
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(absenceId));
    query.ExecSQL();
    protocol(connection, user, QStringLiteral("Formular"), when, before->mitarbeiterId, before->Text(), after.Text());
    transaction.Commit();
    return outcome;
}

SaveOutcome Edit(TMyConnection &connection, int absenceId, const QString &version, const Absence &changed, const QString &user,
                 const QDateTime &when)
{
    SaveOutcome outcome;
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    const std::optional<Absence> before = lockedUnchanged(connection, absenceId, version, outcome);
    if (!before)
        return outcome;
    Absence after = changed;
    // The id and the person come from the stored row, not from the form. The change can't move the
    // absence to another person, and the overlap check excludes this very row.
    after.id = before->id;
    after.mitarbeiterId = before->mitarbeiterId;
    // A kind that KindOf does not know is kept as typed, so that Problems can name it instead of
    // seeing an empty kind.
    after.art = Absences::KindOf(changed.art).isEmpty() ? changed.art : Absences::KindOf(changed.art);
    outcome.problems = Absences::Problems(after);
    if (outcome.problems.isEmpty()) {
        if (const std::optional<Absence> other = overlapping(connection, after))
            outcome.problems
                << QStringLiteral("„%1“ überschneidet sich mit „%2“, die schon eingetragen ist.").arg(after.Text(), other->Text());
    }
    if (!outcome.problems.isEmpty())
        return outcome;
    // When nothing visible changed, nothing is written and no protocol row is made. The outcome
    // has no problems.
    if (after.Text() == before->Text())
        return outcome;
    // The overlap check above ran while the old row was still active, but it excluded that row by
    // id. The new row gets a new id, so the version of the old form no longer matches anything
    // active.
    TMyQuery withdraw(&connection);
    withdraw.SQL.SetText(QStringLiteral("UPDATE ABWESENHEITEN SET INAKTIV = 'J' WHERE ABWESENHEIT_ID = :Id"));
    withdraw.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(absenceId));
    withdraw.ExecSQL();
    TMyQuery insert(&connection);
    insert.SQL.SetText(
        QStringLiteral("INSERT INTO ABWESENHEITEN (MITARBEITER_ID, VON, BIS, ART, INAKTIV) VALUES (:Id, :Von, :Bis, :Art, 'N')"));
    insert.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(after.mitarbeiterId));
    insert.ParamByName(QStringLiteral("Von")).SetAsDate(after.von);
    insert.ParamByName(QStringLiteral("Bis")).SetAsDate(after.bis);
    insert.ParamByName(QStringLiteral("Art")).SetAsString(after.art);
    insert.ExecSQL();
    protocol(connection, user, QStringLiteral("Formular"), when, before->mitarbeiterId, before->Text(), after.Text());
    transaction.Commit();
    return outcome;
}

SaveOutcome Withdraw(TMyConnection &connection, int absenceId, const QString &version, const QString &user, const QDateTime &when)
{
    SaveOutcome outcome;
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    const std::optional<Absence> before = lockedUnchanged(connection, absenceId, version, outcome);
    if (!before)
        return outcome;
    TMyQuery query(&connection);
    query.SQL.SetText(QStringLiteral("UPDATE ABWESENHEITEN SET INAKTIV = 'J' WHERE ABWESENHEIT_ID = :Id"));
    query.ParamByName(QStringLiteral("Id")).SetAsString(QString::number(absenceId));
    query.ExecSQL();
    // The row stays in the table with INAKTIV 'J', and every reader here filters it out.
    protocol(connection, user, QStringLiteral("Formular"), when, before->mitarbeiterId, before->Text(), QStringLiteral("entfernt"));
    transaction.Commit();
    return outcome;
}

}  // namespace AbsenceStore
