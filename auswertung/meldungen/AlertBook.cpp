/*
 * Turns each look at the stations and the testers' checks into alert mails, and remembers what is
 * open so that each incident gets exactly one opening mail and one clearing mail. Look asks
 * StationStatus for each station's problems, opens keys not yet in m_open, and clears open keys
 * that no longer appear. It then replays the new "Warten" history lines to catch waits that began
 * and ended between two looks. LookAtTesterChecks keeps m_overdue in the same way, per tester.
 * Memory writes the four containers to JSON. Recall reads them back and takes them over only when
 * every entry is valid.
 */
#include "auswertung/meldungen/AlertBook.h"

#include "platform/Convert.h"

#include <QJsonArray>
#include <QSet>

#include <stdexcept>

namespace {

// The kinds that alert; the database as the station sees it, the door and the server
// certificate's coming end only show.
bool alerting(StationProblemKind kind)
{
    // Even a problem with alerts set is skipped in Look when it is one of these three kinds, so
    // such keys never enter m_open from Look.
    return kind != StationProblemKind::Datenbank && kind != StationProblemKind::Tuer && kind != StationProblemKind::Zertifikat;
}

QString seenText(const QDateTime &at)
{
    // A station never seen has an invalid time; it shows as a dash instead of an empty date.
    return at.isValid() ? DateTimeToStr(at) : QStringLiteral("–");
}

// The memory's own names: the file may be read by an administrator.
const QString kOpen = QStringLiteral("Offen");
// These four keys tie Memory to Recall, and Recall requires all of them, so renaming one makes
// every existing state file fail to recall and start empty.
const QString kOverdue = QStringLiteral("PruefungUeberfaellig");
const QString kWaitingSince = QStringLiteral("WartenSeit");
const QString kWaitSeenOpen = QStringLiteral("WartenGemeldet");

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// A field of the memory that must be a non-empty text.
QString required(const QJsonObject &o, const char *key)
{
    const QString value = text(o, key);
    if (value.isEmpty())
        throw std::invalid_argument(QStringLiteral("„%1“ fehlt").arg(QLatin1String(key)).toStdString());
    return value;
}

}  // namespace

// Records the key before the mail goes out, so the next Look finds it open and sends no second
// mail. The text stored here is the one the clearing mail repeats later. Appends to the caller's
// list so that one pass collects all its mails in order.
void AlertBook::open(QList<AlertMail> &mails, const StationInfo &s, const StationProblem &p)
{
    const QString kind = StationStatus::KindKey(p.kind);
    m_open.insert({s.station, kind}, Open{p.text});
    AlertMail mail;
    mail.station = s.station;
    mail.kind = kind;
    mail.subject = QStringLiteral("Schwellwacht: %1 – %2").arg(s.station, p.text);
    mail.body = QStringLiteral(
                    "Station: %1\nMeldung: %2\nZuletzt gemeldet: %3\n\nDiese Meldung kommt einmal; ist es behoben, folgt "
                    "„wieder in Ordnung“.\nAlle Stationen: Seite „Stationen“ der Auswertung.\n")
                    .arg(s.station, p.text, seenText(s.lastSeen));
    mails << mail;
}

// Removes the key whether or not it was open. The text is the stored one when called from Look, or
// the wait's own text in the replay.
void AlertBook::clear(QList<AlertMail> &mails, const QString &station, const QString &kind, const QString &text)
{
    m_open.remove({station, kind});
    AlertMail mail;
    mail.station = station;
    mail.kind = kind;
    mail.cleared = true;
    mail.subject = QStringLiteral("Schwellwacht: %1 – wieder in Ordnung").arg(station);
    mail.body = QStringLiteral("Station: %1\nWieder in Ordnung: %2\n").arg(station, text);
    mails << mail;
}

