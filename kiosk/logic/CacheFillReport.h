#pragma once
// What the photo caches hold against their bounds, for the log: the photos in memory
// (compressed, and decoded against the decoded bound) and the photo store on the disk.
// Written when the figures changed, at most once a minute (monotonic clock), and at once
// when a cache has reached its bound; quiet while nothing changes. A long run judges the
// station's memory only from the moment its caches say they are full, not after a guessed
// warm-up (scripts/longrun reads these lines).

#include <QString>
#include <QtGlobal>

struct CacheFill {
    int Photos = 0;
    qint64 PackedBytes = 0;
    qint64 DecodedBytes = 0;
    qint64 DecodedLimitBytes = 0;
    bool StoreInUse = false;
    int StoreFiles = 0;
    qint64 StoreBytes = 0;
    qint64 StoreLimitBytes = 0;

    // At its bound: nine tenths of it taken (what is left is smaller than the next photos).
    bool DecodedFull() const;
    bool StoreFull() const;
    // "Zwischenspeicher: Fotos im Speicher 123 (gepackt 11468 KB, entpackt 24473 von 24576 KB, voll);
    //  Fotospeicher auf der Platte 540 Dateien (1003 von 1024 KB, voll)."
    QString LogLine() const;
};

class TCacheFillReport {
public:
    static constexpr qint64 EveryMs = 60000;
    // The line to write now, or an empty text.
    QString Next(const CacheFill &fill, qint64 nowMs);

private:
    QString m_last;  // the figures of the last line written
    qint64 m_lastAtMs = 0;
    bool m_written = false;
    bool m_decodedFull = false;
    bool m_storeFull = false;
};
