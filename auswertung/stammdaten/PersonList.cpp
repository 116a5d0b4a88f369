/*
 * Builds the person list: filtered, sorted and split into pages. PersonListFilter::FromFields
 * reads the query fields, falls back to defaults and collects a German problem text for each value
 * it cannot use; FilterFields and ToFields write the filter back for links. PersonList::Read
 * counts the matches and then fetches one page, either from a given person on (keyset) or by
 * offset. All fetches up to a limit in list order. Every sort order ends in the names and the
 * person id, which keyset paging relies on.
 */
#include "auswertung/stammdaten/PersonList.h"

#include "auswertung/queries/ReadQuery.h"
#include "auswertung/stammdaten/PersonStore.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

const QString kFrom = PersonStore::PersonTables();

// The name breaks every tie, the number the last one: the order is total, so a page
// continues exactly where the one before ended.
const QStringList kByName = {QStringLiteral("COALESCE(K.NACHNAME, '')"), QStringLiteral("COALESCE(K.VORNAME, '')")};

struct SortKeys {
    PersonList::SortColumn column;
    QStringList expressions;
};

// SortColumns derives its list from this table, so the order here is the order offered, and the
// first entry, "name", is the default sort.
const QList<SortKeys> &sortKeys()
{
    static const QList<SortKeys> keys = {
        {{QStringLiteral("name"), QStringLiteral("Name")}, kByName},
        {{QStringLiteral("loginname"), QStringLiteral("Loginname")}, QStringList{QStringLiteral("COALESCE(M.LOGINNAME, '')")} + kByName},
        {{QStringLiteral("personalnummer"), QStringLiteral("Personalnummer")},
         QStringList{QStringLiteral("COALESCE(M.PERSONALNUMMER, '')")} + kByName},
        {{QStringLiteral("abteilung"), QStringLiteral("Abteilung")}, QStringList{QStringLiteral("COALESCE(A.ABTEILUNG, '')")} + kByName},
        {{QStringLiteral("sprache"), QStringLiteral("Sprache")}, QStringList{QStringLiteral("COALESCE(M.SPRACHE, '')")} + kByName},
        {{QStringLiteral("esd"), QStringLiteral("ESD-Prüfung")}, QStringList{QStringLiteral("COALESCE(M.ESD_MESSUNG, '')")} + kByName},
        {{QStringLiteral("foto"), QStringLiteral("Foto")}, QStringList{QStringLiteral("COALESCE(M.FOTO_MD5, '') <> ''")} + kByName},
        {{QStringLiteral("stand"), QStringLiteral("Stand")}, QStringList{QStringLiteral("COALESCE(M.INAKTIV, '')")} + kByName},
    };
    return keys;
}

QStringList keysOf(const QString &field)
{
    for (const SortKeys &keys : sortKeys())
        if (keys.column.field == field)
            return keys.expressions + QStringList{QStringLiteral("M.MITARBEITER_ID")};
    return kByName + QStringList{QStringLiteral("M.MITARBEITER_ID")};
}

// "%" and "_" of a typed name are plain characters here.
QString prefixPattern(QString text)
{
    // The escape character is doubled first, otherwise the bars added for "%" and "_" would be
    // doubled too: "a_b" becomes "a|_b%", a prefix match.
    text.replace(QLatin1Char('|'), QStringLiteral("||"));
    text.replace(QLatin1Char('%'), QStringLiteral("|%"));
    text.replace(QLatin1Char('_'), QStringLiteral("|_"));
    return text + QLatin1Char('%');
}

// Alle maps to an empty value, which readChoice reads back as Alle.
QString choiceField(PersonListFilter::Choice choice)
{
    switch (choice) {
        case PersonListFilter::Choice::Ja:
            return QStringLiteral("ja");
        case PersonListFilter::Choice::Nein:
            return QStringLiteral("nein");
        case PersonListFilter::Choice::Alle:
            break;
    }
    return QString();
}

PersonListFilter::Choice readChoice(const FormFields &fields, const QString &name, const QString &label, QStringList &problems)
{
    const QString text = fields.Value(name);
    if (text.isEmpty() || text == QLatin1String("alle"))
        return PersonListFilter::Choice::Alle;
    if (text == QLatin1String("ja"))
        return PersonListFilter::Choice::Ja;
    if (text == QLatin1String("nein"))
        return PersonListFilter::Choice::Nein;
    problems << QStringLiteral("„%1“ ist keine Auswahl für „%2“; es gelten alle.").arg(text, label);
    return PersonListFilter::Choice::Alle;
}

int readNumber(const FormFields &fields, const QString &name, int fallback, const QString &what, QStringList &problems)
{
    const QString text = fields.Value(name);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    // Only positive numbers count: "0", "-2" or "x" give the fallback plus the problem text.
    if (ok && value > 0)
        return value;
    problems << what.arg(text);
    return fallback;
}

