#pragma once
// What a badge read leads to, from the employees found for its number: the measurement
// of the one employee, or a short notice for the person at the door.

#include <QList>
#include <QString>

struct BadgeMatch {
    enum class Kind { Employee, Unknown, Ambiguous, Unreachable, TooLong };
    Kind kind = Kind::Unknown;
    int id = 0;  // the employee, for Kind::Employee

    // found: the server's answer, or (fromServer false) what the last load knows while
    // the server is away.
    static BadgeMatch Of(const QList<int> &found, bool fromServer);

    // The notice for the person (title and text) in the station's language; empty for an
    // employee.
    QString Title() const;
    QString Text() const;
};
