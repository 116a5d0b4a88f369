#pragma once
// What a page handler gets: the request with its parsed query fields, the logged-in
// user, the statements, the moment the page is made and the stations' validity rule.

#include "auswertung/AuswertungQueries.h"
#include "auswertung/FormFields.h"
#include "auswertung/PageLayout.h"
#include "auswertung/RecentResult.h"
#include "auswertung/WebTypes.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QString>

struct PageContext {
    const WebRequest &request;
    FormFields fields;
    Viewer viewer;
    AuswertungQueries &queries;
    QDateTime now;
    // How long a pass counts, as the stations' green frame.
    ValidityRule validity;
    // The day's picture shared by all who ask for it within a moment; null: made each time.
    RecentResult *recentHeute = nullptr;
    qint64 monotonicMs = 0;
};
