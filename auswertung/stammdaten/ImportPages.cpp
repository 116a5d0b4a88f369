#include "auswertung/stammdaten/ImportPages.h"

#include "auswertung/pages/Html.h"
#include "auswertung/http/Multipart.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/stammdaten/ChangeProtocol.h"
#include "auswertung/stammdaten/HrImport.h"
#include "auswertung/stammdaten/ImportPreviews.h"
#include "auswertung/stammdaten/StammdatenContext.h"
#include "db/YesNo.h"

#include <QHash>
#include <QLocale>

#include <memory>

namespace ImportPages {
namespace {

using Kind = ImportChange::Kind;

QString number(qint64 n)
{
    return QLocale(QLocale::German).toString(n);
}

QString lineOf(int line)
{
    return line > 0 ? QString::number(line) : QStringLiteral("–");
}

QString fieldLabel(const QString &field)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("NACHNAME"), QStringLiteral("Nachname")},   {QStringLiteral("VORNAME"), QStringLiteral("Vorname")},
        {QStringLiteral("LOGINNAME"), QStringLiteral("Loginname")}, {QStringLiteral("PERSONALNUMMER"), QStringLiteral("Personalnummer")},
        {QStringLiteral("ABTEILUNG"), QStringLiteral("Abteilung")}, {QStringLiteral("ESD_MESSUNG"), QStringLiteral("ESD-Test")},
        {QStringLiteral("INAKTIV"), QStringLiteral("Inaktiv")},     {QStringLiteral("SPRACHE"), QStringLiteral("Sprache")},
    };
    return labels.value(field, field);
}

QString shown(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("<span class=\"leer\">(leer)</span>") : HtmlEscape(value);
}

// "Feld: alt → neu" for every field the import changes.
QString changesOf(const ImportChange &change)
{
    QString html = QStringLiteral("<ul class=\"aenderungen\">");
    QList<QPair<QString, QString>> before = change.before.ProtocolFields(), after = change.after.ProtocolFields();
    for (const ProtocolEntry &e : ChangeProtocol::Differences(QString(), 0, before, after)) {
        if (e.feld == QLatin1String("FOTO"))
            continue;
        html += QStringLiteral("<li>%1: %2 → %3</li>").arg(fieldLabel(e.feld), shown(e.alt), shown(e.neu));
    }
    if (change.resetPin)
        html += QStringLiteral("<li>PIN: wird zurückgesetzt</li>");
    if (!change.photo.isEmpty())
        html += QStringLiteral("<li>Foto: %1 aus „%2“</li>")
                    .arg(change.before.fotoMd5.isEmpty() ? QStringLiteral("neu") : QStringLiteral("ersetzt"), HtmlEscape(change.photoFile));
    return html + QStringLiteral("</ul>");
}

QString more(qint64 left)
{
    return left > 0 ? QStringLiteral("<p>… und %1 weitere.</p>").arg(number(left)) : QString();
}

QString refusalTable(const QList<ImportRefusal> &refusals, const QString &id)
{
    QString html = QStringLiteral(
                       "<div class=\"tabelle\"><table id=\"%1\"><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th><th>Grund</th>"
                       "</tr></thead><tbody>")
                       .arg(id);
    for (int i = 0; i < refusals.size() && i < RowsShown; ++i) {
        const ImportRefusal &r = refusals.at(i);
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(lineOf(r.line), HtmlEscape(r.personalnummer), HtmlEscape(r.name), HtmlEscape(r.reason));
    }
    return html + QStringLiteral("</tbody></table></div>") + more(refusals.size() - RowsShown);
}

