#pragma once
// Finds the ":Name" markers of a statement and turns them into positional ones. Only
// the statement's own text counts: string literals ('…', "…"), quoted names (`…`) and
// comments (-- or # to the end of the line, /* … */) are passed over, so a colon in them
// is no marker.

#include <QString>
#include <QStringList>
#include <vector>

struct ScannedStatement {
    QString text;            // the statement for the server: markers become '?'
    QStringList names;       // parameter names in order of first appearance (one per name, ignoring case)
    std::vector<int> order;  // index into names for each '?' put in, in order
    // The answer depends on the session it runs in: a user variable (@name) or
    // LAST_INSERT_ID(), FOUND_ROWS(), ROW_COUNT(), CONNECTION_ID(), RELEASE_LOCK(),
    // RELEASE_ALL_LOCKS(). On a new session after a lost one it would answer wrongly
    // (LAST_INSERT_ID() gives 0) without an error, so it is never run on one.
    bool dependsOnSession = false;
};

ScannedStatement ScanParameters(const QString &statement);
// The same for a statement with '?' markers.
bool DependsOnSession(const QString &statement);
