/*
 * Checks the TLS settings and turns them into the driver's option text. Problems reports what
 * would stop a connect, and ConnectOptions joins the file paths as the driver reads them. Both
 * methods do nothing while Required is false.
 */
#include "db/DatabaseTls.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Qt's driver splits its option text at ';' and '=': a path with either would be cut.
bool optionTextCarries(const QString &path)
{
    return !path.contains(QLatin1Char(';')) && !path.contains(QLatin1Char('='));
}

// Adds at most one sentence per file, from the first check that fails, in this order: exists, is a
// file, is readable, has a path the option text can carry.
void checkFile(const QString &what, const QString &path, QStringList &problems)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        problems << QStringLiteral("%1 „%2“ fehlt.").arg(what, shown);
    else if (!info.isFile())
        problems << QStringLiteral("%1 „%2“ ist keine Datei.").arg(what, shown);
    else if (!info.isReadable())
        problems << QStringLiteral("%1 „%2“ ist für dieses Programm nicht lesbar.").arg(what, shown);
    else if (!optionTextCarries(path))
        problems << QStringLiteral("%1 „%2“: der Pfad darf weder „;“ noch „=“ enthalten.").arg(what, shown);
}

}  // namespace

// Collects every problem instead of stopping at the first. With Required off, given paths are not
// checked at all.
QStringList DatabaseTls::Problems() const
{
    QStringList problems;
    if (!Required)
        return problems;
    // Only the CA file is mandatory, because the server's certificate cannot be verified without
    // it.
    if (CaFile.isEmpty())
        problems << QStringLiteral("Die CA-Datei ist nicht angegeben; ohne sie lässt sich das Zertifikat des Servers nicht prüfen.");
    else
        checkFile(QStringLiteral("Die CA-Datei"), CaFile, problems);
    // A lone certificate or a lone key is reported here, and the file that was given is still
    // checked below.
    if (CertFile.isEmpty() != KeyFile.isEmpty())
        problems << QStringLiteral("Zertifikat und Schlüssel dieses Rechners gehören zusammen; angegeben ist nur eines davon.");
    if (!CertFile.isEmpty())
        checkFile(QStringLiteral("Das Zertifikat dieses Rechners"), CertFile, problems);
    if (!KeyFile.isEmpty())
        checkFile(QStringLiteral("Der Schlüssel dieses Rechners"), KeyFile, problems);
    return problems;
}

QString DatabaseTls::ConnectOptions() const
{
    if (!Required)
        return QString();
    // Paths are appended as given. For example, ca.pem with cert c.pem and no key gives
    // "SSL_CA=ca.pem;SSL_CERT=c.pem".
    QString options = QStringLiteral("SSL_CA=") + CaFile;
    if (!CertFile.isEmpty())
        options += QStringLiteral(";SSL_CERT=") + CertFile;
    if (!KeyFile.isEmpty())
        options += QStringLiteral(";SSL_KEY=") + KeyFile;
    return options;
}
