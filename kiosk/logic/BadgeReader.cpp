#include "kiosk/logic/BadgeReader.h"

#include <Qt>

bool TBadgeReader::IsModifier(int key)
{
    // A reader presses Shift for capitals; such keys type nothing and take no part.
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

namespace {

// One visible character: what badge numbers are made of (digits, letters, dashes ...).
bool isBadgeCharacter(const QString &text)
{
    return text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace();
}

}  // namespace

bool TBadgeReader::EndsRun(int key, const QString &text)
{
    // Enter on the main keys or the keypad; or a line feed: `xdotool type` and readers set
    // to end with LF send the Linefeed key, which Qt knows by its text alone.
    return key == Qt::Key_Return || key == Qt::Key_Enter || text == QLatin1String("\n") || text == QLatin1String("\r");
}

std::optional<QString> TBadgeReader::KeyPressed(int key, const QString &text, bool autoRepeat, qint64 atMs)
{
    if (IsModifier(key))
        return std::nullopt;
    const bool inTime = !m_run.isEmpty() && atMs >= m_lastMs && atMs - m_lastMs <= MaxGapMs;
    m_endedTooLong = false;
    if (autoRepeat) {
        Reset();  // a key held down is a person
        return std::nullopt;
    }
    if (EndsRun(key, text)) {
        std::optional<QString> badge;
        if (inTime && !m_overlong && m_run.size() >= MinLength)
            badge = m_run;
        m_endedTooLong = inTime && m_overlong;
        Reset();
        return badge;
    }
    if (!isBadgeCharacter(text)) {
        Reset();
        return std::nullopt;
    }
    if (!inTime)
        Reset();  // a new run begins with this key
    if (m_run.size() >= MaxLength)
        m_overlong = true;
    else
        m_run += text;
    m_lastMs = atMs;
    return std::nullopt;
}

void TBadgeReader::Reset()
{
    m_run.clear();
    m_overlong = false;
}
