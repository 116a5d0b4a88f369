#pragma once
// The settings writer's option for the language of the station's screens (see
// config/LanguageSettings.h), read back with the station's own reading code before
// anything is written.

#include "config/LanguageSettings.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

void AddLanguageOptions(QCommandLineParser &parser);

// The setting the option asks for (German without it); refusals receives why it cannot be
// written.
LanguageSettings LanguageFromOptions(const QCommandLineParser &parser, QStringList &refusals);

// The section [Sprache] with a blank line before it; empty for German, which a station
// speaks without it.
QString LanguageSection(const LanguageSettings &settings);

// What the station would say about the section of the file at path.
QStringList CheckLanguageKeys(const QString &path);
