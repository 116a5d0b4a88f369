#include "config/LanguageSettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"
#include "platform/Languages.h"

LanguageSettings LanguageSettings::Read(const TIniFile &ini)
{
    LanguageSettings s;
    const std::optional<QString> value = IniValues::ValueOf(ini, LanguageKeys::Sprache, LanguageKeys::Station);
    if (!value || value->isEmpty())
        return s;
    const std::optional<QString> code = Languages::Normalise(*value);
    if (code)
        s.Station = *code;
    else
        s.Problems << QStringLiteral("%1: „%2“ ist keine Sprache der Station (%3); die Station spricht Deutsch.")
                          .arg(IniValues::Where(LanguageKeys::Sprache, LanguageKeys::Station), *value, Languages::CodeList());
    return s;
}
