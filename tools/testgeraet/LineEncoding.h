#pragma once
// How the simulated tester puts a line on the wire: optional STX/ETX frame, CR or CR LF,
// and, to exercise the station's line assembly, the bytes split into several pieces.

#include <QByteArray>
#include <QString>
#include <QVector>

enum class LineEnd { CR, CRLF };

struct LineFormat {
    bool Framed = false;  // STX before the text, ETX after it
    LineEnd End = LineEnd::CR;
    int Pieces = 1;         // the line's bytes in this many writes (at most one per byte)
    int PieceDelayMs = 50;  // pause between two pieces
};

// The line's bytes (text in Windows-1252) with frame and line end.
QByteArray EncodeLine(const QString &text, const LineFormat &format);
// The bytes cut into format.Pieces nearly equal, non-empty pieces.
QVector<QByteArray> SplitIntoPieces(const QByteArray &bytes, int pieces);
