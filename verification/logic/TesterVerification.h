#pragma once
// One check of the tester against its reference resistors ("Prüfgerät prüfen"): the
// station asks for the reference at one channel after the other (left shoe, right shoe,
// wrist strap), takes the tester's reading of that channel, and holds it against the
// reference and its tolerance. The tester reports every channel at each press and ends
// the press with its verdict line ("ERG ..."): of one press only the line of the channel
// asked for counts; the other channels (OVR, as nothing is connected there) and the
// verdict are passed over, and the next channel is taken from the next press.
//
// A reading passes when it lies within the tolerance around the reference; an overload
// (OVR) or a reading that is no resistance fails. The check passes when every channel does.

#include "config/VerificationSettings.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

struct VerificationReading {
    QString Kanal;   // "Schuh links", "Schuh rechts", "Armband"
    QString Prefix;  // the tester's prefix of the channel: "RSL", "RSR", "RHG"
    double SollOhm = 0;
    double ToleranzProzent = 0;
    QString Messwert;  // the value as the tester sent it (trimmed): "7.5E5", "OVR"
    std::optional<double> MesswertOhm;
    bool Bestanden = false;

    bool Taken() const { return !Messwert.isEmpty(); }
    // Whether the reading lies within the tolerance; fills MesswertOhm and Bestanden.
    void Judge(const QString &value);
};

// A finished check, as it is kept and stored.
struct VerificationRun {
    QString Kennung;      // its identity (UUID), given when it was finished
    QString Station;      // the station's name
    QString Pruefgeraet;  // the tester's name: the tester reports none, so the station's
    QString Pruefer;      // the personnel number of who ran it
    QDateTime Zeitpunkt;  // the station's time when it was finished
    int IntervallTage = 0;
    QVector<VerificationReading> Kanaele;
    bool Bestanden() const;
};

class TTesterVerification {
public:
    explicit TTesterVerification(const VerificationSettings &settings);

    // The channels in the order they are asked for.
    const QVector<VerificationReading> &Channels() const { return m_channels; }
    // The channel asked for now; nothing once every channel has its reading.
    std::optional<int> Current() const;
    bool Finished() const { return !Current(); }

    // A whole line of the tester. True when it was the reading of the channel asked for.
    bool HandleLine(const QString &line);
    // The last reading taken is taken again (the reference sat badly).
    void RepeatPrevious();

    // What the person is to do now (German).
    QString Instruction() const;
    // The finished check, with a new identity and this moment.
    VerificationRun Result(const QString &station, const QString &pruefer, const QDateTime &zeitpunkt) const;

private:
    QVector<VerificationReading> m_channels;
    int m_intervallTage;
    bool m_pressTaken = false;  // this press gave its reading: the rest of it is passed over
};
