#pragma once
// One absence of a person: whole days from `von` to `bis` (both included) and its kind.
// What counts as a valid absence, and its text for pages and the change protocol, without
// a database.

#include <QDate>
#include <QString>
#include <QStringList>

struct Absence {
    int id = 0;  // ABWESENHEIT_ID; 0: not saved yet
    int mitarbeiterId = 0;
    QDate von;
    QDate bis;
    QString art;  // one of Absences::Kinds()
    bool inaktiv = false;

    bool Covers(const QDate &day) const { return !inaktiv && von <= day && day <= bis; }
    bool Overlaps(const Absence &other) const { return von <= other.bis && other.von <= bis; }
    // "Urlaub 01.12.2026 – 05.12.2026" (one day: "krank 01.12.2026")
    QString Text() const;
    // A digest of everything above: the buttons of the form carry it, and a change is
    // refused when the absence was changed meanwhile.
    QString Version() const;
};

namespace Absences {

// The kinds, as they are stored and shown.
const QStringList &Kinds();
// The kind as typed (any case); empty when it is none of them.
QString KindOf(const QString &typed);
// The longest absence one entry may span (a typo in a year should not hide a person for decades).
constexpr int MaxDays = 366;
// What is wrong with the absence (dates, kind, length); empty when nothing.
QStringList Problems(const Absence &absence);
// dd.MM.yyyy (also d.M.yyyy) or yyyy-MM-dd; invalid when neither.
QDate ParseDate(const QString &text);

}  // namespace Absences
