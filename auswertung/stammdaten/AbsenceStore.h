#pragma once
// The absences of the people in ABWESENHEITEN, as the master-data pages and the absence
// import read and write them. Nothing is deleted: an absence entered by mistake is
// withdrawn (INAKTIV "J"); one that ends early gets an earlier last day. Every change is
// in the change protocol, in the transaction of the change.

#include "auswertung/stammdaten/Absence.h"
#include "auswertung/stammdaten/PersonStore.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMyConnection;

namespace AbsenceStore {

std::optional<Absence> Find(TMyConnection &connection, int id);
// The person's absences that are not withdrawn, the latest first, at most limit.
QList<Absence> OfPerson(TMyConnection &connection, int mitarbeiterId, int limit);
// Everyone's absences that are not withdrawn, by person.
QHash<int, QList<Absence>> ActiveByPerson(TMyConnection &connection);

// Checks and writes one new absence inside the caller's lock and transaction: the person
// must exist and the absence must not overlap another one of theirs. The reasons when it
// may not be written (nothing was written then).
QStringList Insert(TMyConnection &connection, const Absence &absence, const QString &user, const QString &herkunft, const QDateTime &when);

// A new absence from the form, in a transaction of its own.
SaveOutcome Add(TMyConnection &connection, const Absence &absence, const QString &user, const QDateTime &when);
// The person is back today: the last day becomes yesterday. Only for an absence that began
// before today and has not ended; `version` is Absence::Version() of the form.
SaveOutcome End(TMyConnection &connection, int absenceId, const QString &version, const QDate &today, const QString &user,
                const QDateTime &when);
// Other days or another kind for the absence: the same checks as a new one (it may not
// overlap another of the person's). The row entered first is withdrawn and the changed one
// entered beside it, so nothing is overwritten; the protocol has one row, before and after.
SaveOutcome Edit(TMyConnection &connection, int absenceId, const QString &version, const Absence &changed, const QString &user,
                 const QDateTime &when);
// Withdrawn (entered by mistake): it no longer counts anywhere.
SaveOutcome Withdraw(TMyConnection &connection, int absenceId, const QString &version, const QString &user, const QDateTime &when);

}  // namespace AbsenceStore
