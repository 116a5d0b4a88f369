#include "tools/einstellungen/LanguageOptions.h"

#include "platform/IniFile.h"
#include "platform/Languages.h"

#include <QCommandLineParser>

namespace {

const QString kSprache = QStringLiteral("sprache");

}  // namespace

void AddLanguageOptions(QCommandLineParser &parser)
{
    parser.addOption(
        {kSprache, QStringLiteral("Sprache der Bildschirme: %1 (Vorgabe de)").arg(Languages::CodeList()), QStringLiteral("code")});
}

LanguageSettings LanguageFromOptions(const QCommandLineParser &parser, QStringList &refusals)
{
    LanguageSettings settings;
    if (!parser.isSet(kSprache))
        return settings;
    const QString value = parser.value(kSprache);
    const std::optional<QString> code = Languages::Normalise(value);
    if (!code || code->isEmpty()) {
        refusals << QStringLiteral("--sprache „%1“: die Station spricht %2.").arg(value, Languages::CodeList());
        return settings;
    }
    // What the station reads back from the section is what was asked for.
    const LanguageSettings readBack = LanguageSettings::Read(TIniFile::FromBytes(LanguageSection({*code, {}}).toUtf8()));
    refusals << readBack.Problems;
    settings.Station = readBack.Station;
    return settings;
}

QString LanguageSection(const LanguageSettings &settings)
{
    if (settings.Station.isEmpty() || settings.Station == QLatin1String("de"))
        return {};
    return QStringLiteral("\r\n[%1]\r\n%2=%3\r\n").arg(LanguageKeys::Sprache, LanguageKeys::Station, settings.Station);
}

QStringList CheckLanguageKeys(const QString &path)
{
    return LanguageSettings::Read(TIniFile(path)).Problems;
}
