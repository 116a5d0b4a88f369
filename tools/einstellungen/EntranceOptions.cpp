#include "tools/einstellungen/EntranceOptions.h"

#include "platform/IniFile.h"

#include <QCommandLineParser>
#include <QTemporaryFile>

namespace {

const QString kAusweisleser = QStringLiteral("ausweisleser");
const QString kPin = QStringLiteral("pin");
const QString kGueltigkeitStunden = QStringLiteral("gueltigkeit-stunden");
const QString kGueltigkeit = QStringLiteral("gueltigkeit");
const QString kSchichtbeginn = QStringLiteral("schichtbeginn");
const QString kSchichtbeginnAbteilung = QStringLiteral("schichtbeginn-abteilung");
const QString kTuerHost = QStringLiteral("tuer-host");
const QString kTuerPort = QStringLiteral("tuer-port");
const QString kTuerSpule = QStringLiteral("tuer-spule");
const QString kTuerImpuls = QStringLiteral("tuer-impuls-ms");
const QString kTuerEinheit = QStringLiteral("tuer-einheit");
const QString kTuerBeiGueltigkeit = QStringLiteral("tuer-bei-gueltigkeit");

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
        {kPin, QStringLiteral("J: nach Ausweis oder Foto fragt die Station die PIN der Person ab (Gäste ausgenommen)"),
         QStringLiteral("J|N")},
        {kGueltigkeitStunden, QStringLiteral("grün für N Stunden nach dem Bestehen statt für den Kalendertag (1 bis 168)"),
         QStringLiteral("n")},
        {kGueltigkeit, QStringLiteral("Schicht: eine Prüfung gilt für die Schicht, in der sie bestanden wurde (mit --schichtbeginn)"),
         QStringLiteral("Schicht")},
        {kSchichtbeginn, QStringLiteral("die Schichtbeginne des Standorts, z. B. 06:00,14:00,22:00"), QStringLiteral("hh:mm,...")},
        {kSchichtbeginnAbteilung,
         QStringLiteral("eine Abteilung mit anderen Schichtbeginnen, z. B. \"Lager=07:00,19:00\" (mehrmals möglich)"),
         QStringLiteral("Abteilung=hh:mm,...")},
        {kTuerHost, QStringLiteral("Relaismodul (Modbus TCP) der Tür: Adresse"), QStringLiteral("host")},
        {kTuerPort, QStringLiteral("Relaismodul der Tür: Port (Vorgabe 502)"), QStringLiteral("port")},
        {kTuerSpule, QStringLiteral("Relaismodul der Tür: Adresse der Spule (0 = erster Ausgang)"), QStringLiteral("n")},
        {kTuerImpuls, QStringLiteral("wie lange die Tür freigegeben wird, in ms (Vorgabe 1000)"), QStringLiteral("ms")},
        {kTuerEinheit, QStringLiteral("Relaismodul der Tür: Modbus-Geräteadresse (Vorgabe 1)"), QStringLiteral("n")},
        {kTuerBeiGueltigkeit,
         QStringLiteral("J: ein Ausweis öffnet die Tür sofort, solange die Prüfung der Person gilt (ohne Messung; "
                        "braucht --ausweisleser J und die Tür; Vorgabe N: jedes Mal messen)"),
         QStringLiteral("J|N")},
    });
}

