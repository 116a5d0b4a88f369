#pragma once
// The fleet's cold start: every station of a site switched on at once (the power back at
// 05:55), each with an empty photo store, against the Galera test bed behind HAProxy.
// Measured until every station shows the full first page of its department (24 slots with
// pictures): the time per station from the common start (p50, p99, max) and until the
// last, the bytes the cluster sent, its CPU and the stations' own. Each count of stations
// runs twice in the same run (unless told one way only): with the small-picture table
// empty (the photos only, the way of old) and with the small pictures made beforehand as
// the writers make them.
//
// A run fails unless every station filled its page; without small pictures every picture
// must have come as a photo, with them every one as a small picture (not a single photo
// decoded where the small picture matched).

#include <QList>

class FleetCluster;

struct ColdStartOptions {
    QList<int> Stations;        // counts of stations, one run each way per count
    double Megapixels = 3;      // of the camera photos
    int Departments = 20;       // of 24 employees each; the stations are spread over them
    int DistinctPhotos = 8;     // per department (encoding camera photos takes long)
    bool PhotosOnly = true;     // run the way without small pictures
    bool SmallPictures = true;  // run the way with them
};

// Seeds the departments, runs every count without and with small pictures and prints the
// table on stdout. Throws std::runtime_error when a run did not do its work.
void RunColdStart(const FleetCluster &cluster, const ColdStartOptions &options);
