#pragma once
// One change for many people at once, chosen on the master-data list: move them to a
// department, switch them off or on, or enter the same absence for all. Each person goes
// through the save of the single form (PersonStore's import batch, AbsenceStore::Insert):
// the same checks, a protocol row for each person, all in one transaction.
//
// The preview is that very run, rolled back, so it shows what a confirmation does. The
// confirmation runs it again and keeps it only when the outcome is still the preview's
// (the digest of every person's state and outcome); otherwise nothing is written and the
// fresh outcome is shown.

#include "auswertung/http/FormFields.h"
#include "auswertung/stammdaten/Absence.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMyConnection;

struct BulkAction {
    enum class Kind { Abteilung, Abschalten, Einschalten, Abwesenheit };

    Kind kind = Kind::Abteilung;
    int abteilungId = 1;  // Abteilung: the target (1: none)
    Absence absence;      // Abwesenheit: kind and days; the person is filled in for each

    // From the fields aktion (abteilung, abschalten, einschalten, abwesenheit), ziel, art,
    // von, bis; nothing and the reasons when they do not make a change.
    static std::optional<BulkAction> FromFields(const FormFields &fields, QStringList &problems);
    void AddTo(FormFields &fields) const;
};

struct BulkPersonOutcome {
    enum class State { Changed, Unchanged, Refused };

    int id = 0;
    QString name;
    QString vorher;  // what the change touches, before and after it
    QString nachher;
    State state = State::Refused;
    QStringList problems;
};

struct BulkPlan {
    QString description;  // "In die Abteilung „Montage“ verschieben"
    QList<BulkPersonOutcome> people;
    int changed = 0;
    int unchanged = 0;
    int refused = 0;
    QString digest;
};

namespace BulkChange {

// The most people one change takes (the run holds the master-data lock meanwhile).
constexpr int MaxPeople = 1000;
// The protocol's origin of these changes.
inline const QString Herkunft = QStringLiteral("Sammeländerung");

// Runs the action for the people (ids in the order given; repeated ones once). Keeps it
// when expectedDigest is the outcome's digest (`written` true), else rolls it back: an
// empty expectedDigest is the preview. Raises EMyError when the database fails.
BulkPlan Run(TMyConnection &connection, const QList<int> &ids, const BulkAction &action, const QString &user, const QDateTime &when,
             const QString &expectedDigest, bool &written);

}  // namespace BulkChange
