#pragma once
// The tester's line as it is put together from received bytes. The tester may frame a
// line with STX/ETX and end it with CR or CR LF; none of those bytes belongs to the line.

#include <QString>

class TTesterLine {
public:
    // Appends one received byte, read in the station's ANSI code page (Windows-1252);
    // STX, ETX, LF and CR are dropped.
    void AddByte(char byte);
    static bool IsDropped(unsigned char byte);

    const QString &Text() const { return m_text; }
    void Clear() { m_text.clear(); }

private:
    QString m_text;
};
