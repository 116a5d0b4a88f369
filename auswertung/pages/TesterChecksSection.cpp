/*
 * Builds the section's HTML as one string: a table with one row per reported tester, then a
 * warning row for each station name with no tester entry, then, when history is not empty, a table
 * of past checks in the order the list arrives. Every text taken from the data goes through
 * HtmlEscape. Only the fixed class words and the already escaped moments go in unescaped. With
 * neither testers nor unmatched stations, only a short note is returned and the history is not
 * shown.
 */
#include "auswertung/pages/TesterChecksSection.h"

#include "auswertung/pages/Html.h"
#include "platform/Convert.h"

#include <QSet>

namespace TesterChecksSection {
namespace {

// An invalid moment, such as that of a tester never checked, shows as a dash, so the cell is never
// empty.
QString moment(const QDateTime &at)
{
    return at.isValid() ? HtmlEscape(DateTimeToStr(at)) : QStringLiteral("–");
}

QString testerLine(const TesterCheckInfo &t)
{
    // The order of the tests matters: an overdue tester is "stoerung" even if its last check
    // passed. Otherwise a passed last check gives "gut" and a failed one gives "warnung". The
    // level serves as the class of both the row and the state span.
    const QString level = t.Overdue() ? QStringLiteral("stoerung") : t.lastPassed ? QStringLiteral("gut") : QStringLiteral("warnung");
    const QString last = t.NeverChecked()
                             ? QStringLiteral("–")
                             : QStringLiteral("%1 – %2").arg(
                                 moment(t.lastAt), t.lastPassed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"));
    // %2 appears twice (in the data attribute and in the name cell), so arg fills both with the
    // same escaped name. The checker cell shows a dash for a tester never checked. The due cell
    // shows "sofort" when DueAt gives no valid moment.
    return QStringLiteral(
               "<tr class=\"pruefgeraet %1\" data-pruefgeraet=\"%2\"><td class=\"name\">%2</td><td class=\"zustand\">"
               "<span class=\"%1\">%3</span></td><td data-titel=\"Letzte Prüfung\">%4</td><td data-titel=\"Geprüft von\">%5</td>"
               "<td data-titel=\"Nächste Prüfung\">%6</td></tr>")
        .arg(level, HtmlEscape(t.pruefgeraet), HtmlEscape(t.StatusText()), last,
             t.NeverChecked() ? QStringLiteral("–") : HtmlEscape(t.lastPruefer),
             t.DueAt().isValid() ? HtmlEscape(DateToStr(t.DueAt().date())) : QStringLiteral("sofort"));
}

}  // namespace

QString Html(const QList<TesterCheckInfo> &testers, const QList<TesterCheckEntry> &history, const QStringList &stations)
{
    QString html = QStringLiteral("<section class=\"pruefgeraete\"><h2>Prüfgeräte</h2>");
    // A station counts as checked when its name equals a tester's name, because testers carry
    // their station's name.
    QSet<QString> checked;
    for (const TesterCheckInfo &t : testers)
        checked << t.pruefgeraet;
    QStringList never;
    for (const QString &station : stations) {
        if (!checked.contains(station))
            never << station;
    }
    // This return skips the history as well, even if it has rows.
    if (testers.isEmpty() && never.isEmpty())
        return html + QStringLiteral("<p class=\"erklaerung\">Noch kein Prüfgerät wurde geprüft.</p></section>");
    html += QStringLiteral(
        "<div class=\"tabelle\"><table class=\"pruefgeraete\"><thead><tr><th>Prüfgerät</th><th>Zustand</th><th>Letzte Prüfung</th>"
        "<th>Geprüft von</th><th>Nächste Prüfung</th></tr></thead><tbody>");
    for (const TesterCheckInfo &t : testers)
        html += testerLine(t);
    // Stations that never reported a tester: nothing in use to check yet.
    for (const QString &station : never)
        html += QStringLiteral(
                    "<tr class=\"pruefgeraet warnung\" data-pruefgeraet=\"%1\"><td class=\"name\">%1</td><td class=\"zustand\"><span "
                    "class=\"warnung\">noch nie geprüft (noch kein Testgerät gemeldet)</span></td><td data-titel=\"Letzte "
                    "Prüfung\">–</td><td data-titel=\"Geprüft "
                    "von\">–</td><td data-titel=\"Nächste Prüfung\">–</td></tr>")
                    .arg(HtmlEscape(station));
    html += QStringLiteral("</tbody></table></div>");

    if (!history.isEmpty()) {
        html += QStringLiteral(
            "<h3>Verlauf der Prüfungen</h3><div class=\"tabelle\"><table class=\"pruefungen-verlauf\"><thead><tr><th>Zeit</th>"
            "<th>Prüfgerät</th><th>Ergebnis</th><th>Geprüft von</th><th>Messwerte</th></tr></thead><tbody>");
        for (const TesterCheckEntry &e : history) {
            html += QStringLiteral("<tr class=\"%1\"><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td class=\"meldung\">%6</td></tr>")
                        .arg(e.passed ? QStringLiteral("gut") : QStringLiteral("stoerung"), moment(e.at), HtmlEscape(e.pruefgeraet),
                             e.passed ? QStringLiteral("bestanden") : QStringLiteral("nicht bestanden"), HtmlEscape(e.pruefer),
                             HtmlEscape(e.readings));
        }
        html += QStringLiteral("</tbody></table></div>");
        // kHistoryLines here is this namespace's 200, not the Stationen page's 2000. A history of
        // exactly 200 rows is treated as cut off and also gets the note.
        if (history.size() >= kHistoryLines)
            html += QStringLiteral("<p class=\"erklaerung\">Es werden die neuesten %1 Prüfungen gezeigt.</p>").arg(kHistoryLines);
    }
    return html + QStringLiteral("</section>");
}

}  // namespace TesterChecksSection
