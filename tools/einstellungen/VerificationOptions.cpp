#include "tools/einstellungen/VerificationOptions.h"

#include "platform/IniFile.h"

#include <QCommandLineParser>
#include <QList>

#include <utility>

namespace {

const QString kPruefer = QStringLiteral("pruefer");
const QString kSollSchuhe = QStringLiteral("sollwert-schuhe");
const QString kToleranzSchuhe = QStringLiteral("toleranz-schuhe");
const QString kSollArmband = QStringLiteral("sollwert-armband");
const QString kToleranzArmband = QStringLiteral("toleranz-armband");
const QString kIntervall = QStringLiteral("intervall-tage");

// Each option with the key it writes.
QList<std::pair<QString, QString>> optionKeys()
{
    return {{kPruefer, VerificationKeys::Pruefer},
            {kSollSchuhe, VerificationKeys::SollSchuhe},
            {kToleranzSchuhe, VerificationKeys::ToleranzSchuhe},
            {kSollArmband, VerificationKeys::SollArmband},
            {kToleranzArmband, VerificationKeys::ToleranzArmband},
            {kIntervall, VerificationKeys::Intervall}};
}

QString line(const QString &key, const QString &value)
{
    return key + QLatin1Char('=') + value + QStringLiteral("\r\n");
}

}  // namespace

void AddVerificationOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {kPruefer, QStringLiteral("Personalnummern, die „Prüfgerät prüfen“ starten dürfen (durch Komma getrennt)"),
         QStringLiteral("nummern")},
        {kSollSchuhe, QStringLiteral("Referenzwiderstand je Schuh (Vorgabe 750k)"), QStringLiteral("ohm")},
        {kToleranzSchuhe, QStringLiteral("erlaubte Abweichung bei den Schuhen in Prozent (Vorgabe 10)"), QStringLiteral("prozent")},
        {kSollArmband, QStringLiteral("Referenzwiderstand des Armbands (Vorgabe 35M)"), QStringLiteral("ohm")},
        {kToleranzArmband, QStringLiteral("erlaubte Abweichung beim Armband in Prozent (Vorgabe 10)"), QStringLiteral("prozent")},
        {kIntervall, QStringLiteral("die Prüfung ist nach so vielen Tagen wieder fällig (Vorgabe 30)"), QStringLiteral("tage")},
    });
}

VerificationSettings VerificationFromOptions(const QCommandLineParser &parser, QStringList &refusals)
{
    QString text;
    for (const auto &[option, key] : optionKeys()) {
        if (!parser.isSet(option))
            continue;
        const QString value = parser.value(option);
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
            refusals << QStringLiteral("--%1 enthält einen Zeilenumbruch.").arg(option);
            return {};
        }
        text += line(key, value);
    }
    if (text.isEmpty())
        return {};
    if (!parser.isSet(kPruefer) || parser.value(kPruefer).trimmed().isEmpty()) {
        refusals << QStringLiteral("--pruefer fehlt: ohne Personalnummern kann niemand das Prüfgerät prüfen.");
        return {};
    }
    const VerificationSettings read =
        VerificationSettings::Read(TIniFile::FromBytes((QStringLiteral("[%1]\r\n").arg(VerificationKeys::Pruefgeraet) + text).toUtf8()));
    refusals << read.Problems;
    // Each number exactly as asked: the station's reader trims, unquotes and cuts values.
    QStringList asked;
    for (const QString &number : parser.value(kPruefer).split(QLatin1Char(','), Qt::SkipEmptyParts))
        asked << number.trimmed();
    if (read.Problems.isEmpty() && read.Pruefer != asked)
        refusals << QStringLiteral("--pruefer würde von der Station anders gelesen (Anführungszeichen, Kommentarzeichen oder zu lang).");
    return read;
}

QString VerificationSection(const VerificationSettings &s)
{
    using namespace VerificationKeys;
    if (!s.Enabled())
        return QString();
    const auto number = [](double value) { return QString::number(value, 'g', 12); };
    return QStringLiteral("\r\n[%1]\r\n").arg(Pruefgeraet) + line(Pruefer, s.Pruefer.join(QLatin1Char(',')))
           + line(SollSchuhe, number(s.SollSchuheOhm)) + line(ToleranzSchuhe, number(s.ToleranzSchuhe))
           + line(SollArmband, number(s.SollArmbandOhm)) + line(ToleranzArmband, number(s.ToleranzArmband))
           + line(Intervall, QString::number(s.IntervallTage));
}

QStringList CheckVerificationKeys(const QString &path)
{
    return VerificationSettings::Read(TIniFile(path)).Problems;
}
