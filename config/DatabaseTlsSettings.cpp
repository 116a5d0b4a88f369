#include "config/DatabaseTlsSettings.h"

#include "config/IniValues.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString resolved(const std::optional<QString> &path, const QString &folder)
{
    if (!path || path->trimmed().isEmpty())
        return QString();
    const QString p = QDir::fromNativeSeparators(path->trimmed());
    return QDir::isAbsolutePath(p) || folder.isEmpty() ? p : QDir(folder).filePath(p);
}

}  // namespace

DatabaseTlsSettings DatabaseTlsSettings::FromValues(const std::optional<QString> &pflicht, const std::optional<QString> &ca,
                                                    const std::optional<QString> &zertifikat, const std::optional<QString> &schluessel,
                                                    const QString &settingsFolder)
{
    namespace Keys = DatabaseTlsKeys;
    DatabaseTlsSettings s;
    s.Tls.CaFile = resolved(ca, settingsFolder);
    s.Tls.CertFile = resolved(zertifikat, settingsFolder);
    s.Tls.KeyFile = resolved(schluessel, settingsFolder);
    const bool filesNamed = !s.Tls.CaFile.isEmpty() || !s.Tls.CertFile.isEmpty() || !s.Tls.KeyFile.isEmpty();
    const QString value = pflicht.value_or(QString()).trimmed();
    if (value.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0) {
        s.Tls.Required = true;
    } else if (value.isEmpty() || value.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
        if (filesNamed)
            s.Notes << QStringLiteral("%1: ohne „J“ ist die Verbindung zur Datenbank unverschlüsselt; die Dateien werden nicht benutzt.")
                           .arg(IniValues::Where(Keys::Section, Keys::Pflicht));
    } else {
        // A typo must not make the connection plain.
        s.Tls.Required = true;
        s.Problems << QStringLiteral("%1: „%2“ ist weder J noch N; verbunden wird nur verschlüsselt.")
                          .arg(IniValues::Where(Keys::Section, Keys::Pflicht), value);
    }
    if (s.Tls.Required) {
        for (const QString &problem : s.Tls.Problems())
            s.Problems << IniValues::Where(Keys::Section, QString()).trimmed() + QStringLiteral(": ") + problem;
    }
    return s;
}

DatabaseTlsSettings DatabaseTlsSettings::Read(const TIniFile &ini)
{
    namespace Keys = DatabaseTlsKeys;
    using IniValues::ValueOf;
    const QString folder = ini.FileName().isEmpty() ? QString() : QFileInfo(ini.FileName()).absolutePath();
    return FromValues(ValueOf(ini, Keys::Section, Keys::Pflicht), ValueOf(ini, Keys::Section, Keys::CA),
                      ValueOf(ini, Keys::Section, Keys::Zertifikat), ValueOf(ini, Keys::Section, Keys::Schluessel), folder);
}
