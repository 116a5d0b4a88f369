/*
 * Converts the log filter to and from request fields. FromFields starts from defaults (the
 * DefaultDays days up to today, all results, page 1), overlays each field it can read and adds a
 * German problem text for each one it cannot. ToFields writes the filter back for links and forms,
 * and Describe renders it for print. LogPosition turns a row's place into text for paging links
 * and parses it back, rejecting any text of another shape.
 */
#include "auswertung/queries/LogFilter.h"

#include "platform/Convert.h"

#include <QRegularExpression>

QString LogPosition::ToText() const
{
    // Fourteen digits of time, a hyphen, the id: the only shape FromText accepts; milliseconds are
    // not kept.
    return zeit.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('-') + QString::number(id);
}

std::optional<LogPosition> LogPosition::FromText(const QString &text)
{
    // Anchored, and the id has at most ten digits, so toLongLong cannot overflow.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{14})-(\\d{1,10})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    LogPosition position;
    position.zeit = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    position.id = match.captured(2).toLongLong();
    // Digits can fit the pattern yet name no time (month 13), so the parsed value is checked too.
    if (!position.zeit.isValid())
        return std::nullopt;
    return position;
}

QDate LogFilter::ParseDate(const QString &text, bool &ok)
{
    // The forms send dd.MM.yyyy (also typed as d.M.yyyy); older links carry ISO dates.
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("d.M.yyyy"));
    // Any year outside 1900 to 9999 counts as unreadable; then an invalid date is returned.
    ok = date.isValid() && date.year() >= 1900 && date.year() <= 9999;
    return ok ? date : QDate();
}

QString LogFilter::ResultField(Result result)
{
    switch (result) {
        case Result::Passed:
            return QStringLiteral("bestanden");
        case Result::Failed:
            return QStringLiteral("nicht_bestanden");
        case Result::All:
            break;
    }
    // All has no field text, so ToFields writes an empty ergebnis, which FromFields reads as all
    // again.
    return {};
}

void LogFilter::ReadPeriod(const FormFields &fields, QDate &von, QDate &bis, QStringList &problems)
{
    const auto read = [&](const QString &field, QDate &date) {
        const QString text = fields.Value(field);
        // A missing or empty field keeps the default and names no problem.
        if (text.isEmpty())
            return;
        bool ok = true;
        const QDate given = ParseDate(text, ok);
        if (ok)
            date = given;
        else
            problems << QStringLiteral("Das Datum „%1“ bei „%2“ ist ungültig; es gilt der %3.").arg(text, field, DateToStr(date));
    };
    read(QStringLiteral("von"), von);
    read(QStringLiteral("bis"), bis);
    // Checked after both reads, so a given von after the default bis is swapped too: von 20.05
    // with today 14.05 as bis becomes 14.05 to 20.05.
    if (von > bis) {
        std::swap(von, bis);
        problems << QStringLiteral("Der Beginn lag nach dem Ende; die beiden Tage wurden getauscht.");
    }
}

LogFilter LogFilter::FromFields(const FormFields &fields, const QDate &today)
{
    LogFilter f;
    f.bis = today;
    // With DefaultDays 7, von is today minus 6, giving seven days with both ends included.
    f.von = today.addDays(-(DefaultDays - 1));
    ReadPeriod(fields, f.von, f.bis, f.problems);
    bool ok = false;
    f.abteilung = fields.Value(QStringLiteral("abteilung"));
    f.name = fields.Value(QStringLiteral("name"));
    if (const QString id = fields.Value(QStringLiteral("mitarbeiter")); !id.isEmpty()) {
        const int value = id.toInt(&ok);
        if (ok && value > 0)
            f.mitarbeiterId = value;
        else
            f.problems << QStringLiteral("Die Mitarbeiternummer „%1“ ist ungültig; es gelten alle Mitarbeiter.").arg(id);
    }
    const QString result = fields.Value(QStringLiteral("ergebnis"));
    if (result == ResultField(Result::Passed))
        f.ergebnis = Result::Passed;
    else if (result == ResultField(Result::Failed))
        f.ergebnis = Result::Failed;
    else if (!result.isEmpty() && result != QLatin1String("alle"))
        f.problems << QStringLiteral("Das Ergebnis „%1“ ist unbekannt; es gelten alle Ergebnisse.").arg(result);
    if (const QString seite = fields.Value(QStringLiteral("seite")); !seite.isEmpty()) {
        const int value = seite.toInt(&ok);
        // A page that is not a positive number falls back to 1 without a problem text.
        f.seite = ok && value > 0 ? value : 1;
    }
    // An unreadable position leaves its optional empty and starts again at the first page.
    for (const auto &[field, position] : {std::pair{QStringLiteral("nach"), &f.nach}, std::pair{QStringLiteral("vor"), &f.vor}}) {
        const QString text = fields.Value(field);
        if (text.isEmpty())
            continue;
        *position = LogPosition::FromText(text);
        if (!*position) {
            f.problems << QStringLiteral("Die Seitenangabe „%1“ ist ungültig; es gilt die erste Seite.").arg(text);
            f.seite = 1;
        }
    }
    // When both positions are given, only nach is kept.
    if (f.nach && f.vor)
        f.vor.reset();
    return f;
}

FormFields LogFilter::ToFields() const
{
    FormFields fields;
    fields.Set(QStringLiteral("von"), DateToStr(von));
    fields.Set(QStringLiteral("bis"), DateToStr(bis));
    fields.Set(QStringLiteral("abteilung"), abteilung);
    // 0 is written as empty, since FromFields would report a "0" as an invalid number.
    fields.Set(QStringLiteral("mitarbeiter"), mitarbeiterId > 0 ? QString::number(mitarbeiterId) : QString());
    fields.Set(QStringLiteral("name"), name);
    fields.Set(QStringLiteral("ergebnis"), ResultField(ergebnis));
    return fields;
}

QString LogFilter::Describe() const
{
    QStringList parts;
    parts << QStringLiteral("Zeitraum %1 bis %2").arg(DateToStr(von), DateToStr(bis));
    parts << (abteilung.isEmpty() ? QStringLiteral("alle Abteilungen") : QStringLiteral("Abteilung „%1“").arg(abteilung));
    if (mitarbeiterId > 0)
        parts << QStringLiteral("Mitarbeiter-Nr. %1").arg(mitarbeiterId);
    if (!name.isEmpty())
        parts << QStringLiteral("Name enthält „%1“").arg(name);
    switch (ergebnis) {
        case Result::All:
            parts << QStringLiteral("alle Ergebnisse");
            break;
        case Result::Passed:
            parts << QStringLiteral("nur bestandene");
            break;
        case Result::Failed:
            parts << QStringLiteral("nur nicht bestandene");
            break;
    }
    return parts.join(QStringLiteral(", "));
}
