// schwellwacht-journal: shows the verdicts that a station's database refused for good and
// puts them back into the station's journal once the cause is mended. The station then
// writes them at its next try, each exactly once.
//
//   schwellwacht-journal [--journal DATEI] liste
//   schwellwacht-journal [--journal DATEI] zurueck NR [NR ...]
//   schwellwacht-journal [--journal DATEI] zurueck alle
//
// Without --journal the journal of the station run by the same Windows or Linux user is
// used. Run it on the station's computer, as the station's user.

#include "measurement/logic/MeasurementJournal.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString describe(const TMeasurementJournal::SetAsideEntry &item)
{
    if (!item.Readable)
        return QStringLiteral("%1  (beschädigte Zeile, kann nicht zurückgelegt werden)  %2")
            .arg(item.Number)
            .arg(QString::fromUtf8(item.Line.left(120)));
    const StampedVerdict &s = item.Kept.Stamped;
    const QString verdict = s.Verdict.Measurement.bMesswert_OK
                                ? QStringLiteral("bestanden")
                                : QStringLiteral("nicht bestanden, Fehlercode %1").arg(s.Verdict.Measurement.sMessung_Fehlercode.trimmed());
    return QStringLiteral("%1  %2  Mitarbeiter %3 \"%4\"  %5\n     ausgesondert %6: %7")
        .arg(item.Number)
        .arg(s.Zeitstempel.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), s.Verdict.Mitarbeiter_ID, s.Verdict.Name, verdict,
             item.SetAsideAt, item.Reason);
}

int list(const TMeasurementJournal &journal, QTextStream &out, QTextStream &err)
{
    // Another account's journal (root's, say) is not the station's: "nothing waits" would
    // be said of a file nobody writes.
    if (!QFileInfo::exists(journal.Path()) && !QFileInfo::exists(journal.SetAsidePath())) {
        err << QStringLiteral(
                   "Unter %1 liegt kein Journal: Die Station hat dort noch nie gemessen, oder ihr Journal liegt anderswo. "
                   "Als Konto der Station aufrufen (runuser -u schwellwacht -- schwellwacht-journal liste) oder die Datei "
                   "mit --journal nennen.\n")
                   .arg(QDir::toNativeSeparators(journal.Path()));
        return 1;
    }
    const auto kept = journal.ReadSetAside();
    const TMeasurementJournal::Contents contents = journal.Read();
    out << QStringLiteral("Journal: %1\n").arg(QDir::toNativeSeparators(journal.Path()));
    out << QStringLiteral("Messungen, die auf die Datenbank warten: %1\n").arg(int(contents.Pending.size()));
    if (!contents.Unknown.isEmpty())
        out << QStringLiteral("davon mit unbekanntem Ausgang (die Station sucht ihre Kennung in der Datenbank): %1\n")
                   .arg(int(contents.Unknown.size()));
    if (kept.empty()) {
        out << QStringLiteral("Keine ausgesonderten Messungen.\n");
        return 0;
    }
    out << QStringLiteral("Ausgesonderte Messungen (%1):\n").arg(kept.size());
    for (const auto &item : kept)
        out << describe(item) << '\n';
    return 0;
}

int putBack(TMeasurementJournal &journal, const QStringList &which, QTextStream &out, QTextStream &err)
{
    const auto kept = journal.ReadSetAside();
    // The numbers of the list just read stand for their verdicts' identities: what the
    // station sets aside meanwhile changes nothing that was chosen.
    QStringList keys;
    if (which == QStringList{QStringLiteral("alle")}) {
        for (const auto &item : kept) {
            if (item.Readable)
                keys << item.Kept.Key;
        }
    } else {
        for (const QString &text : which) {
            bool ok = false;
            const int number = text.toInt(&ok);
            if (!ok || number < 1 || number > int(kept.size())) {
                err << QStringLiteral("\"%1\" ist keine Nummer aus der Liste (schwellwacht-journal liste).\n").arg(text);
                return 2;
            }
            if (!kept[size_t(number - 1)].Readable) {
                err << QStringLiteral("Nummer %1 ist eine beschädigte Zeile und kann nicht zurückgelegt werden.\n").arg(number);
                return 2;
            }
            keys << kept[size_t(number - 1)].Kept.Key;
        }
    }
    const int back = journal.PutBack(keys);
    out << QStringLiteral(
               "%1 Messung(en) ins Journal zurückgelegt. Die Station schreibt sie beim nächsten Versuch "
               "(spätestens beim nächsten Neuladen des Fotorasters).\n")
               .arg(back);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    CommandLine::UseGermanTexts(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Zeigt die Messungen, die die Datenbank der Station dauerhaft abgelehnt hat, und legt sie ins Journal zurück.\n\n"
                       "  liste               ausgesonderte Messungen anzeigen\n"
                       "  zurueck NR [NR ...] diese Messungen zurücklegen\n"
                       "  zurueck alle        alle lesbaren Messungen zurücklegen"));
    parser.addHelpOption();
    const QCommandLineOption journalOption(QStringLiteral("journal"),
                                           QStringLiteral("Journal der Station (Vorgabe: %1)").arg(TMeasurementJournal::DefaultPath()),
                                           QStringLiteral("DATEI"));
    parser.addOption(journalOption);
    parser.addPositionalArgument(QStringLiteral("befehl"), QStringLiteral("liste oder zurueck"));
    CommandLine::Parse(parser, app);

    const QStringList args = parser.positionalArguments();
    TMeasurementJournal journal(parser.isSet(journalOption) ? parser.value(journalOption) : TMeasurementJournal::DefaultPath());
    try {
        if (args.value(0) == QLatin1String("liste") && args.size() == 1)
            return list(journal, out, err);
        if (args.value(0) == QLatin1String("zurueck") && args.size() >= 2)
            return putBack(journal, args.mid(1), out, err);
    } catch (const Exception &e) {
        err << e.Message() << '\n';
        return 1;
    }
    err << QStringLiteral("Aufruf: schwellwacht-journal [--journal DATEI] liste | zurueck NR ... | zurueck alle\n");
    return 2;
}