EntranceSettings EntranceFromOptions(const QCommandLineParser &parser, QStringList &refusals)
{
    // The keys as the options give them, read back as the station reads its file.
    QString tester;
    if (parser.isSet(kAusweisleser))
        tester += line(EntranceKeys::Ausweisleser, parser.value(kAusweisleser));
    if (parser.isSet(kPin))
        tester += line(EntranceKeys::PIN, parser.value(kPin));
    if (parser.isSet(kGueltigkeitStunden))
        tester += line(ValidityKeys::Stunden, parser.value(kGueltigkeitStunden));
    if (parser.isSet(kGueltigkeit))
        tester += line(ValidityKeys::Gueltigkeit, parser.value(kGueltigkeit));
    if (parser.isSet(kSchichtbeginn))
        tester += line(ValidityKeys::Schichtbeginn, parser.value(kSchichtbeginn));
    QString departments;
    for (const QString &entry : parser.values(kSchichtbeginnAbteilung)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        const QString name = entry.left(equals);
        if (equals <= 0 || name.trimmed() != name || name.startsWith(QLatin1Char('[')) || name.startsWith(QLatin1Char(';'))) {
            refusals << QStringLiteral(
                            "--%1 „%2“: erwartet wird Abteilung=hh:mm,... (der Name ohne Leerzeichen am Rand, ohne "
                            "„=“, nicht mit „[“ oder „;“ am Anfang).")
                            .arg(kSchichtbeginnAbteilung, entry);
            continue;
        }
        departments += line(name, entry.mid(equals + 1));
    }
    QString door;
    const std::pair<QString, QString> doorKeys[] = {
        {kTuerHost, EntranceKeys::Host},     {kTuerPort, EntranceKeys::Port},       {kTuerSpule, EntranceKeys::Spule},
        {kTuerImpuls, EntranceKeys::Impuls}, {kTuerEinheit, EntranceKeys::Einheit}, {kTuerBeiGueltigkeit, EntranceKeys::BeiGueltigkeit}};
    for (const auto &[option, key] : doorKeys) {
        if (parser.isSet(option))
            door += line(key, parser.value(option));
    }
    for (const QString &option : {kAusweisleser, kPin, kGueltigkeitStunden, kGueltigkeit, kSchichtbeginn, kSchichtbeginnAbteilung,
                                  kTuerHost, kTuerPort, kTuerSpule, kTuerImpuls, kTuerEinheit, kTuerBeiGueltigkeit}) {
        for (const QString &value : parser.values(option)) {
            if (hasLineBreak(value))
                refusals << QStringLiteral("--%1 enthält einen Zeilenumbruch.").arg(option);
        }
    }
    if (!refusals.isEmpty())
        return {};
    if (parser.isSet(kAusweisleser)) {
        const QString value = parser.value(kAusweisleser);
        if (value.compare(QLatin1String("J"), Qt::CaseInsensitive) != 0 && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            refusals << QStringLiteral("--ausweisleser muss J oder N sein.");
    }
    if (parser.isSet(kPin)) {
        const QString value = parser.value(kPin);
        if (value.compare(QLatin1String("J"), Qt::CaseInsensitive) != 0 && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            refusals << QStringLiteral("--pin muss J oder N sein.");
    }
    if (parser.isSet(kTuerBeiGueltigkeit)) {
        const QString value = parser.value(kTuerBeiGueltigkeit);
        if (value.compare(QLatin1String("J"), Qt::CaseInsensitive) != 0 && value.compare(QLatin1String("N"), Qt::CaseInsensitive) != 0)
            refusals << QStringLiteral("--tuer-bei-gueltigkeit muss J oder N sein.");
    }

    QTemporaryFile file;
    if (!file.open()) {
        refusals << QStringLiteral("Eine temporäre Datei für die Prüfung kann nicht angelegt werden: %1").arg(file.errorString());
        return {};
    }
    QString text = QStringLiteral("[%1]\r\n").arg(EntranceKeys::Personenerdung) + tester;
    if (!door.isEmpty())
        text += QStringLiteral("[%1]\r\n").arg(EntranceKeys::Tuer) + door;
    if (!departments.isEmpty())
        text += QStringLiteral("[%1]\r\n").arg(ValidityKeys::Abteilungen) + departments;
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
    if (s.PIN)
        text += line(EntranceKeys::PIN, QStringLiteral("J"));
    if (s.Gueltigkeit.Stunden > 0)
        text += line(ValidityKeys::Stunden, QString::number(s.Gueltigkeit.Stunden));
    if (s.Gueltigkeit.Shifts()) {
        text += line(ValidityKeys::Gueltigkeit, ValidityKeys::Schicht);
        text += line(ValidityKeys::Schichtbeginn, ValiditySettings::StartsText(s.Gueltigkeit.Schichtbeginn));
    }
    return text;
}

QString EntranceShiftSection(const EntranceSettings &s)
{
    if (s.Gueltigkeit.Abteilungen.isEmpty())
        return QString();
    QString text = QStringLiteral("\r\n[%1]\r\n").arg(ValidityKeys::Abteilungen);
    for (const DepartmentShifts &department : s.Gueltigkeit.Abteilungen)
        text += line(department.Abteilung, ValiditySettings::StartsText(department.Schichtbeginn));
    return text;
}

QString EntranceDoorSection(const EntranceSettings &s)
{
    if (!s.Tuer.Enabled())
        return QString();
    return QStringLiteral("\r\n[%1]\r\n").arg(EntranceKeys::Tuer) + line(EntranceKeys::Host, s.Tuer.Host)
           + line(EntranceKeys::Port, QString::number(s.Tuer.Port)) + line(EntranceKeys::Spule, QString::number(s.Tuer.Spule))
           + line(EntranceKeys::Impuls, QString::number(s.Tuer.ImpulsMs)) + line(EntranceKeys::Einheit, QString::number(s.Tuer.Einheit))
           + (s.TuerBeiGueltigkeit ? line(EntranceKeys::BeiGueltigkeit, QStringLiteral("J")) : QString());
}

QStringList CheckEntranceKeys(const QString &path)
{
    return EntranceSettings::Read(TIniFile(path)).Problems;
}
