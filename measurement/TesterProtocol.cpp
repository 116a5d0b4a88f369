#include "measurement/TesterProtocol.h"

#include "platform/Convert.h"

namespace {

struct Reason {
    int Weight;
    const char16_t *Text;
};

// The closing parenthesis of the last text is how the station has always shown it.
constexpr Reason kReasons[] = {
    {128, u"TBD (?" u"?)"},  // split: "??)" would read as a trigraph
    {64, u"Messspannung fehlerhaft"},
    {32, u"Schuh Rechts: Widerstand zu hoch"},
    {16, u"Schuh Rechts: Widerstand zu tief"},
    {8, u"Schuh Links: Widerstand zu hoch"},
    {4, u"Schuh Links: Widerstand zu tief"},
    {2, u"Handgelenkband: Widerstand zu hoch"},
    {1, u"Handgelenkband: Widerstand zu tief)"},
};

PictureChange Show(const char16_t *name) { return {QString::fromUtf16(name), true}; }
PictureChange Hide(const char16_t *name) { return {QString::fromUtf16(name), false}; }

}  // namespace

void TesterProtocol::Reset()
{
    m_werte = TesterMeasurement{};
}

QString TesterProtocol::ValueText(const QString &line)
{
    return line.mid(3, ValueTextLength);
}

QStringList TesterProtocol::ReasonLines(int code)
{
    QStringList lines;
    if (code <= 0)
        return lines;
    lines.append(QString());
    int rest = code;
    for (const Reason &reason : kReasons) {
        if (rest >= reason.Weight) {
            lines.append(QString::fromUtf16(reason.Text));
            rest -= reason.Weight;
        }
    }
    return lines;
}

TesterLineEffects TesterProtocol::HandleLine(const QString &line)
{
    TesterLineEffects effects;
    const QString value = ValueText(line);
    const auto is = [&line](const char16_t *text) { return line == QString::fromUtf16(text); };
    const auto begins = [&line](const char16_t *prefix) { return line.startsWith(QString::fromUtf16(prefix)); };

    // 1: the button was released too early
    if (is(u"ERG -10")) {
        Reset();
        effects.ResetDisplay = true;
        effects.MemoText = QStringLiteral("Bitte länger gedrückt halten!");
        effects.Overlay = ErrorOverlayTexts{QStringLiteral("Die Taste wurde zuwenig lange gedrückt!"),
                                            QStringLiteral("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"),
                                            QString()};
    }
    // 2, 3: wrist strap; neither line hides the other picture
    if (is(u"RHG OVR")) {
        effects.Pictures.append(Show(u"imgArmband_schlecht"));
        m_werte.sWert_Armband = value;
        effects.Labels.append({QStringLiteral("lblArmband"), value});
    }
    if (begins(u"RHG") && !is(u"RHG OVR")) {
        effects.Pictures.append(Show(u"imgArmband_gut"));
        m_werte.sWert_Armband = value;
        effects.Labels.append({QStringLiteral("lblArmband"), value});
    }
    // 4, 5: left shoe; a reading leaves a bad footprint visible (the good one lies above)
    if (is(u"RSL OVR")) {
        effects.Pictures.append(Show(u"imgSchuh_L_schlecht"));
        effects.Pictures.append(Hide(u"imgSchuh_L_Gut"));
        m_werte.sWert_Schuh_L = value;
        effects.Labels.append({QStringLiteral("lblSchuh_L"), value});
    }
    if (begins(u"RSL") && !is(u"RSL OVR")) {
        effects.Pictures.append(Show(u"imgSchuh_L_Gut"));
        m_werte.sWert_Schuh_L = value;
        effects.Labels.append({QStringLiteral("lblSchuh_L"), value});
    }
    // 6, 7: right shoe; each line hides the other colour
    if (is(u"RSR OVR")) {
        effects.Pictures.append(Show(u"imgSchuh_R_schlecht"));
        effects.Pictures.append(Hide(u"imgSchuh_R_gut"));
        m_werte.sWert_Schuh_R = value;
        effects.Labels.append({QStringLiteral("lblSchuh_R"), value});
    }
    if (begins(u"RSR") && !is(u"RSR OVR")) {
        effects.Pictures.append(Show(u"imgSchuh_R_gut"));
        effects.Pictures.append(Hide(u"imgSchuh_R_schlecht"));
        m_werte.sWert_Schuh_R = value;
        effects.Labels.append({QStringLiteral("lblSchuh_R"), value});
    }
    // 8: passed
    if (is(u"ERG OK")) {
        m_werte.bMesswert_OK = true;
        effects.Store = true;
        effects.Pictures.append(Show(u"imgGut"));
        effects.TimerInterval = IntervalAfterPass;
    }
    // 9: failed. A code that is no integer ("ERG", "ERG OK ", letters) still is a failed
    // verdict: it is stored with the code text as received and has no reason lines, so
    // the person sees the bad badge and the screen closes as after any failure.
    if (begins(u"ERG") && !is(u"ERG OK")) {
        int code = 0;
        const bool codeIsNumber = TryStrToInt(value, code);
        m_werte.sMessung_Fehlercode = value;
        m_werte.bMesswert_OK = false;
        effects.Store = true;
        effects.TimerInterval = IntervalAfterFailure;
        if (codeIsNumber)
            effects.MemoLines = ReasonLines(code);
        effects.ShowMemo = true;
        effects.Pictures.append(Hide(u"imgGut"));
        effects.Pictures.append(Show(u"imgSchlecht"));
    }
    return effects;
}