QString section(const ImportPlan &plan, Kind kind)
{
    static const char *const ids[] = {"neu", "geaendert", "abschalten"};
    static const char *const titles[] = {"Neu", "Geändert", "Abschalten"};
    const int index = int(kind);
    const int count = plan.Count(kind);
    QString html = QStringLiteral("<h2 id=\"abschnitt-%1\">%2 (%3)</h2>")
                       .arg(QLatin1String(ids[index]), QString::fromUtf8(titles[index]), number(count));
    if (count == 0)
        return html + QStringLiteral("<p>Niemand.</p>");
    html += QStringLiteral("<div class=\"tabelle\"><table id=\"%1\"><thead><tr><th>Zeile</th><th>Personalnummer</th><th>Name</th>")
                .arg(QLatin1String(ids[index]));
    html += kind == Kind::Add      ? QStringLiteral("<th>Loginname</th><th>Abteilung</th><th>ESD-Test</th><th>Foto</th>")
            : kind == Kind::Change ? QStringLiteral("<th>Änderungen</th>")
                                   : QStringLiteral("<th>Loginname</th><th>Abteilung</th>");
    html += QStringLiteral("</tr></thead><tbody>");
    int listed = 0;
    for (const ImportChange &c : plan.changes) {
        if (c.kind != kind)
            continue;
        if (++listed > RowsShown)
            break;
        const PersonValues &p = c.after;
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td>")
                    .arg(lineOf(c.line), HtmlEscape(p.personalnummer), HtmlEscape(p.FullName()));
        if (kind == Kind::Add)
            html += QStringLiteral("<td>%1</td><td>%2</td><td>%3</td><td>%4</td>")
                        .arg(HtmlEscape(p.loginname), HtmlEscape(p.abteilung), YesNo(p.esdTest), HtmlEscape(c.photoFile));
        else if (kind == Kind::Change)
            html += QStringLiteral("<td>%1</td>").arg(changesOf(c));
        else
            html += QStringLiteral("<td>%1</td><td>%2</td>").arg(HtmlEscape(p.loginname), HtmlEscape(p.abteilung));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table></div>") + more(count - RowsShown);
}

WebResponse uploadForm(const StammdatenContext &context, const QStringList &problems, int status)
{
    QString html = QStringLiteral("<p class=\"nur-bildschirm\"><a href=\"/stammdaten\">← Zur Liste</a></p><h1>HR-Import</h1>");
    if (!problems.isEmpty())
        html += PageLayout::Notices(problems, QStringLiteral("fehler"));
    html += QStringLiteral(
        "<p>Eine CSV-Datei aus dem Personalsystem gleicht die Mitarbeiter ab: eine Kopfzeile mit den Spalten <strong>Personalnummer, "
        "Nachname, Vorname, Abteilung, Loginname, ESD-Test</strong> (J/N) und wahlweise <strong>Foto</strong> (Dateiname im ZIP-Archiv) "
        "und <strong>Sprache</strong> "
        "(de, en, pl, tr oder leer für die Sprache der Station; ohne die Spalte bleibt die Sprache, wie sie ist) und "
        "<strong>PIN zurücksetzen</strong> (J: die PIN der Person wird gelöscht; N oder leer: sie bleibt), "
        "Trennzeichen „;“ oder „,“, UTF-8 oder Windows-1252. Die Personalnummer verbindet eine Zeile mit dem Eintrag. Zuerst kommt eine "
        "Vorschau; gespeichert wird erst, wenn sie bestätigt ist.</p>");
    html += QStringLiteral(
                "<form class=\"stammdatenformular\" id=\"import\" method=\"post\" action=\"/stammdaten/import\" "
                "enctype=\"multipart/form-data\">%1"
                "<label>CSV-Datei <input type=\"file\" name=\"datei\" accept=\".csv,text/csv,text/plain\" required></label>"
                "<label>Fotos als ZIP-Archiv (wahlweise) <input type=\"file\" name=\"fotos\" accept=\".zip,application/zip\"></label>"
                "<label class=\"haken\"><input type=\"checkbox\" name=\"abschalten\" value=\"1\"> Mitarbeiter, die in der Datei fehlen, "
                "abschalten (inaktiv; nicht gelöscht)</label>"
                "<div class=\"knoepfe\"><button type=\"submit\">Vorschau zeigen</button></div></form>")
                .arg(PageLayout::FormTokenField(context.viewer));
    return StammdatenPage(context, QStringLiteral("HR-Import"), html, status);
}

}  // namespace

WebResponse Form(const StammdatenContext &context)
{
    return uploadForm(context, {}, 200);
}

