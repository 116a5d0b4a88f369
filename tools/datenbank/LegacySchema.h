#pragma once
// A station database from before the version table: which of the earlier forms of this
// station's schema it has. Every step may run on any of them (the steps leave what is
// there), so this only tells a person what was found, and refuses a database that is not
// a station's at all.

#include <QString>
#include <QStringList>

class TMyConnection;

struct LegacySchema {
    QStringList Tables;         // every table of the database
    QStringList MissingTables;  // tables of step 1 that are not there
    bool VerdictIdentity = false;
    bool OverviewIndex = false;
    enum class PhotoVersion { None, Generated, Plain } Photo = PhotoVersion::None;
    int PhotoTriggers = 0;

    bool Empty() const { return Tables.isEmpty(); }
    bool IsStationDatabase() const { return !Empty() && MissingTables.isEmpty(); }
    // What was found, in German, e.g. "Grundtabellen, Kennungstabelle, Fotoversion als
    // berechnete Spalte".
    QString Describe() const;

    static LegacySchema Read(TMyConnection &connection);
};

// The tables that step 1 makes.
const QStringList &BaseTables();
