#pragma once
// The JSON API and the metrics of the service ([API] and [Metriken] in Auswertung.ini):
//
//   [API]       AnfragenJeMinute=600   what a new key may ask per minute unless its
//                                      maker sets another number (each key has its own)
//               NachlaufSekunden=30    how long a verdict's transaction may take at most:
//                                      /api/v1/messungen hands on a verdict behind a gap
//                                      in the numbers only after so long (see VerdictFeed)
//   [Metriken]  Adressen=10.1.2.0/24   who may read /metrics without a key (address
//                                      ranges, see AddressRanges); empty: a key only
//
// Keys themselves are kept in the database (API_SCHLUESSEL), made in the web overview.

#include "auswertung/settings/AddressRanges.h"

#include <QString>

struct ApiSettings {
    int defaultPerMinute = 600;
    int settleSeconds = 30;
    AddressRanges metricsAddresses;

    // Reads one key of [API] or [Metriken] (section in lower case); false for a key it
    // does not know. Throws std::invalid_argument with the German message for a value it
    // cannot use.
    bool Read(const QString &section, const QString &key, const QString &value);
};
