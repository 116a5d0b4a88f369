#pragma once
// Demo data for a station: departments, German employees with generated portrait photos
// (some of several megapixels, some missing), dates of the last passed test (today,
// yesterday, never), a guest entry and the key-store defaults the saves read.

#include <QDate>
#include <QSqlDatabase>
#include <QString>

struct DemoDataOptions {
    QDate today;          // "passed today" is relative to this day
    int largePhotos = 4;  // photos of 4000 x 3000 pixels
    bool withPhotos = true;
};

struct DemoDataSummary {
    int departments = 0;
    int employees = 0;
    int photos = 0;
};

// Fills an empty database that holds the station's schema. Throws std::runtime_error.
DemoDataSummary FillDemoData(QSqlDatabase db, const DemoDataOptions &options);

// A portrait for the given seed: a head-and-shoulders drawing as JPEG bytes.
QByteArray DemoPortrait(int seed, int width, int height);
