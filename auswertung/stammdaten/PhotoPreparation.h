#pragma once
// A photo as the station wants it, from whatever a browser sends: a JPEG, PNG (or HEIC,
// where Qt has a plugin for it) from a file or a phone, or the camera picture the page
// takes. The picture is turned upright by its EXIF orientation, cut to the slot's 3:4
// around the frame the person chose, and stored as a JPEG of at most 1200 × 1600 at
// quality 85 (a 12 MP phone photo becomes some 200 KB that a station decodes in a few ms).
//
// Nothing is decoded before its size is known: more than MaxPixels or more than MaxBytes
// is refused with a message, so a tiny file that claims a huge picture (a decompression
// bomb) costs nothing. A JPEG whose data ends early is refused rather than stored half grey.
// What the file is, is told by its first bytes, never by its name: SVG (scripts), GIF and
// every other format are refused. A progressive JPEG of more than MaxScans scans is refused
// before decoding (libjpeg decodes the whole picture again for every scan: 20,000 empty
// scans in 835 KB held a worker for minutes).

#include <QByteArray>
#include <QSize>
#include <QString>

// The part of the upright picture to keep, as fractions of its width and height: the left
// and top edge and the width; the height follows from 3:4. Not valid: the largest
// centred 3:4 part.
struct PhotoFrame {
    double left = 0;
    double top = 0;
    double width = 0;
    bool Valid() const { return width > 0; }
};

struct PreparedPhoto {
    QByteArray jpeg;  // empty when refused
    QString problem;  // German, for the person; empty when prepared
    QSize size;
};

namespace PhotoPreparation {

constexpr qint64 MaxBytes = 20LL * 1024 * 1024;
constexpr qint64 MaxPixels = 50'000'000;
constexpr int MaxWidth = 1200;
constexpr int MaxHeight = 1600;
constexpr int Quality = 85;
// What a PNG may take decoded, before it is scaled (a JPEG is decoded scaled already).
constexpr qint64 MaxDecodedBytes = 256LL * 1024 * 1024;
constexpr int MaxScans = 10;  // a progressive JPEG as cameras and libjpeg write it has 10

PreparedPhoto Prepare(const QByteArray &data, const PhotoFrame &frame);

// The format by the file's first bytes: "jpeg", "png", "heic" (only where Qt reads it);
// empty for anything else.
QByteArray FormatOf(const QByteArray &data);

// The scans of a JPEG (one for a baseline JPEG), counted up to stopAfter + 1 at most.
int JpegScans(const QByteArray &data, int stopAfter = MaxScans);

// Whether the JPEG's picture data runs up to its end marker (false for a cut-off file).
bool JpegComplete(const QByteArray &data);

}  // namespace PhotoPreparation
