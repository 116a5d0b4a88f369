#pragma once
// The command line of the station's tools, in German, with the exit codes every tool keeps:
// 0 done, 1 the work failed (a file, the database, the network), 2 the call was wrong or the
// input was refused (the message says which). A tool may add codes of its own above 2
// (schwellwacht-datenbank status: 3, steps are pending).

#include <QCommandLineParser>
#include <QCoreApplication>

namespace CommandLine {

enum ExitCode { Done = 0, Failed = 1, Usage = 2 };

// The parser's own texts in German ("Aufruf:", "Optionen:", "Unbekannte Option …"); once,
// after the application object is made.
void UseGermanTexts(QCoreApplication &app);

// Reads the arguments. --help shows the help and ends the program with 0; an unknown option
// or a missing value ends it with the German reason on standard error and 2.
void Parse(QCommandLineParser &parser, const QCoreApplication &app);

}  // namespace CommandLine
