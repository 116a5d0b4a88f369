#pragma once
// The reasons of a failed verdict, decoded from the stored code text exactly as the
// station shows them on its measurement screen, and the categories the statistics count.

#include <QString>
#include <QStringList>

namespace FailureReasons {

// The station's reason lines for a stored code text (" 36" -> two lines). A code that is
// not positive has no reason lines; the early release (" -10") gets the station's text
// for it.
QStringList Texts(const QString &fehlercode);

// Categories for counting: the eight reasons from weight 128 down to 1, then the early
// release, then "no reason reported".
QStringList Categories();
// Indexes into Categories() that one failed verdict counts for (at least one).
QList<int> CategoriesOf(const QString &fehlercode);

}  // namespace FailureReasons
