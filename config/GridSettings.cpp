#include "config/GridSettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"

GridSettings GridSettings::Read(const TIniFile &ini)
{
    using namespace GridKeys;
    using namespace IniValues;
    GridSettings s;
    if (const std::optional<QString> value = ValueOf(ini, Personenerdung, Aktualisierung); value && !value->isEmpty()) {
        if (const std::optional<int> ms =
                Number(*value, ShortestAktualisierungMs, LongestAktualisierungMs, Where(Personenerdung, Aktualisierung),
                       QStringLiteral("das Raster wird alle 5 s neu geladen."), s.Problems))
            s.AktualisierungMs = *ms;
    }
    if (const std::optional<QString> value = ValueOf(ini, Fotos, Speicher); value && !value->isEmpty()) {
        if (const std::optional<int> mb = Number(*value, 0, LargestSpeicherMB, Where(Fotos, Speicher),
                                                 QStringLiteral("es werden bis zu 200 MB Fotos gespeichert."), s.Problems))
            s.SpeicherMB = *mb;
    }
    return s;
}
