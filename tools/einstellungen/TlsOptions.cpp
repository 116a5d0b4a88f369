#include "tools/einstellungen/TlsOptions.h"

#include "config/DatabaseTlsSettings.h"
#include "platform/IniFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCa = QStringLiteral("tls-ca");
const QString kZertifikat = QStringLiteral("tls-zertifikat");
const QString kSchluessel = QStringLiteral("tls-schluessel");

QString line(const QString &key, const QString &value)
{
    return key + QLatin1Char('=') + value + QStringLiteral("\r\n");
}

// A readable file that does not hold what its key says fails only at the connect, with
// the client library's words; the writer names it now.
void checkPem(const QString &path, const char *marker, const QString &what, QStringList &problems)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;  // missing or unreadable: DatabaseTls::Problems says so
    if (!file.read(1 << 20).contains(marker))
        problems << QStringLiteral("%1 „%2“ enthält kein „%3“ (PEM).").arg(what, QDir::toNativeSeparators(path), QLatin1String(marker));
}

void checkContents(const DatabaseTls &tls, QStringList &problems)
{
    checkPem(tls.CaFile, "-----BEGIN CERTIFICATE-----", QStringLiteral("Die CA-Datei"), problems);
    checkPem(tls.CertFile, "-----BEGIN CERTIFICATE-----", QStringLiteral("Das Zertifikat"), problems);
    checkPem(tls.KeyFile, "PRIVATE KEY-----", QStringLiteral("Der Schlüssel"), problems);
}

}  // namespace

void AddTlsOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {kCa,
         QStringLiteral("TLS zur Datenbank: CA-Zertifikat (PEM), gegen das das Zertifikat des Servers geprüft wird; "
                        "schaltet die Verschlüsselung als Pflicht ein"),
         QStringLiteral("datei")},
        {kZertifikat, QStringLiteral("TLS zur Datenbank: Zertifikat dieses Rechners (PEM, optional, mit --tls-schluessel)"),
         QStringLiteral("datei")},
        {kSchluessel, QStringLiteral("TLS zur Datenbank: privater Schlüssel dieses Rechners (PEM)"), QStringLiteral("datei")},
    });
}

DatabaseTls TlsFromOptions(const QCommandLineParser &parser, QStringList &refusals)
{
    if (!parser.isSet(kCa)) {
        if (parser.isSet(kZertifikat) || parser.isSet(kSchluessel))
            refusals << QStringLiteral("--tls-zertifikat und --tls-schluessel gelten nur mit --tls-ca.");
        return {};
    }
    const auto absolute = [&parser](const QString &option) -> std::optional<QString> {
        if (!parser.isSet(option))
            return std::nullopt;
        const QString value = parser.value(option);
        return value.isEmpty() ? value : QFileInfo(value).absoluteFilePath();
    };
    const DatabaseTlsSettings asked =
        DatabaseTlsSettings::FromValues(QStringLiteral("J"), absolute(kCa), absolute(kZertifikat), absolute(kSchluessel), QString());
    QStringList problems = asked.Problems;
    checkContents(asked.Tls, problems);
    for (const QString &path : {asked.Tls.CaFile, asked.Tls.CertFile, asked.Tls.KeyFile}) {
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            problems << QStringLiteral("Ein Pfad der TLS-Dateien enthält einen Zeilenumbruch.");
    }
    if (problems.isEmpty()) {
        // Exactly as asked: the station's reader trims, unquotes and cuts values.
        const DatabaseTlsSettings read = DatabaseTlsSettings::Read(TIniFile::FromBytes(TlsSection(asked.Tls).toUtf8()));
        if (!(read.Tls == asked.Tls))
            problems << QStringLiteral(
                "Die Pfade der TLS-Dateien würden von der Station anders gelesen (Leerzeichen am Rand, "
                "Anführungszeichen oder zu lang).");
    }
    refusals << problems;
    return asked.Tls;
}

QString TlsSection(const DatabaseTls &tls)
{
    using namespace DatabaseTlsKeys;
    if (!tls.Required)
        return QString();
    QString text = QStringLiteral("\r\n[%1]\r\n").arg(Section) + line(Pflicht, QStringLiteral("J")) + line(CA, tls.CaFile);
    if (!tls.CertFile.isEmpty())
        text += line(Zertifikat, tls.CertFile);
    if (!tls.KeyFile.isEmpty())
        text += line(Schluessel, tls.KeyFile);
    return text;
}

void CheckTlsKeys(const QString &path, QStringList &problems, QStringList &notes)
{
    const DatabaseTlsSettings read = DatabaseTlsSettings::Read(TIniFile(path));
    problems << read.Problems;
    notes << read.Notes;
    if (read.Tls.Required) {
        checkContents(read.Tls, problems);
        notes << QStringLiteral(
                     "[DB_TLS]: Die Verbindung zur Datenbank wird verschlüsselt; das Zertifikat des Servers wird gegen "
                     "„%1“ und den Hostnamen geprüft.")
                     .arg(QDir::toNativeSeparators(read.Tls.CaFile));
    }
}
