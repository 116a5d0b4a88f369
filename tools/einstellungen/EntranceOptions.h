#pragma once
// The settings writer's options for the entrance features (badge reader, how long a pass
// counts, door relay; see config/EntranceSettings.h). What the options ask for is read
// back with the station's own reading code before anything is written, so the writer
// never writes a value that the station would not use.

#include "config/EntranceSettings.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

void AddEntranceOptions(QCommandLineParser &parser);

// The settings the options ask for; refusals receives why they cannot be written.
EntranceSettings EntranceFromOptions(const QCommandLineParser &parser, QStringList &refusals);

// The lines for the section [Personenerdung] (CR LF each; empty when both are off).
QString EntranceTesterLines(const EntranceSettings &settings);
// The departments' shift starts with a blank line before them; empty without any.
QString EntranceShiftSection(const EntranceSettings &settings);
// The section [Tuer] with a blank line before it; empty without a door.
QString EntranceDoorSection(const EntranceSettings &settings);

// What the station would say about the entrance keys of the file at path.
QStringList CheckEntranceKeys(const QString &path);
