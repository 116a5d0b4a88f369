#pragma once
// A label of the measurement and tester-check screens: Verdana in the screen's colour on
// no background, and its text always shown as it is, never read as markup (names, typed
// numbers and the tester's texts pass through these labels).

#include <QString>

class QLabel;
class QWidget;

QLabel *MakeScreenLabel(QWidget *parent, const QString &name, const QString &text, const QString &colour, bool bold, bool italic = false);
