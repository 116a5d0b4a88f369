#pragma once
// The flag columns' two values: "J" for yes, "N" for no (INAKTIV, ESD_MESSUNG,
// MESSWERTE_OK, BESTANDEN, ...). Only a capital "J" is yes, as the columns compare
// case-sensitively: "j", " J", a blank or NULL (read as an empty text) are no.

#include <QString>

QString YesNo(bool value);

bool IsYes(const QString &flag);

// Only a capital "N" is no: for a flag whose column defaults to yes, anything else reads as yes.
bool IsNo(const QString &flag);
