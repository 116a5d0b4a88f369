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
};

ScannedStatement ScanParameters(const QString &statement);