// The filter's WHERE (everything but the page's position).
void addFilter(ReadQuery &query, const PersonListFilter &f, const QDate &today)
{
    query.Add(QStringLiteral("WHERE 1 = 1"));
    if (f.stand == PersonListFilter::Stand::Aktiv)
        query.Add(QStringLiteral("AND M.INAKTIV <> 'J'"));
    else if (f.stand == PersonListFilter::Stand::Inaktiv)
        query.Add(QStringLiteral("AND M.INAKTIV = 'J'"));
    // Department 1 also matches people without a department or with id 0 or 1.
    if (f.abteilungId == 1)
        query.Add(QStringLiteral("AND COALESCE(M.ABTEILUNG_ID, 1) <= 1"));
    else if (f.abteilungId > 1)
        query.Add(QStringLiteral("AND M.ABTEILUNG_ID = ?"), {f.abteilungId});
    if (f.foto == PersonListFilter::Choice::Ja)
        query.Add(QStringLiteral("AND COALESCE(M.FOTO_MD5, '') <> ''"));
    else if (f.foto == PersonListFilter::Choice::Nein)
        query.Add(QStringLiteral("AND COALESCE(M.FOTO_MD5, '') = ''"));
    // today is bound twice, once for VON and once for BIS, to find an absence that covers today.
    if (f.abwesend != PersonListFilter::Choice::Alle)
        query.Add(QStringLiteral("AND %1 EXISTS (SELECT 1 FROM ABWESENHEITEN W WHERE W.MITARBEITER_ID = M.MITARBEITER_ID "
                                 "AND W.INAKTIV = 'N' AND W.VON <= ? AND W.BIS >= ?)")
                      .arg(f.abwesend == PersonListFilter::Choice::Nein ? QStringLiteral("NOT") : QString()),
                  {today, today});
    if (!f.suche.isEmpty()) {
        const QString pattern = prefixPattern(f.suche);
        query.Add(QStringLiteral("AND (K.NACHNAME LIKE ? ESCAPE '|' OR K.VORNAME LIKE ? ESCAPE '|' OR M.LOGINNAME LIKE ? ESCAPE '|' "
                                 "OR M.PERSONALNUMMER LIKE ? ESCAPE '|')"),
                  {pattern, pattern, pattern, pattern});
    }
}

enum class Position { None, After, Before };

// Rows of the filter in the list's order (forward) or against it; from a person on
// (exclusive) when a position is given, else from the offset.
QList<PersonListEntry> fetch(TMyConnection &connection, const PersonListFilter &f, const QDate &today, Position position, int personId,
                             bool forward, int offset, int count)
{
    const QStringList keys = keysOf(f.sortierung);
    // Both the list's direction and the fetch's decide which way "after" points.
    const bool ascending = forward != f.absteigend;
    ReadQuery query;
    query.Add(PersonStore::PersonColumns()).Add(kFrom);
    addFilter(query, f, today);
    if (position != Position::None) {
        // In a descending list, "after" means smaller keys, so Position::After gives "<".
        const bool later = (position == Position::After) != f.absteigend;
        // The row values compare key by key just like ORDER BY, against the keys of the anchor
        // person read by the subquery. Nothing comes back when no row lies beyond the anchor or
        // the anchor is gone.
        query.Add(QStringLiteral("AND (%1) %2 (SELECT %1 %3 WHERE M.MITARBEITER_ID = ?)")
                      .arg(keys.join(QStringLiteral(", ")), later ? QStringLiteral(">") : QStringLiteral("<"), kFrom),
                  {personId});
    }
    QStringList order;
    for (const QString &key : keys)
        order << key + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    query.Add(QStringLiteral("ORDER BY %1 LIMIT ? OFFSET ?").arg(order.join(QStringLiteral(", "))), {count, offset});
    QList<PersonListEntry> rows;
    query.Run(connection, [&](const QSqlQuery &q) {
        PersonListEntry entry;
        entry.values = PersonStore::PersonOf(q);
        entry.hasPhoto = !entry.values.fotoMd5.isEmpty();
        rows << entry;
        return true;
    });
    // A backward fetch returns the rows nearest the anchor first; reversing restores the list's
    // order.
    if (!forward)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

int count(TMyConnection &connection, const PersonListFilter &f, const QDate &today)
{
    int total = 0;
    ReadQuery query;
    query.Add(QStringLiteral("SELECT COUNT(*)")).Add(kFrom);
    addFilter(query, f, today);
    query.Run(connection, [&](const QSqlQuery &q) {
        total = q.value(0).toInt();
        // Returning false stops after the single count row.
        return false;
    });
    return total;
}

}  // namespace

