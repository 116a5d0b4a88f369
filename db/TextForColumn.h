#pragma once
// A text for a column of an older database. Sites that set up their database before the
// station asked for utf8mb4 may still have latin1 columns (schwellwacht-datenbank upgrade
// converts them); a name such as "Łukasz" does not fit there, and the server refuses the
// whole row (1366). Rather than refuse a verdict, the station stores the name with its
// characters mapped to what the column holds.

#include <QString>

class TMyConnection;

namespace TextForColumn {

// What the server answers for a text the column's character set cannot hold: "Incorrect
// string value" when it is written, "Illegal mix of collations" when it is compared.
constexpr int kCannotHold = 1366;
constexpr int kCannotCompare = 1267;

// The character set of a column of the connection's database ("latin1", "utf8mb4");
// empty when the column is not found.
QString CharsetOf(TMyConnection &connection, const QString &table, const QString &column);

// Every character the character set holds stays; any other becomes its letter without
// accents ("Ż" → "Z", "ć" → "c"), a few letters without such a form by hand ("Ł" → "L"),
// or "?". latin1 is MySQL's, Windows-1252; a character set not known here keeps ASCII.
QString Fit(const QString &text, const QString &charset);

}  // namespace TextForColumn
