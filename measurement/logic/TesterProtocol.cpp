#include "measurement/logic/TesterProtocol.h"

#include "platform/Convert.h"

namespace {

struct Reason {
    int Weight;
    const char *Text;  // German, UTF-8: the source of its translations
};

// The closing parenthesis of the last text is how the station has always shown it.
constexpr Reason kReasons[] = {
    {128, QT_TRANSLATE_NOOP("TTesterProtocol", "TBD (?\?)")},  // "?\?": "??)" would read as a trigraph
    {64, QT_TRANSLATE_NOOP("TTesterProtocol", "Messspannung fehlerhaft")},
    {32, QT_TRANSLATE_NOOP("TTesterProtocol", "Schuh Rechts: Widerstand zu hoch")},
    {16, QT_TRANSLATE_NOOP("TTesterProtocol", "Schuh Rechts: Widerstand zu tief")},
    {8, QT_TRANSLATE_NOOP("TTesterProtocol", "Schuh Links: Widerstand zu hoch")},
    {4, QT_TRANSLATE_NOOP("TTesterProtocol", "Schuh Links: Widerstand zu tief")},
    {2, QT_TRANSLATE_NOOP("TTesterProtocol", "Handgelenkband: Widerstand zu hoch")},
    {1, QT_TRANSLATE_NOOP("TTesterProtocol", "Handgelenkband: Widerstand zu tief)")},
};

// Rules 2 to 7: each channel has an overload line ("RSL OVR") and a reading line (any
// other line with the prefix). They differ only in what the other colour does.
struct ChannelRule {
    const char16_t *Prefix;
    QString TesterMeasurement::*Value;
    const char16_t *Label;
    const char16_t *BadPicture;
    const char16_t *GoodPicture;
    bool OverloadHidesGood;  // a left or right shoe's OVR hides its good footprint
    bool ReadingHidesBad;    // only a right shoe's reading hides its bad footprint
};

const ChannelRule kChannels[] = {
    {u"RHG", &TesterMeasurement::sWert_Armband, u"lblArmband", u"imgArmband_schlecht", u"imgArmband_gut", false, false},
    {u"RSL", &TesterMeasurement::sWert_Schuh_L, u"lblSchuh_L", u"imgSchuh_L_schlecht", u"imgSchuh_L_Gut", true, false},
    {u"RSR", &TesterMeasurement::sWert_Schuh_R, u"lblSchuh_R", u"imgSchuh_R_schlecht", u"imgSchuh_R_gut", true, true},
};

PictureChange Show(const char16_t *name)
{
    return {QString::fromUtf16(name), true};
}
PictureChange Hide(const char16_t *name)
{
    return {QString::fromUtf16(name), false};
}

}  // namespace

void TTesterProtocol::Reset()
{
    m_measurement = TesterMeasurement{};
}

QString TTesterProtocol::ValueText(const QString &line)
{
    return line.mid(3, ValueTextLength);
}

QStringList TTesterProtocol::ReasonLines(int code)
{
    QStringList lines;
    if (code <= 0)
        return lines;
    lines.append(QString());
    int rest = code;
    for (const Reason &reason : kReasons) {
        if (rest >= reason.Weight) {
            lines.append(tr(reason.Text));
            rest -= reason.Weight;
        }
    }
    return lines;
}

TesterLineEffects TTesterProtocol::HandleLine(const QString &line)
{
    TesterLineEffects effects;
    const QString value = ValueText(line);
    const auto is = [&line](const char16_t *text) { return line == QString::fromUtf16(text); };
    const auto begins = [&line](const char16_t *prefix) { return line.startsWith(QString::fromUtf16(prefix)); };

    // 1: the button was released too early
    if (is(u"ERG -10")) {
        Reset();
        effects.ResetDisplay = true;
        effects.MemoText = tr("Bitte länger gedrückt halten!");
        effects.Overlay = ErrorOverlayTexts{tr("Die Taste wurde zuwenig lange gedrückt!"),
                                            tr("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"), QString()};
    }
    // 2 to 7: the three channels, wrist strap, left shoe, right shoe
    for (const ChannelRule &channel : kChannels) {
        const QString prefix = QString::fromUtf16(channel.Prefix);
        const bool overload = line == prefix + QStringLiteral(" OVR");
        if (!overload && !line.startsWith(prefix))
            continue;
        if (overload) {
            effects.Pictures.append(Show(channel.BadPicture));
            if (channel.OverloadHidesGood)
                effects.Pictures.append(Hide(channel.GoodPicture));
        } else {
            effects.Pictures.append(Show(channel.GoodPicture));
            if (channel.ReadingHidesBad)
                effects.Pictures.append(Hide(channel.BadPicture));
        }
        m_measurement.*channel.Value = value;
        effects.Labels.append({QString::fromUtf16(channel.Label), value});
    }
    // 8: passed
    if (is(u"ERG OK")) {
        m_measurement.bMesswert_OK = true;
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
        m_measurement.sMessung_Fehlercode = value;
        m_measurement.bMesswert_OK = false;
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
