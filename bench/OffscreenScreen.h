#pragma once
// The screen the grid benchmarks draw on: Qt's offscreen platform with one 1920 x 1080
// screen at 96 dpi, as the station's kiosk PC has, so slot sizes and paint costs match.

#include <QString>

// Writes the screen's description into FOLDER and points QT_QPA_PLATFORM at it; call before
// the application object is made.
void UseOffscreenScreen(const QString &folder);