// Mails come in this order: openings in station order, then clearings in m_open's key order
// (station, then kind), then replayed waits in the order of their lines.
QList<AlertMail> AlertBook::Look(const QList<StationInfo> &stations, const QList<StationEvent> &newLines, const StationThresholds &t)
{
    QList<AlertMail> mails;
    // Every key that still alerts on this look; any open key missing from it is cleared below.
    QSet<QPair<QString, QString>> current;
    QSet<QString> silent;
    for (const StationInfo &s : stations) {
        const QList<StationProblem> problems = StationStatus::Problems(s, t);
        // Silence is decided before the loop below because it decides which of the station's other
        // problems are skipped.
        bool isSilent = false;
        for (const StationProblem &p : problems)
            isSilent = isSilent || p.kind == StationProblemKind::Still;
        if (isSilent)
            silent << s.station;
        for (const StationProblem &p : problems) {
            if (!p.alerts || !alerting(p.kind))
                continue;
            // The kind text is the same one used as the mail's kind and as "Art" in Memory, so
            // keys recalled after a restart match.
            const QPair<QString, QString> key{s.station, StationStatus::KindKey(p.kind)};
            // A silent station's last word neither opens nor clears anything but the silence.
            if (isSilent && p.kind != StationProblemKind::Still)
                continue;
            current << key;
            // A key already open is left as it is: no mail, and its stored text is not refreshed.
            if (!m_open.contains(key)) {
                open(mails, s, p);
                // Marks that this wait has already alerted from the row, so the replay below stays
                // quiet when the line ending the wait arrives.
                if (p.kind == StationProblemKind::Warten)
                    m_waitSeenOpen.insert(s.station);
            }
        }
    }
    // The keys are copied first because clear removes entries from m_open during the loop.
    const QList<QPair<QString, QString>> opened = m_open.keys();
    for (const auto &key : opened) {
        if (current.contains(key))
            continue;
        // While a station is silent, only its key with the kind text "Still" may clear. For
        // example, if ("A", "Warten") is open and A falls silent, that key stays open and nothing
        // is mailed for it.
        if (silent.contains(key.first) && key.second != QLatin1String("Still"))
            continue;
        clear(mails, key.first, key.second, m_open.value(key).text);
    }

    // Waits that began and ended between two looks.
    for (const StationEvent &line : newLines) {
        // Only "Warten" lines count: ok false begins a wait, ok true ends it.
        if (line.merkmal != QLatin1String("Warten"))
            continue;
        if (!line.ok) {
            // A later beginning for the same station replaces the earlier one.
            m_waitingSince.insert(line.station, line);
            // The row and the line that begins a wait are written together and the lines
            // are read after the rows: an alert of an earlier wait is no longer open here.
            if (!m_open.contains({line.station, QStringLiteral("Warten")}))
                m_waitSeenOpen.remove(line.station);
            continue;
        }
        // take removes the beginning, so a second ending line without a new beginning finds an
        // invalid default time and is skipped.
        const StationEvent began = m_waitingSince.take(line.station);
        // A wait whose alert went out while it was open has had its mails.
        const bool seenOpen = m_waitSeenOpen.remove(line.station);
        // Skipped when the beginning is unknown, when the wait has already alerted from the row,
        // or when it is still open there.
        if (!began.at.isValid() || seenOpen || m_open.contains({line.station, QStringLiteral("Warten")}))
            continue;
        // For example, a wait from 10:00:00 to 10:12:30 lasts 750 seconds; with waitingMinutes 10
        // the threshold is 600, so it is mailed.
        const int seconds = int(began.at.secsTo(line.at));
        if (seconds < t.waitingMinutes * 60)
            continue;
        // A minimal StationInfo, only for open's mail; "last seen" shows the time the wait ended.
        StationInfo s;
        s.station = line.station;
        s.lastSeen = line.at;
        const QString text = QStringLiteral("Messungen warteten %1 auf die Datenbank (%2 bis %3; %4)")
                                 .arg(StationStatus::Since(seconds), DateTimeToStr(began.at), DateTimeToStr(line.at), began.text);
        // Opening and clearing at once sends both mails together and leaves m_open as it was,
        // since the key is removed again straight away.
        open(mails, s, StationProblem{StationProblemKind::Warten, true, text});
        clear(mails, line.station, QStringLiteral("Warten"), text);
    }
    return mails;
}

