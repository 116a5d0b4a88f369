#pragma once
// Start-up of the station: the look, the title and the eight global instances.

#include <QString>

#include <functional>

class TFMessung;

extern const QString kApplicationTitle;

// Creates FMain, FMessung, FDM, fdmKontakt, fdmDB_Key, Fehlermeldung, FEPA_Hinweis and
// FKurzmeldung, in this order, once each. The application owns them until
// DestroyGlobals, which frees them in reverse order and clears the globals.
void CreateGlobals();
// The same with a stand-in for the measurement screen (tests watch what the main screen
// asks of it); the stand-in is wired like the real one.
void CreateGlobals(const std::function<TFMessung *()> &makeMeasurementScreen);
void DestroyGlobals();

// The main block: initialise, style, title, create, run. Returns the exit code.
int RunStation(int argc, char **argv);