PersonListFilter PersonListFilter::FromFields(const FormFields &fields)
{
    PersonListFilter f;
    f.suche = fields.Value(QStringLiteral("suche"));
    const QString abteilung = fields.Value(QStringLiteral("abteilung"));
    // An empty department or "alle" leaves abteilungId at its default; anything else goes through
    // readNumber with fallback 0.
    if (!abteilung.isEmpty() && abteilung != QLatin1String("alle"))
        f.abteilungId = readNumber(fields, QStringLiteral("abteilung"), 0,
                                   QStringLiteral("Die Abteilung „%1“ ist unbekannt; es gelten alle Abteilungen."), f.problems);
    const QString stand = fields.Value(QStringLiteral("stand"));
    // An empty stand means active people only, unless an inaktive field is present, which means
    // all of them.
    if (stand == QLatin1String("inaktiv"))
        f.stand = Stand::Inaktiv;
    else if (stand == QLatin1String("alle") || (stand.isEmpty() && fields.Has(QStringLiteral("inaktive"))))
        f.stand = Stand::Alle;
    else if (!stand.isEmpty() && stand != QLatin1String("aktiv"))
        f.problems << QStringLiteral("„%1“ ist keine Auswahl für „Stand“; es gelten die aktiven.").arg(stand);
    f.foto = readChoice(fields, QStringLiteral("foto"), QStringLiteral("Foto"), f.problems);
    f.abwesend = readChoice(fields, QStringLiteral("abwesend"), QStringLiteral("heute abwesend"), f.problems);
    f.sortierung = PersonList::SortColumns().first().field;
    const QString sort = fields.Value(QStringLiteral("sortierung"));
    const auto &columns = PersonList::SortColumns();
    // Only the field names of SortColumns are accepted.
    if (std::any_of(columns.begin(), columns.end(), [&](const PersonList::SortColumn &c) { return c.field == sort; }))
        f.sortierung = sort;
    else if (!sort.isEmpty())
        f.problems << QStringLiteral("Nach „%1“ lässt sich nicht sortieren; die Liste ist nach Namen sortiert.").arg(sort);
    f.absteigend = fields.Value(QStringLiteral("absteigend")) == QLatin1String("1");
    f.seite =
        readNumber(fields, QStringLiteral("seite"), 1, QStringLiteral("Die Seite „%1“ gibt es nicht; es gilt die erste."), f.problems);
    f.nach = readNumber(fields, QStringLiteral("nach"), 0, QStringLiteral("Die Seitenangabe „%1“ ist ungültig."), f.problems);
    f.vor = readNumber(fields, QStringLiteral("vor"), 0, QStringLiteral("Die Seitenangabe „%1“ ist ungültig."), f.problems);
    // When both positions are given, nach wins.
    if (f.nach > 0 && f.vor > 0)
        f.vor = 0;
    return f;
}

FormFields PersonListFilter::FilterFields() const
{
    FormFields fields;
    fields.Set(QStringLiteral("suche"), suche);
    // No department (id 0) is written as an empty value.
    fields.Set(QStringLiteral("abteilung"), abteilungId > 0 ? QString::number(abteilungId) : QString());
    fields.Set(QStringLiteral("stand"), stand == Stand::Inaktiv ? QStringLiteral("inaktiv")
                                        : stand == Stand::Alle  ? QStringLiteral("alle")
                                                                : QString());
    fields.Set(QStringLiteral("foto"), choiceField(foto));
    fields.Set(QStringLiteral("abwesend"), choiceField(abwesend));
    return fields;
}

FormFields PersonListFilter::ToFields() const
{
    FormFields fields = FilterFields();
    // The default sort is written as an empty value.
    fields.Set(QStringLiteral("sortierung"), sortierung == PersonList::SortColumns().first().field ? QString() : sortierung);
    fields.Set(QStringLiteral("absteigend"), absteigend ? QStringLiteral("1") : QString());
    return fields;
}

namespace PersonList {

const QList<SortColumn> &SortColumns()
{
    static const QList<SortColumn> columns = [] {
        QList<SortColumn> list;
        for (const SortKeys &keys : sortKeys())
            list << keys.column;
        return list;
    }();
    return columns;
}

Page Read(TMyConnection &connection, const PersonListFilter &filter, const QDate &today)
{
    Page page;
    page.total = count(connection, filter, today);
    // There is always at least one page: 0 hits give 1 page, and 51 hits at 25 rows per page give
    // 3.
    page.pages = std::max(1, (page.total + RowsPerPage - 1) / RowsPerPage);
    // A requested page beyond the range is clamped, for example page 9 of 3 becomes page 3.
    page.seite = std::clamp(filter.seite, 1, page.pages);
    if (filter.nach > 0)
        page.rows = fetch(connection, filter, today, Position::After, filter.nach, true, 0, RowsPerPage);
    else if (filter.vor > 0)
        page.rows = fetch(connection, filter, today, Position::Before, filter.vor, false, 0, RowsPerPage);
    else if (page.seite == page.pages && page.pages > 1)
        page.rows = fetch(connection, filter, today, Position::None, 0, false, 0, page.total - (page.pages - 1) * RowsPerPage);
    // A position that leads nowhere (the person left the filter meanwhile) counts its way.
    if (page.rows.isEmpty())
        page.rows = fetch(connection, filter, today, Position::None, 0, true, (page.seite - 1) * RowsPerPage, RowsPerPage);
    return page;
}

QList<PersonValues> All(TMyConnection &connection, const PersonListFilter &filter, const QDate &today, int limit)
{
    QList<PersonValues> people;
    // All ignores seite, nach and vor and reads from the start of the list's order.
    for (const PersonListEntry &entry : fetch(connection, filter, today, Position::None, 0, true, 0, limit))
        people << entry.values;
    return people;
}

}  // namespace PersonList
