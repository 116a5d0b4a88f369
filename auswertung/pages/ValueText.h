#pragma once
// A reading as the station stores it (the tester's value text, e.g. " 1.2E6") made into
// ohms for tables and plots. " OVR" is the tester's "over range"; a channel that sent
// nothing is stored as empty text.

#include <QString>

struct Reading {
    enum class Kind { None, Ohms, OverRange, Unreadable };
    Kind kind = Kind::None;
    double ohms = 0.0;

    static Reading Parse(const QString &valueText);
    // German display text: "1,2 MΩ", "Überlauf", "–", or the stored text itself.
    static QString Display(const QString &valueText);
};

// Ohms as German text with SI prefix, e.g. 1200000 -> "1,2 MΩ", 850 -> "850 Ω".
QString FormatOhms(double ohms);
