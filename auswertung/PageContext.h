#pragma once
// What a page handler gets: the request with its parsed query fields, the logged-in
// user, the statements, and the moment the page is made.

#include "auswertung/AuswertungQueries.h"
#include "auswertung/FormFields.h"
#include "auswertung/WebTypes.h"

#include <QDateTime>
#include <QString>

struct PageContext {
    const WebRequest &request;
    FormFields fields;
    QString user;
    AuswertungQueries &queries;
    QDateTime now;
};
