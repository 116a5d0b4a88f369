#pragma once
// What a page handler gets: the request with its parsed query fields, the logged-in
// user, the statements, the moment the page is made and the stations' validity rule.

#include "auswertung/http/FormFields.h"
#include "auswertung/http/WebTypes.h"
#include "auswertung/pages/PageLayout.h"
#include "auswertung/pages/RecentResult.h"
#include "auswertung/queries/AccessLog.h"
#include "auswertung/queries/AuswertungQueries.h"
#include "employees/ValidityRule.h"

#include <QDateTime>
#include <QString>

struct AuswertungSettings;

struct PageContext {
    const WebRequest &request;
    FormFields fields;
    Viewer viewer;
    AuswertungQueries &queries;
    QDateTime now;
    // How long a pass counts, as the stations' green frame.
    ValidityRules validity;
    // The day's picture shared by all who ask for it within a moment (one for those who see
    // the kinds of absences, one for those who do not); null: made each time.
    RecentResult *recentHeute = nullptr;
    qint64 monotonicMs = 0;
    // The service's settings (the Stationen page's thresholds); null: the defaults.
    const AuswertungSettings *settings = nullptr;

    // Puts a view of one person's data, or an export naming people, on record in the access
    // log before the page goes out; throws EMyError when it cannot, and nothing is shown.
    void RecordView(const QString &was, int mitarbeiterId, const QString &umfang) const
    {
        AccessLog::Write(queries.Connection(), AccessEntry{now, viewer.user, was, mitarbeiterId, umfang});
    }

    // The kind of an absence is health data: only a Verwalter reads it.
    AbsenceKind AbsenceKinds() const { return viewer.verwalter ? AbsenceKind::Shown : AbsenceKind::Hidden; }
};
