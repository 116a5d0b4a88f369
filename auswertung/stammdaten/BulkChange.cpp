/*
 * Applies one action to many people, either a department, off or on, or one absence each, and
 * keeps it only when it matches what a preview showed. Run always does the whole work inside a
 * batch or transaction and records each person's outcome and prior state. It then builds a digest
 * of the action, the outcomes and those states. The work is committed only when that digest equals
 * the expected one. A call with an empty expected digest therefore yields a preview and its
 * digest; a second call with that digest commits only if every person would still end the same
 * way.
 */
#include "auswertung/stammdaten/BulkChange.h"

#include "auswertung/stammdaten/AbsenceStore.h"
#include "auswertung/stammdaten/MasterDataConnection.h"
#include "auswertung/stammdaten/PersonStore.h"
#include "db/Transaction.h"
#include "platform/Convert.h"

#include <QCryptographicHash>
#include <QSet>

#include <functional>

namespace {

const QString kActive = QStringLiteral("aktiv");
const QString kSwitchedOff = QStringLiteral("abgeschaltet");

QString departmentText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("(keine)") : name;
}

QString departmentName(const QList<Department> &departments, int id)
{
    for (const Department &d : departments)
        if (d.id == id)
            return d.name;
    return QString();
}

// Drops ids of 0 or less and repeats, keeping the first-seen order. For example, [3, 0, 3, 5]
// becomes [3, 5]. This way no one is changed twice, and the digest does not depend on duplicates.
QList<int> distinct(const QList<int> &ids)
{
    QList<int> out;
    QSet<int> seen;
    for (int id : ids)
        if (id > 0 && !seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    return out;
}

BulkPersonOutcome missing(int id)
{
    BulkPersonOutcome outcome;
    outcome.id = id;
    outcome.name = QStringLiteral("Nr. %1").arg(id);
    outcome.problems << QStringLiteral("Den Eintrag Nr. %1 gibt es nicht.").arg(id);
    return outcome;
}

// Decides at the end of a run, before its commit, whether it is kept: the outcomes and each
// person's state before the run.
using KeepIf = std::function<bool(const QList<BulkPersonOutcome> &, const QStringList &)>;

// Department, off or on: the person's values changed and saved as the form saves them.
QList<BulkPersonOutcome> changePeople(TMyConnection &connection, const QList<int> &ids, const BulkAction &action, const QString &user,
                                      const QDateTime &when, const KeepIf &keepIf)
{
    // The departments are read once for the names in the outcomes, not once per person.
    const QList<Department> departments = PersonStore::Departments(connection);
    QList<BulkPersonOutcome> outcomes;
    QStringList versions;
    // All saves go through one batch. Nothing of the run is committed unless keepIf agrees at the
    // end.
    PersonStore::ImportBatch batch(connection);
    for (int id : ids) {
        const std::optional<PersonValues> before = PersonStore::Load(connection, id);
        if (!before) {
            outcomes << missing(id);
            versions << QString();
            continue;
        }
        versions << before->Version();
        BulkPersonOutcome outcome;
        outcome.id = id;
        outcome.name = before->FullName();
        PersonValues after = *before;
        if (action.kind == BulkAction::Kind::Abteilung) {
            after.abteilungId = action.abteilungId;
            outcome.vorher = departmentText(before->abteilungId > 1 ? before->abteilung : QString());
            outcome.nachher = departmentText(departmentName(departments, action.abteilungId));
        } else {
            after.inaktiv = action.kind == BulkAction::Kind::Abschalten;
            outcome.vorher = before->inaktiv ? kSwitchedOff : kActive;
            outcome.nachher = after.inaktiv ? kSwitchedOff : kActive;
        }
        // Department ids of 1 or less all mean "no department": max(id, 1) maps both 0 and 1 to 1.
        // A move from 0 to 1 is therefore Unchanged, and no save is made for it.
        const bool same = action.kind == BulkAction::Kind::Abteilung ? std::max(before->abteilungId, 1) == std::max(after.abteilungId, 1)
                                                                     : before->inaktiv == after.inaktiv;
        if (same) {
            outcome.state = BulkPersonOutcome::State::Unchanged;
        } else {
            const SaveOutcome saved = batch.Save(after, before->Version(), nullptr, user, when, BulkChange::Herkunft);
            outcome.state = saved.Saved() ? BulkPersonOutcome::State::Changed : BulkPersonOutcome::State::Refused;
            outcome.problems = saved.problems;
        }
        outcomes << outcome;
    }
    if (keepIf(outcomes, versions))
        batch.Commit();
    return outcomes;
}

// One absence for each: entered as the form enters it, refused where the form would refuse it.
QList<BulkPersonOutcome> enterAbsences(TMyConnection &connection, const QList<int> &ids, const BulkAction &action, const QString &user,
                                       const QDateTime &when, const KeepIf &keepIf)
{
    QList<BulkPersonOutcome> outcomes;
    QStringList versions;
    // The lock and a single transaction span the whole run, so all inserts are kept together or
    // none of them.
    const MasterDataLock lock(connection);
    TTransaction transaction(connection);
    for (int id : ids) {
        const std::optional<PersonValues> person = PersonStore::Load(connection, id);
        if (!person) {
            outcomes << missing(id);
            versions << QString();
            continue;
        }
        // The absences a person has decide the outcome as much as the person does.
        QString state = person->Version();
        // Up to 1000 absences are folded into the state. An absence entered, changed or withdrawn
        // since the preview changes the digest, and the run is not kept.
        for (const Absence &a : AbsenceStore::OfPerson(connection, id, 1000))
            state += QLatin1Char(' ') + a.Version();
        versions << state;
        BulkPersonOutcome outcome;
        outcome.id = id;
        outcome.name = person->FullName();
        outcome.vorher = QStringLiteral("–");
        Absence absence = action.absence;
        absence.mitarbeiterId = id;
        outcome.nachher = absence.Text();
        outcome.problems = AbsenceStore::Insert(connection, absence, user, BulkChange::Herkunft, when);
        // A refusal is per person and does not stop the others. It does enter the digest, so a
        // refusal that appears or disappears between preview and confirmation blocks the commit.
        outcome.state = outcome.problems.isEmpty() ? BulkPersonOutcome::State::Changed : BulkPersonOutcome::State::Refused;
        outcomes << outcome;
    }
    if (keepIf(outcomes, versions))
        transaction.Commit();
    return outcomes;
}

QString digestOf(const BulkAction &action, const QList<BulkPersonOutcome> &people, const QStringList &versions)
{
    FormFields fields;
    action.AddTo(fields);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The action goes in through the same fields that AddTo writes. Each person then adds a line
    // with id, prior state, outcome state as a number, the new value and the problems. Any
    // difference in one of these yields another hex SHA-256 digest.
    hash.addData(fields.Encode());
    for (int i = 0; i < people.size(); ++i) {
        const BulkPersonOutcome &p = people.at(i);
        hash.addData(
            QStringLiteral("\n%1|%2|%3|%4|%5")
                .arg(QString::number(p.id), versions.value(i), QString::number(int(p.state)), p.nachher, p.problems.join(QLatin1Char(' ')))
                .toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString describe(TMyConnection &connection, const BulkAction &action)
{
    switch (action.kind) {
        case BulkAction::Kind::Abteilung:
            // A target of 1 passes FromFields but is described as no department, in line with the
            // max(id, 1) rule in changePeople.
            return action.abteilungId > 1 ? QStringLiteral("In die Abteilung „%1“ verschieben")
                                                .arg(departmentName(PersonStore::Departments(connection), action.abteilungId))
                                          : QStringLiteral("Aus ihrer Abteilung nehmen (keine Abteilung)");
        case BulkAction::Kind::Abschalten:
            return QStringLiteral("Abschalten (inaktiv; nichts wird gelöscht)");
        case BulkAction::Kind::Einschalten:
            return QStringLiteral("Wieder einschalten (aktiv)");
        case BulkAction::Kind::Abwesenheit:
            break;
    }
    return QStringLiteral("Abwesenheit eintragen: %1").arg(action.absence.Text());
}

}  // namespace

std::optional<BulkAction> BulkAction::FromFields(const FormFields &fields, QStringList &problems)
{
    BulkAction action;
    const QString kind = fields.Value(QStringLiteral("aktion"));
    if (kind == QLatin1String("abteilung")) {
        action.kind = Kind::Abteilung;
        bool ok = false;
        // The target must be a number of at least 1. An empty or non-numeric ziel fails toInt and
        // asks for a department.
        action.abteilungId = fields.Value(QStringLiteral("ziel")).toInt(&ok);
        if (!ok || action.abteilungId < 1) {
            problems << QStringLiteral("Bitte die Abteilung wählen, in die die Auswahl soll.");
            return std::nullopt;
        }
    } else if (kind == QLatin1String("abschalten")) {
        action.kind = Kind::Abschalten;
    } else if (kind == QLatin1String("einschalten")) {
        action.kind = Kind::Einschalten;
    } else if (kind == QLatin1String("abwesenheit")) {
        action.kind = Kind::Abwesenheit;
        const QString von = fields.Value(QStringLiteral("von"));
        const QString bis = fields.Value(QStringLiteral("bis"));
        action.absence.von = Absences::ParseDate(von);
        action.absence.bis = Absences::ParseDate(bis);
        // A kind that KindOf does not know is kept as sent, so that Problems names it instead of
        // seeing an empty kind.
        action.absence.art = Absences::KindOf(fields.Value(QStringLiteral("art")));
        if (action.absence.art.isEmpty())
            action.absence.art = fields.Value(QStringLiteral("art"));
        // The dates and the kind are the same for all: wrong ones are said once, not per person.
        const QStringList wrong = Absences::Problems(action.absence);
        if (!wrong.isEmpty()) {
            problems << wrong;
            return std::nullopt;
        }
    } else {
        problems << QStringLiteral("Bitte wählen, was mit der Auswahl geschehen soll.");
        return std::nullopt;
    }
    return action;
}

// Writes the same field names FromFields reads. This lets the action be carried into the
// confirming request, and it is the form digestOf hashes.
void BulkAction::AddTo(FormFields &fields) const
{
    switch (kind) {
        case Kind::Abteilung:
            fields.Set(QStringLiteral("aktion"), QStringLiteral("abteilung"));
            fields.Set(QStringLiteral("ziel"), QString::number(abteilungId));
            break;
        case Kind::Abschalten:
            fields.Set(QStringLiteral("aktion"), QStringLiteral("abschalten"));
            break;
        case Kind::Einschalten:
            fields.Set(QStringLiteral("aktion"), QStringLiteral("einschalten"));
            break;
        case Kind::Abwesenheit:
            fields.Set(QStringLiteral("aktion"), QStringLiteral("abwesenheit"));
            fields.Set(QStringLiteral("art"), absence.art);
            fields.Set(QStringLiteral("von"), DateToStr(absence.von));
            fields.Set(QStringLiteral("bis"), DateToStr(absence.bis));
            break;
    }
}

namespace BulkChange {

BulkPlan Run(TMyConnection &connection, const QList<int> &ids, const BulkAction &action, const QString &user, const QDateTime &when,
             const QString &expectedDigest, bool &written)
{
    // It is reset first, so a run that never reaches keepIf's comparison reports nothing written.
    written = false;
    BulkPlan plan;
    plan.description = describe(connection, action);
    const QList<int> people = distinct(ids);
    // It is captured by reference and called once, at the end of the run before its commit. It
    // sets plan.digest for the preview and decides `written`. An empty expected digest never
    // commits.
    const KeepIf keepIf = [&](const QList<BulkPersonOutcome> &outcomes, const QStringList &versions) {
        plan.digest = digestOf(action, outcomes, versions);
        written = !expectedDigest.isEmpty() && plan.digest == expectedDigest;
        return written;
    };
    plan.people = action.kind == BulkAction::Kind::Abwesenheit ? enterAbsences(connection, people, action, user, when, keepIf)
                                                               : changePeople(connection, people, action, user, when, keepIf);
    // Every state other than Changed or Unchanged counts as refused.
    for (const BulkPersonOutcome &p : plan.people) {
        if (p.state == BulkPersonOutcome::State::Changed)
            ++plan.changed;
        else if (p.state == BulkPersonOutcome::State::Unchanged)
            ++plan.unchanged;
        else
            ++plan.refused;
    }
    return plan;
}

}  // namespace BulkChange
