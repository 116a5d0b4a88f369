#pragma once
// The settings writer's options for checking the tester against reference resistors
// (see config/VerificationSettings.h). As with the entrance options, what they ask for
// is read back with the station's own reading code before anything is written.

#include "config/VerificationSettings.h"

#include <QString>
#include <QStringList>

class QCommandLineParser;

void AddVerificationOptions(QCommandLineParser &parser);

// The settings the options ask for; refusals receives why they cannot be written.
VerificationSettings VerificationFromOptions(const QCommandLineParser &parser, QStringList &refusals);

// The section [Pruefgeraet] with a blank line before it; empty while nobody may check.
QString VerificationSection(const VerificationSettings &settings);

// What the station would say about the section of the file at path.
QStringList CheckVerificationKeys(const QString &path);
