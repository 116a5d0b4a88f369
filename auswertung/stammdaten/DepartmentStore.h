#pragma once
// The departments as the master-data pages keep them: VORGABEN_ABTEILUNG (the bar of
// every station shows the ones with an id above 1 that are not INAKTIV) and who answers
// for each, with the e-mail address that alerts and the morning summary go to
// (ABTEILUNG_VERANTWORTUNG). Row 1 is the empty department that every person without one
// points to; it is never offered for change. Nothing is deleted: a department that is no
// longer used is switched off.

#include "auswertung/stammdaten/PersonStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TMyConnection;

struct DepartmentValues {
    int id = 0;  // 0: not saved yet
    QString name;
    bool inaktiv = false;
    QString verantwortlich;
    QString email;
    int activePeople = 0;  // read only: active people in it

    // A digest of everything a form changes: a save is refused when it changed meanwhile.
    QString Version() const;
    QList<QPair<QString, QString>> ProtocolFields() const;
};

namespace DepartmentForm {

constexpr int MaxName = 100;
constexpr int MaxResponsible = 150;
constexpr int MaxEmail = 254;

// The values of a posted form (id, abteilung, inaktiv, verantwortlich, email); problems
// lists what is wrong, in German.
DepartmentValues Read(const FormFields &fields, QStringList &problems);

}  // namespace DepartmentForm

namespace DepartmentStore {

QList<DepartmentValues> List(TMyConnection &connection);
std::optional<DepartmentValues> Load(TMyConnection &connection, int id);
// Creates (id 0) or changes the department; refused with reasons like PersonStore::Save:
// a name another department has, switching off one that still has active people, a
// department changed since `version`.
SaveOutcome Save(TMyConnection &connection, const DepartmentValues &values, const QString &version, const QString &user,
                 const QDateTime &when);

}  // namespace DepartmentStore