// Works apart from Look and its keys. A tester missing from the list keeps its entry in m_overdue
// and gets no mail.
QList<AlertMail> AlertBook::LookAtTesterChecks(const QList<TesterCheckInfo> &testers)
{
    const QString kind = QStringLiteral("Pruefung");
    QList<AlertMail> mails;
    for (const TesterCheckInfo &t : testers) {
        AlertMail mail;
        mail.station = t.pruefgeraet;
        mail.kind = kind;
        // A tester that stays overdue and has already been mailed gets nothing more.
        if (t.Overdue() && !m_overdue.contains(t.pruefgeraet)) {
            const QString please = QStringLiteral(
                "Bitte das Prüfgerät an der Station mit „Prüfgerät prüfen“ gegen die Referenzwiderstände prüfen. Diese Meldung "
                "kommt einmal; nach einer bestandenen Prüfung folgt „wieder in Ordnung“.\n");
            // Both branches store the text that the clearing mail repeats later.
            if (t.NeverChecked()) {
                const QString text = QStringLiteral("Prüfgerät noch nie geprüft");
                m_overdue.insert(t.pruefgeraet, text);
                mail.subject = QStringLiteral("Schwellwacht: Prüfgerät %1 – noch nie geprüft").arg(t.pruefgeraet);
                mail.body = QStringLiteral(
                                "Prüfgerät: %1 (Station %2)\nMeldung: %3. Die Station meldet ihr Testgerät, eine Prüfung gegen die "
                                "Referenzwiderstände ist nicht verzeichnet; sie ist vor dem Einsatz fällig.\n\n%4")
                                .arg(t.pruefgeraet, t.station, text, please);
            } else {
                const QString text = QStringLiteral("Prüfung des Prüfgeräts %1").arg(t.StatusText());
                m_overdue.insert(t.pruefgeraet, text);
                mail.subject = QStringLiteral("Schwellwacht: Prüfgerät %1 – Prüfung überfällig").arg(t.pruefgeraet);
                mail.body = QStringLiteral("Prüfgerät: %1 (Station %2)\nMeldung: %3\nLetzte Prüfung: %4 (%5, Personalnummer %6)\n\n%7")
                                .arg(t.pruefgeraet, t.station, text, seenText(t.lastAt),
                                     t.lastPassed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"), t.lastPruefer, please);
            }
            mails << mail;
        } else if (!t.Overdue() && m_overdue.contains(t.pruefgeraet)) {
            mail.cleared = true;
            mail.subject = QStringLiteral("Schwellwacht: Prüfgerät %1 – wieder in Ordnung").arg(t.pruefgeraet);
            mail.body = QStringLiteral("Prüfgerät: %1\nWieder in Ordnung: %2\nGeprüft am %3; nächste Prüfung %4.\n")
                            .arg(t.pruefgeraet, m_overdue.take(t.pruefgeraet), seenText(t.lastPassedAt), t.StatusText());
            mails << mail;
        }
    }
    return mails;
}

QJsonObject AlertBook::Memory() const
{
    // m_open becomes a list of objects because its key is a pair of station and kind.
    QJsonArray open;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        open.append(QJsonObject{{QStringLiteral("Station"), it.key().first},
                                {QStringLiteral("Art"), it.key().second},
                                {QStringLiteral("Text"), it.value().text}});
    QJsonArray overdue;
    for (auto it = m_overdue.cbegin(); it != m_overdue.cend(); ++it)
        overdue.append(QJsonObject{{QStringLiteral("Pruefgeraet"), it.key()}, {QStringLiteral("Text"), it.value()}});
    QJsonArray waitingSince;
    for (const StationEvent &line : m_waitingSince)
        waitingSince.append(QJsonObject{{QStringLiteral("Station"), line.station},
                                        {QStringLiteral("Zeile"), QString::number(line.id)},
                                        {QStringLiteral("Zeitpunkt"), line.at.toString(Qt::ISODateWithMs)},
                                        {QStringLiteral("Text"), line.text}});
    QJsonArray seenOpen;
    for (const QString &station : m_waitSeenOpen)
        seenOpen.append(station);
    return QJsonObject{{kOpen, open}, {kOverdue, overdue}, {kWaitingSince, waitingSince}, {kWaitSeenOpen, seenOpen}};
}

// The book is emptied first, so that it is left empty when recalling fails. Entries are built into
// a local book and assigned only at the end, so a partly read memory is never taken over.
QString AlertBook::Recall(const QJsonObject &memory)
{
    *this = AlertBook();
    AlertBook book;
    try {
        for (const QString &key : {kOpen, kOverdue, kWaitingSince, kWaitSeenOpen}) {
            // All four arrays must be present, even when they are empty.
            if (!memory.value(key).isArray())
                throw std::invalid_argument(QStringLiteral("„%1“ fehlt").arg(key).toStdString());
        }
        for (const QJsonValue &v : memory.value(kOpen).toArray()) {
            const QJsonObject o = v.toObject();
            // Station and kind must be non-empty; the text may be empty.
            book.m_open.insert({required(o, "Station"), required(o, "Art")}, Open{text(o, "Text")});
        }
        for (const QJsonValue &v : memory.value(kOverdue).toArray()) {
            const QJsonObject o = v.toObject();
            book.m_overdue.insert(required(o, "Pruefgeraet"), text(o, "Text"));
        }
        for (const QJsonValue &v : memory.value(kWaitingSince).toArray()) {
            const QJsonObject o = v.toObject();
            StationEvent line;
            line.station = required(o, "Station");
            // A missing or non-numeric "Zeile" gives 0.
            line.id = text(o, "Zeile").toLongLong();
            line.at = QDateTime::fromString(required(o, "Zeitpunkt"), Qt::ISODateWithMs);
            // Memory stores only waits that have begun, so the fields it leaves out are restored
            // to what a beginning line carries.
            line.merkmal = QStringLiteral("Warten");
            line.ok = false;
            line.text = text(o, "Text");
            if (!line.at.isValid())
                throw std::invalid_argument("ungültiger Zeitpunkt");
            book.m_waitingSince.insert(line.station, line);
        }
        for (const QJsonValue &v : memory.value(kWaitSeenOpen).toArray()) {
            // A value that is not a string also reads as empty and is rejected.
            if (v.toString().isEmpty())
                throw std::invalid_argument("leerer Stationsname");
            book.m_waitSeenOpen.insert(v.toString());
        }
    } catch (const std::invalid_argument &e) {
        // *this is still the empty book from the reset above.
        return QStringLiteral("offene Meldungen unbrauchbar (%1)").arg(QString::fromStdString(e.what()));
    }
    *this = book;
    return QString();
}
