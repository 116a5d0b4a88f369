// Bytes as Einstellungen.ini: read the way the station reads it, checked the way the
// settings writer checks it, and the values read handed back to the writer.

#include "config/SettingsFile.h"
#include "fuzz/FuzzCheck.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "tools/einstellungen/SettingsWriter.h"

#include <cstdint>

namespace {

// What the station shows after reading: M1, M2 or nothing.
QString stationOutcome(const TIniFile &ini)
{
    SettingsFile::Values values;
    try {
        SettingsFile::Read(ini, values);
    } catch (const Exception &) {
        return SettingsFile::M1;
    }
    if (!SettingsFile::FirstMissing(values).isEmpty())
        return SettingsFile::M1;
    if (SettingsFile::Digest(values.Server_User, values.Server_Passwort, values.Server_Hostname) != values.Server_MD5Hash)
        return SettingsFile::M2;
    return QString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TIniFile ini = TIniFile::FromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString outcome = stationOutcome(ini);

    // The check never passes a file the station refuses, and names the station's message.
    QStringList messages;
    for (const SettingsFile::Problem &problem : SettingsFile::Check(ini)) {
        FUZZ_CHECK(!SettingsFile::Describe(problem).isEmpty());
        if (problem.fatal)
            messages << problem.stationMessage;
    }
    if (outcome.isEmpty())
        FUZZ_CHECK(!messages.contains(SettingsFile::M1) && !messages.contains(SettingsFile::M2));
    else
        FUZZ_CHECK(messages.contains(outcome));

    // Whatever the writer accepts, the station reads back exactly and without complaint.
    StationSettings s;
    s.user = QStringLiteral("station");
    s.password = QStringLiteral("geheim");
    s.host = QStringLiteral("db");
    s.database = ini.ReadString(SettingsFile::kSectionServer, QStringLiteral("DB_Name"), QStringLiteral("D"));
    s.protocol = ini.ReadString(SettingsFile::kSectionServer, QStringLiteral("Protokoll"), QStringLiteral("TCP"));
    s.comPort = ini.ReadString(SettingsFile::kSectionTester, QStringLiteral("COM"), QStringLiteral("1"));
    s.device = ini.ReadString(SettingsFile::kSectionTester, QStringLiteral("Geraet"), QString());
    if (Refusals(s).isEmpty()) {
        const TIniFile written = TIniFile::FromBytes(SettingsText(s));
        SettingsFile::Values values;
        SettingsFile::Read(written, values);
        FUZZ_CHECK(values.Server_DB == s.database && values.Server_Protocol == s.protocol && values.COM_Port == s.comPort
                   && values.COM_Geraet == s.device);
        FUZZ_CHECK(stationOutcome(written).isEmpty());
    }
    return 0;
}
