#pragma once
// Tells a badge read from a person typing. The badge readers sold for stations like this
// one act as a USB keyboard: they type the badge number and Enter, each key a few
// milliseconds after the last. A person types far slower. So a run of characters whose
// keys follow each other within MaxGapMs, ended by Enter within MaxGapMs, is a badge;
// everything else (slow typing, a lone Enter, Escape, arrows) is left to the screen.

#include <QString>
#include <QtGlobal>

#include <optional>

class TBadgeReader {
public:
    // Readers type a key every 2 to 20 ms; people rarely two keys within 80 ms, never a
    // whole number with Enter.
    static constexpr qint64 MaxGapMs = 50;
    // Badge numbers are at least this long; a short burst of keys is no badge.
    static constexpr int MinLength = 3;
    // The column the numbers are kept in holds at most this many characters.
    static constexpr int MaxLength = 50;

    // One key press at atMs (a millisecond clock that only moves forward). text is what
    // the key types. Returns the number when this key ended a reader's run.
    std::optional<QString> KeyPressed(int key, const QString &text, bool autoRepeat, qint64 atMs);

    // Shift and the like: they type nothing and take no part in a run.
    static bool IsModifier(int key);
    // The key that ends a reader's run.
    static bool EndsRun(int key, const QString &text);

    // Forgets a run begun (a measurement opened, a box came up).
    void Reset();

    // True when the last Enter ended a reader's run longer than MaxLength (no badge).
    bool EndedTooLong() const { return m_endedTooLong; }

    // The characters of the run so far (tests).
    const QString &Run() const { return m_run; }

private:
    QString m_run;
    qint64 m_lastMs = 0;
    bool m_overlong = false;
    bool m_endedTooLong = false;
};
