/*
 * Keeps the order and the judging of the tester check: three fixed channels, each with a line
 * prefix, a reference and a tolerance, are measured one after another. HandleLine gives the
 * tester's lines to the first channel still without a reading, taking at most one reading per
 * press until an "ERG" verdict line, and Result copies the channels into a run with a fresh id.
 */
#include "verification/logic/TesterVerification.h"

#include "config/Resistance.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

// With a reference of 1,000,000 Ω and 10 % the band is 100,000 Ω, so 1,080,000 passes and
// 1,150,000 fails.
void VerificationReading::Judge(const QString &value)
{
    Messwert = value.trimmed();
    MesswertOhm = Resistance::ParseOhms(Messwert);
    // "OVR" and anything that is no resistance fail; a reading passes within the tolerance.
    Bestanden = MesswertOhm && std::fabs(*MesswertOhm - SollOhm) <= SollOhm * ToleranzProzent / 100.0;
}

bool VerificationRun::Bestanden() const
{
    // A run with no channels fails rather than passing.
    return !Kanaele.isEmpty() && std::all_of(Kanaele.cbegin(), Kanaele.cend(), [](const VerificationReading &r) { return r.Bestanden; });
}

TTesterVerification::TTesterVerification(const VerificationSettings &settings) : m_intervallTage(settings.IntervallTage)
{
    const auto channel = [](const char *kanal, const char *prefix, double soll, double toleranz) {
        VerificationReading r;
        r.Kanal = QString::fromUtf8(kanal);
        r.Prefix = QString::fromLatin1(prefix);
        r.SollOhm = soll;
        r.ToleranzProzent = toleranz;
        return r;
    };
    // Channels are asked in this order, and both shoes share one reference and tolerance.
    m_channels = {channel("Schuh links", "RSL", settings.SollSchuheOhm, settings.ToleranzSchuhe),
                  channel("Schuh rechts", "RSR", settings.SollSchuheOhm, settings.ToleranzSchuhe),
                  channel("Armband", "RHG", settings.SollArmbandOhm, settings.ToleranzArmband)};
}

std::optional<int> TTesterVerification::Current() const
{
    for (int i = 0; i < m_channels.size(); ++i) {
        if (!m_channels.at(i).Taken())
            return i;
    }
    return std::nullopt;
}

bool TTesterVerification::HandleLine(const QString &line)
{
    // The verdict ends a press (also one released too early).
    if (line.startsWith(QLatin1String("ERG"))) {
        m_pressTaken = false;
        return false;
    }
    const std::optional<int> current = Current();
    // Once a reading is taken, further lines of the same press are ignored until the verdict
    // clears m_pressTaken.
    if (!current || m_pressTaken)
        return false;
    VerificationReading &channel = m_channels[*current];
    // The prefix and the blank after it, as the measurement reads the tester's lines.
    if (!line.startsWith(channel.Prefix + QLatin1Char(' ')) || line.mid(channel.Prefix.size()).trimmed().isEmpty())
        return false;
    // For "RSL OVR" with the left shoe asked, Messwert becomes "OVR" and the channel fails; an
    // "RSR" line at that point is ignored.
    channel.Judge(line.mid(channel.Prefix.size()));
    m_pressTaken = true;
    return true;
}

void TTesterVerification::RepeatPrevious()
{
    // Asked 1 clears channel 0; none asked clears channel 2; asked 0 gives -1 and changes nothing.
    const int last = Current().value_or(int(m_channels.size())) - 1;
    if (last < 0)
        return;
    m_pressTaken = false;
    VerificationReading &channel = m_channels[last];
    channel.Messwert.clear();
    channel.MesswertOhm.reset();
    channel.Bestanden = false;
}

QString TTesterVerification::Instruction() const
{
    const std::optional<int> current = Current();
    if (!current)
        return QStringLiteral("Alle Kanäle sind gemessen.");
    const VerificationReading &channel = m_channels.at(*current);
    return QStringLiteral("Bitte den Referenzwiderstand %1 an „%2“ anschließen und die Taste am Testgerät drücken.")
        .arg(Resistance::Text(channel.SollOhm), channel.Kanal);
}

VerificationRun TTesterVerification::Result(const QString &station, const QString &pruefer, const QDateTime &zeitpunkt) const
{
    VerificationRun run;
    // Each call makes a new Kennung, and the station is recorded as both Station and Pruefgeraet.
    run.Kennung = QUuid::createUuid().toString(QUuid::WithoutBraces);
    run.Station = station;
    run.Pruefgeraet = station;
    run.Pruefer = pruefer;
    run.Zeitpunkt = zeitpunkt;
    run.IntervallTage = m_intervallTage;
    run.Kanaele = m_channels;
    return run;
}
