#include "tools/einstellungen/EntranceOptions.h"

#include "platform/IniFile.h"

#include <QCommandLineParser>
#include <QTemporaryFile>

namespace {

const QString kAusweisleser = QStringLiteral("ausweisleser");
const QString kGueltigkeit = QStringLiteral("gueltigkeit-stunden");
const QString kTuerHost = QStringLiteral("tuer-host");
const QString kTuerPort = QStringLiteral("tuer-port");
const QString kTuerSpule = QStringLiteral("tuer-spule");
const QString kTuerImpuls = QStringLiteral("tuer-impuls-ms");
const QString kTuerEinheit = QStringLiteral("tuer-einheit");

QString line(const QString &key, const QString &value)
{
    return key + QLatin1Char('=') + value + QStringLiteral("\r\n");
}

bool hasLineBreak(const QString &value)
{
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
}

}  // namespace

void AddEntranceOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {kAusweisleser, QStringLiteral("J: ein Ausweisleser (Tastatur-Emulation) öffnet die Messung per Personalnummer"),
         QStringLiteral("J|N")},
        {kGueltigkeit, QStringLiteral("grün für N Stunden nach dem Bestehen statt für den Kalendertag (1 bis 168)"), QStringLiteral("n")},
        {kTuerHost, QStringLiteral("Relaismodul (Modbus TCP) der Tür: Adresse"), QStringLiteral("host")},
        {kTuerPort, QStringLiteral("Relaismodul der Tür: Port (Vorgabe 502)"), QStringLiteral("port")},
        {kTuerSpule, QStringLiteral("Relaismodul der Tür: Adresse der Spule (0 = erster Ausgang)"), QStringLiteral("n")},
        {kTuerImpuls, QStringLiteral("wie lange die Tür freigegeben wird, in ms (Vorgabe 1000)"), QStringLiteral("ms")},
        {kTuerEinheit, QStringLiteral("Relaismodul der Tür: Modbus-Geräteadresse (Vorgabe 1)"), QStringLiteral("n")},
    });
}

EntranceSettings EntranceFromOptions(const QCommandLineParser &parser, QStringList &refusals)
{
    // The keys as the options give them, read back as the station reads its file.
    QString tester;
    if (parser.isSet(kAusweisleser))
        tester += line(EntranceKeys::Ausweisleser, parser.value(kAusweisleser));
    if (parser.isSet(kGueltigkeit))
        tester += line(EntranceKeys::Gueltigkeit, parser.value(kGueltigkeit));
    QString door;
    const std::pair<QString, QString> doorKeys[] = {{kTuerHost, EntranceKeys::Host},
                                                    {kTuerPort, EntranceKeys::Port},
                                                    {kTuerSpule, EntranceKeys::Spule},
                                                    {kTuerImpuls, EntranceKeys::Impuls},
                                                    {kTuerEinheit, EntranceKeys::Einheit}};
    for (const auto &[option, key] : doorKeys) {
        if (parser.isSet(option))
            door += line(key, parser.value(option));
    }
    for (const QString &option : {kAusweisleser, kGueltigkeit, kTuerHost, kTuerPort, kTuerSpule, kTuerImpuls, kTuerEinheit}) {
        if (parser.isSet(option) && hasLineBreak(parser.value(option)))
            refusals << QStringLiteral("--%1 enthält einen Zeilenumbruch.").arg(option);
    }
    if (!refusals.isEmpty())
        return {};
    if (parser.isSet(kAusweisleser)) {
        const QString value = parser.value(kAusweisleser);
        if (value.compare(QLatin1String("J"), Qt::CaseInsensitive) != 0 && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            refusals << QStringLiteral("--ausweisleser muss J oder N sein.");
    }

    QTemporaryFile file;
    if (!file.open()) {
        refusals << QStringLiteral("Eine temporäre Datei für die Prüfung kann nicht angelegt werden: %1").arg(file.errorString());
        return {};
    }
    QString text = QStringLiteral("[%1]\r\n").arg(EntranceKeys::Personenerdung) + tester;
    if (!door.isEmpty())
        text += QStringLiteral("[%1]\r\n").arg(EntranceKeys::Tuer) + door;
    file.write(text.toUtf8());
    file.flush();
    const EntranceSettings read = EntranceSettings::Read(TIniFile(file.fileName()));
    refusals << read.Problems;
    return read;
}

QString EntranceTesterLines(const EntranceSettings &s)
{
    QString text;
    if (s.Ausweisleser)
        text += line(EntranceKeys::Ausweisleser, QStringLiteral("J"));
    if (s.GueltigkeitStunden > 0)
        text += line(EntranceKeys::Gueltigkeit, QString::number(s.GueltigkeitStunden));
    return text;
}

QString EntranceDoorSection(const EntranceSettings &s)
{
    if (!s.Tuer.Enabled())
        return QString();
    return QStringLiteral("\r\n[%1]\r\n").arg(EntranceKeys::Tuer) + line(EntranceKeys::Host, s.Tuer.Host)
           + line(EntranceKeys::Port, QString::number(s.Tuer.Port)) + line(EntranceKeys::Spule, QString::number(s.Tuer.Spule))
           + line(EntranceKeys::Impuls, QString::number(s.Tuer.ImpulsMs)) + line(EntranceKeys::Einheit, QString::number(s.Tuer.Einheit));
}

QStringList CheckEntranceKeys(const QString &path)
{
    return EntranceSettings::Read(TIniFile(path)).Problems;
}