WebResponse Preview(const StammdatenContext &context)
{
    const std::optional<MultipartForm> form = PostedMultipart(context.request);
    const FormFile *csv = form ? form->File(QStringLiteral("datei")) : nullptr;
    if (!csv)
        return uploadForm(context, {QStringLiteral("Bitte eine CSV-Datei wählen.")}, 422);
    const FormFile *zip = form->File(QStringLiteral("fotos"));
    const bool switchOff = form->Fields().Has(QStringLiteral("abschalten"));

    auto plan = std::make_shared<ImportPlan>(HrImport::Plan(context.connection, csv->data, zip ? zip->data : QByteArray(), switchOff));
    if (!plan->problem.isEmpty())
        return uploadForm(context, {QStringLiteral("Die Datei „%1“ lässt sich nicht einlesen: %2").arg(csv->fileName, plan->problem)}, 422);
    const QByteArray previewId =
        context.imports ? context.imports->Keep(context.viewer.formToken, plan, context.monotonicMs) : QByteArray();

    QString html = QStringLiteral(
        "<p class=\"nur-bildschirm\"><a href=\"/stammdaten/import\">← Andere Datei wählen</a></p>"
        "<h1>HR-Import: Vorschau</h1>");
    QString source = QStringLiteral("„%1“: %2 Zeilen").arg(HtmlEscape(csv->fileName), number(plan->rows));
    if (plan->windows1252)
        source += QStringLiteral(" (auch Zeilen in Windows-1252)");
    if (zip)
        source += QStringLiteral("; Fotos aus „%1“").arg(HtmlEscape(zip->fileName));
    html += QStringLiteral("<p>Datei %1. Noch ist nichts gespeichert.</p>").arg(source);
    html +=
        QStringLiteral(
            "<ul class=\"importsumme\" id=\"summe\"><li><strong>%1</strong> neu</li><li><strong>%2</strong> geändert</li>"
            "<li><strong>%3</strong> abschalten</li><li><strong>%4</strong> abgelehnt</li><li><strong>%5</strong> unverändert</li></ul>")
            .arg(number(plan->Count(Kind::Add)), number(plan->Count(Kind::Change)), number(plan->Count(Kind::SwitchOff)),
                 number(plan->refusals.size()), number(plan->unchanged));
    if (plan->missing > 0 && !plan->switchOff)
        html += PageLayout::Notices(
            {QStringLiteral("%1 aktive Mitarbeiter mit Personalnummer fehlen in der Datei. Sie bleiben, wie sie sind; "
                            "zum Abschalten die Datei mit dem Haken „Mitarbeiter, die in der Datei fehlen, abschalten“ erneut "
                            "hochladen.")
                 .arg(number(plan->missing))});
    if (plan->changes.isEmpty()) {
        html += PageLayout::Notices(
            {QStringLiteral("Die Datei ändert nichts: alle gültigen Zeilen stimmen schon mit den Stammdaten überein.")});
    } else if (previewId.isEmpty()) {
        html += PageLayout::Notices({QStringLiteral("Die Vorschau ist zu groß, um sie bis zur Bestätigung aufzuheben. Bitte die Datei in "
                                                    "kleineren Teilen einlesen.")},
                                    QStringLiteral("fehler"));
    } else {
        html += QStringLiteral(
                    "<form id=\"uebernehmen\" method=\"post\" action=\"/stammdaten/import/uebernehmen\">%1"
                    "<input type=\"hidden\" name=\"vorschau\" value=\"%2\"><div class=\"knoepfe\"><button type=\"submit\">%3 Änderungen "
                    "übernehmen</button> <a class=\"knopf\" href=\"/stammdaten/import\">Verwerfen</a></div>"
                    "<p class=\"hinweis-klein\">Jeder Mitarbeiter wird für sich gespeichert; wer seit der Vorschau geändert wurde, "
                    "bleibt unverändert und wird genannt.</p></form>")
                    .arg(PageLayout::FormTokenField(context.viewer), QString::fromLatin1(previewId), number(plan->changes.size()));
    }
    html += QStringLiteral("<h2 id=\"abschnitt-abgelehnt\">Abgelehnt (%1)</h2>").arg(number(plan->refusals.size()));
    html += plan->refusals.isEmpty() ? QStringLiteral("<p>Keine Zeile.</p>") : refusalTable(plan->refusals, QStringLiteral("abgelehnt"));
    html += section(*plan, Kind::Add) + section(*plan, Kind::Change);
    if (plan->switchOff)
        html += section(*plan, Kind::SwitchOff);
    return StammdatenPage(context, QStringLiteral("HR-Import: Vorschau"), html);
}

WebResponse Confirm(const StammdatenContext &context)
{
    const QByteArray previewId = context.fields.Value(QStringLiteral("vorschau")).toLatin1();
    const std::shared_ptr<const ImportPlan> plan =
        context.imports ? context.imports->Take(context.viewer.formToken, previewId, context.monotonicMs) : nullptr;
    if (!plan)
        return StammdatenPage(
            context, QStringLiteral("HR-Import"),
            QStringLiteral("<h1>HR-Import</h1>")
                + PageLayout::Notices({QStringLiteral("Diese Vorschau gibt es nicht mehr (schon übernommen, abgelaufen oder aus "
                                                      "einer anderen Anmeldung). Es wurde nichts gespeichert. Bitte die Datei "
                                                      "erneut hochladen.")},
                                      QStringLiteral("fehler"))
                + QStringLiteral("<p><a class=\"knopf\" href=\"/stammdaten/import\">Zum HR-Import</a></p>"),
            409);
    const ImportOutcome outcome = HrImport::Apply(context.connection, *plan, context.viewer.user, context.now);
    QString html = QStringLiteral("<h1>HR-Import übernommen</h1>");
    QStringList notices{
        QStringLiteral("%1 von %2 Mitarbeitern gespeichert. Die Stationen zeigen die Änderungen beim nächsten Neuladen der Liste.")
            .arg(number(outcome.saved), number(plan->changes.size()))};
    if (outcome.stopped)
        notices << QStringLiteral(
            "Der Import wurde angehalten, weil die Datenbank nicht mehr antwortete. Was gespeichert ist, bleibt; "
            "die Datei erneut einlesen, um den Rest zu übernehmen.");
    html += PageLayout::Notices(notices, outcome.failed.isEmpty() ? QStringLiteral("hinweis") : QStringLiteral("fehler"));
    html += QStringLiteral(
                "<ul class=\"importsumme\" id=\"ergebnis\"><li><strong>%1</strong> gespeichert</li><li><strong>%2</strong> "
                "nicht gespeichert</li></ul>")
                .arg(number(outcome.saved), number(outcome.failed.size()));
    if (!outcome.failed.isEmpty())
        html += QStringLiteral("<h2>Nicht gespeichert</h2>") + refusalTable(outcome.failed, QStringLiteral("nicht-gespeichert"));
    html += QStringLiteral("<p><a href=\"/stammdaten\">Zur Liste</a> · <a href=\"/stammdaten/protokoll\">Änderungsprotokoll</a></p>");
    return StammdatenPage(context, QStringLiteral("HR-Import übernommen"), html);
}

}  // namespace ImportPages
