#pragma once
// How Einstellungen.ini may tune the main screen's grid; without the keys it behaves as it
// always did:
//
//   [Personenerdung]  Aktualisierung_ms=N  the grid is reloaded every N ms (200 to
//                                          3600000) instead of every 5000 ms
//   [Fotos]           Speicher_MB=N        photos are kept on the disk between runs up to
//                                          N MB (0 to 100000, 0: not at all) instead of 200
//
// A value that cannot be used keeps the default and is named in Problems (German, for the
// status line and the log).

#include <QString>
#include <QStringList>

class TIniFile;

struct GridSettings {
    static constexpr int DefaultAktualisierungMs = 5000;
    static constexpr int ShortestAktualisierungMs = 200;
    static constexpr int LongestAktualisierungMs = 3600000;
    static constexpr int DefaultSpeicherMB = 200;
    static constexpr int LargestSpeicherMB = 100000;

    int AktualisierungMs = DefaultAktualisierungMs;
    int SpeicherMB = DefaultSpeicherMB;
    QStringList Problems;

    qint64 PhotoStoreBytes() const { return qint64(SpeicherMB) * 1024 * 1024; }

    static GridSettings Read(const TIniFile &ini);
};

namespace GridKeys {
inline const QString Personenerdung = QStringLiteral("Personenerdung");
inline const QString Aktualisierung = QStringLiteral("Aktualisierung_ms");
inline const QString Fotos = QStringLiteral("Fotos");
inline const QString Speicher = QStringLiteral("Speicher_MB");
}  // namespace GridKeys
