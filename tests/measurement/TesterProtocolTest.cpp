/*
 * These tests exercise TTesterProtocol, which turns each received tester line into a
 * TesterLineEffects record and keeps the measurement values gathered so far. Display models the
 * result screen by applying those effects in a fixed order, so which pictures stay visible after
 * several lines depends on that order. The tests feed line sequences through HandleLine, then
 * check both the effects and the stored TesterMeasurement. They cover channel readings, pass and
 * coded-failure verdicts, the button-too-short code, non-integer codes, case-sensitive prefixes,
 * the close timer's interval, Reset, and the reason lines derived from code bits.
 */
#include "measurement/logic/TesterProtocol.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

// The order matters: ReasonLines maps bit b to kReasons[7 - b], so index 0 belongs to the bit
// worth 128 and index 7 to the bit worth 1.
const QString kReasons[] = {
    QStringLiteral("TBD (?"
                   "?)"),
    QStringLiteral("Messspannung fehlerhaft"),
    QStringLiteral("Schuh Rechts: Widerstand zu hoch"),
    QStringLiteral("Schuh Rechts: Widerstand zu tief"),
    QStringLiteral("Schuh Links: Widerstand zu hoch"),
    QStringLiteral("Schuh Links: Widerstand zu tief"),
    QStringLiteral("Handgelenkband: Widerstand zu hoch"),
    QStringLiteral("Handgelenkband: Widerstand zu tief)"),
};

// What the screen would show: the effects applied in their documented order to a
// model of the result display.
struct Display {
    QMap<QString, bool> visible;
    QMap<QString, QString> labels;
    QStringList memo;
    bool memoVisible = false;
    // This starts at the pass interval. A reading leaves it alone because its effect carries 0,
    // and a failure sets 5000.
    int interval = 2000;
    int stores = 0;
    QVector<TesterMeasurement> stored;
    QVector<ErrorOverlayTexts> overlays;

    // A picture no effect has touched counts as hidden.
    bool Visible(const QString &name) const { return visible.value(name, false); }

    // The order is: reset first, then memo text, overlay, labels, store, pictures, interval, memo
    // lines. Because the reset comes first, a line that both resets and shows a picture ends with
    // only that picture visible. The store copies protocol.Measurement() at the moment Apply runs,
    // so it sees whatever HandleLine already did to the values, including a reset.
    void Apply(const TTesterProtocol &protocol, const TesterLineEffects &e)
    {
        if (e.ResetDisplay) {
            for (auto it = visible.begin(); it != visible.end(); ++it)
                it.value() = false;
            labels.clear();
            memo.clear();
            memoVisible = false;
        }
        if (e.MemoText)
            memo = QStringList{*e.MemoText};
        if (e.Overlay)
            overlays.append(*e.Overlay);
        for (const LabelChange &label : e.Labels)
            labels[label.Name] = label.Text;
        if (e.Store) {
            ++stores;
            stored.append(protocol.Measurement());
        }
        for (const PictureChange &picture : e.Pictures)
            visible[picture.Name] = picture.Visible;
        // An interval of 0 means "leave the interval alone", not "set it to zero".
        if (e.TimerInterval != 0)
            interval = e.TimerInterval;
        // MemoLines are appended after any MemoText has replaced the memo.
        memo += e.MemoLines;
        if (e.ShowMemo)
            memoVisible = true;
    }

    // Each line's effects are applied before the next line is handled, so every store snapshots
    // the measurement as it was right after its own line.
    void Feed(TTesterProtocol &protocol, const QStringList &lines)
    {
        for (const QString &line : lines)
            Apply(protocol, protocol.HandleLine(line));
    }
};

bool NoEffects(const TesterLineEffects &e)
{
    // This holds only when every field of the effect record has its empty value: no reset, memo,
    // overlay, labels, store, pictures, interval, memo lines or show flag.
    return !e.ResetDisplay && !e.MemoText && !e.Overlay && e.Labels.isEmpty() && !e.Store && e.Pictures.isEmpty() && e.TimerInterval == 0
           && e.MemoLines.isEmpty() && !e.ShowMemo;
}

}  // namespace

TEST(TTesterProtocol, ValueTextIsTheRestOfTheLineWithItsBlankAtMostTwentyCharacters)
{
    // The value starts right after the three-letter prefix and keeps the blank. A bare "RSL" gives
    // an empty string.
    EXPECT_EQ(TTesterProtocol::ValueText(QStringLiteral("RSL 1.2E6")), QStringLiteral(" 1.2E6"));
    EXPECT_EQ(TTesterProtocol::ValueText(QStringLiteral("RSL OVR")), QStringLiteral(" OVR"));
    EXPECT_EQ(TTesterProtocol::ValueText(QStringLiteral("RSL")), QString());
    // The value is cut to 20 characters: the blank plus 19 digits.
    EXPECT_EQ(TTesterProtocol::ValueText(QStringLiteral("RSL 123456789012345678901234")), QStringLiteral(" 1234567890123456789"));
}

TEST(TTesterProtocol, ChannelLinesKeepTheirValueAndShowTheirPictures)
{
    struct Case {
        QString line;
        QString valueOf;  // "L", "R", "A"
        QVector<QPair<QString, bool>> pictures;
        QString label;
    };
    // The expected pictures differ by channel. An overload on RSL or RSR also hides that shoe's
    // good picture. A good RSR reading also hides its bad picture, while a good RSL reading leaves
    // the bad one alone. RHG only ever shows one picture.
    const Case cases[] = {
        {"RHG OVR", "A", {{"imgArmband_schlecht", true}}, "lblArmband"},
        {"RHG 1.1E6", "A", {{"imgArmband_gut", true}}, "lblArmband"},
        {"RSL OVR", "L", {{"imgSchuh_L_schlecht", true}, {"imgSchuh_L_Gut", false}}, "lblSchuh_L"},
        {"RSL 1.2E6", "L", {{"imgSchuh_L_Gut", true}}, "lblSchuh_L"},
        {"RSL", "L", {{"imgSchuh_L_Gut", true}}, "lblSchuh_L"},
        {"RSR OVR", "R", {{"imgSchuh_R_schlecht", true}, {"imgSchuh_R_gut", false}}, "lblSchuh_R"},
        {"RSR 2.5E6", "R", {{"imgSchuh_R_gut", true}, {"imgSchuh_R_schlecht", false}}, "lblSchuh_R"},
        // "RSL OVR " (trailing blank) is not the overload line: a reading with value " OVR ".
        {"RSL OVR ", "L", {{"imgSchuh_L_Gut", true}}, "lblSchuh_L"},
    };
    for (const Case &c : cases) {
        TTesterProtocol protocol;
        const TesterLineEffects e = protocol.HandleLine(c.line);
        const QString value = TTesterProtocol::ValueText(c.line);
        const TesterMeasurement &w = protocol.Measurement();
        EXPECT_EQ(c.valueOf == "L" ? w.sWert_Schuh_L : c.valueOf == "R" ? w.sWert_Schuh_R : w.sWert_Armband, value) << c.line.toStdString();
        // Exactly one of the three values is filled by a reading. When the value is empty, as for
        // a bare "RSL", all three stay empty.
        EXPECT_EQ(w.sWert_Schuh_L.isEmpty() + w.sWert_Schuh_R.isEmpty() + w.sWert_Armband.isEmpty(), value.isEmpty() ? 3 : 2)
            << c.line.toStdString();
        QVector<QPair<QString, bool>> pictures;
        for (const PictureChange &p : e.Pictures)
            pictures.append({p.Name, p.Visible});
        EXPECT_EQ(pictures, c.pictures) << c.line.toStdString();
        ASSERT_EQ(e.Labels.size(), 1) << c.line.toStdString();
        EXPECT_EQ(e.Labels[0].Name, c.label);
        EXPECT_EQ(e.Labels[0].Text, value);
        EXPECT_FALSE(e.Store);
        EXPECT_FALSE(e.ResetDisplay);
        EXPECT_EQ(e.TimerInterval, 0) << "a reading leaves the close timer's interval alone";
    }
}

TEST(TTesterProtocol, PrefixesAreCaseSensitiveAndTestedAtTheFirstCharacter)
{
    for (const char *line :
         {"rsl 1.2E6", "Rsl 1.2E6", "rhg OVR", "erg ok", "Erg 5", " RSL 1.2E6", "\x01RSL 1", "XERG OK", "", "RS", "ER"}) {
        TTesterProtocol protocol;
        const TesterLineEffects e = protocol.HandleLine(QString::fromLatin1(line));
        EXPECT_TRUE(NoEffects(e)) << line;
        EXPECT_TRUE(protocol.Measurement().sWert_Schuh_L.isEmpty()) << line;
    }
}

TEST(TTesterProtocol, PassStoresWithTheValuesReceivedSoFar)
{
    TTesterProtocol protocol;
    Display display;
    display.Feed(protocol, {"RSL 1.2E6", "RHG OVR"});
    const TesterLineEffects e = protocol.HandleLine(QStringLiteral("ERG OK"));
    EXPECT_TRUE(e.Store);
    // A pass sets the 2000 ms interval, stores, and shows only imgGut, without showing the memo.
    EXPECT_EQ(e.TimerInterval, 2000);
    EXPECT_FALSE(e.ShowMemo);
    ASSERT_EQ(e.Pictures.size(), 1);
    EXPECT_EQ(e.Pictures[0].Name, QStringLiteral("imgGut"));
    EXPECT_TRUE(e.Pictures[0].Visible);
    const TesterMeasurement &w = protocol.Measurement();
    EXPECT_TRUE(w.bMesswert_OK);
    EXPECT_EQ(w.sWert_Schuh_L, QStringLiteral(" 1.2E6"));
    EXPECT_EQ(w.sWert_Schuh_R, QString()) << "a channel that sent nothing is stored empty";
    EXPECT_EQ(w.sWert_Armband, QStringLiteral(" OVR"));
    EXPECT_EQ(w.sMessung_Fehlercode, QString());
}

TEST(TTesterProtocol, FailedVerdictDecodesItsCodeFromTheHighestBit)
{
    const struct {
        const char *line;
        QString code;
        QStringList memo;
    } cases[] = {
        {"ERG 5", " 5", {"", kReasons[5], kReasons[7]}},
        {"ERG 0", " 0", {}},
        {"ERG 256", " 256", {"", kReasons[0], kReasons[1], kReasons[2], kReasons[3], kReasons[4], kReasons[5], kReasons[6], kReasons[7]}},
        {"ERG 255", " 255", {"", kReasons[0], kReasons[1], kReasons[2], kReasons[3], kReasons[4], kReasons[5], kReasons[6], kReasons[7]}},
        {"ERG 48", " 48", {"", kReasons[2], kReasons[3]}},
        {"ERG +2", " +2", {"", kReasons[6]}},
        {"ERG   1", "   1", {"", kReasons[7]}},
        {"ERG -3", " -3", {}},
    };
    for (const auto &c : cases) {
        TTesterProtocol protocol;
        Display display;
        display.Feed(protocol, {"RSR OVR", "ERG OK"});  // an earlier pass does not survive a failure
        display.Feed(protocol, {QString::fromLatin1(c.line)});
        // Two stores are expected: the earlier pass and this failure.
        ASSERT_EQ(display.stored.size(), 2) << c.line;
        const TesterMeasurement &w = display.stored.last();
        EXPECT_FALSE(w.bMesswert_OK) << c.line;
        EXPECT_EQ(w.sMessung_Fehlercode, c.code) << c.line;
        // No reset happens on a coded failure, so the RSR value from before the pass is stored
        // with it.
        EXPECT_EQ(w.sWert_Schuh_R, QStringLiteral(" OVR")) << c.line;
        EXPECT_EQ(display.memo, c.memo) << c.line;
        EXPECT_TRUE(display.memoVisible) << c.line;
        EXPECT_EQ(display.interval, 5000) << c.line;
        EXPECT_TRUE(display.Visible("imgSchlecht")) << c.line;
        EXPECT_FALSE(display.Visible("imgGut")) << "a failure hides a good badge: " << c.line;
    }
}

TEST(TTesterProtocol, ButtonReleasedTooEarlyResetsRaisesTheOverlayAndStoresAFailure)
{
    TTesterProtocol protocol;
    Display display;
    display.Feed(protocol, {"RSL 1.2E6", "RSR 2.5E6", "RHG 1.1E6"});
    // -10 is the one code that resets the display. Since the store is applied after the reset, the
    // stored measurement has empty readings but keeps the code.
    const TesterLineEffects e = protocol.HandleLine(QStringLiteral("ERG -10"));
    display.Apply(protocol, e);

    EXPECT_TRUE(e.ResetDisplay);
    ASSERT_TRUE(e.Overlay.has_value());
    EXPECT_EQ(e.Overlay->Text1, QStringLiteral("Die Taste wurde zuwenig lange gedrückt!"));
    EXPECT_EQ(e.Overlay->Text2, QStringLiteral("Bitte halten Sie die Taste für mindestens 2 Sekunden gedrückt!"));
    EXPECT_EQ(e.Overlay->Errorcode, QString());
    EXPECT_TRUE(e.MemoLines.isEmpty());

    ASSERT_EQ(display.stored.size(), 1);
    const TesterMeasurement &w = display.stored[0];
    EXPECT_FALSE(w.bMesswert_OK);
    EXPECT_EQ(w.sMessung_Fehlercode, QStringLiteral(" -10"));
    EXPECT_EQ(w.sWert_Schuh_L, QString()) << "the reset emptied the readings before the store";
    EXPECT_EQ(w.sWert_Schuh_R, QString());
    EXPECT_EQ(w.sWert_Armband, QString());

    // The memo comes from MemoText alone, because this failure carries no reason lines.
    EXPECT_EQ(display.memo, QStringList{QStringLiteral("Bitte länger gedrückt halten!")});
    EXPECT_TRUE(display.memoVisible);
    EXPECT_EQ(display.interval, 5000);
    EXPECT_FALSE(display.Visible("imgSchuh_L_Gut"));
    EXPECT_FALSE(display.Visible("imgArmband_gut"));
    EXPECT_TRUE(display.Visible("imgSchlecht"));
}

// Mended: the station used to stop in the middle of such a line (no timer, the line
// kept in the buffer); it now counts as a failed verdict like any other.
TEST(TTesterProtocol, VerdictWithoutAnIntegerCodeIsAFailureStoredAsReceived)
{
    // The code is stored as the text after the first three characters, so "ERGO" gives "O". A
    // number too large for an int still counts as a failure, with no reason lines.
    const std::pair<const char *, QString> cases[] = {
        {"ERG", ""},
        {"ERG OK ", " OK "},
        {"ERG abc", " abc"},
        {"ERG 5 ", " 5 "},
        {"ERG 1.5", " 1.5"},
        {"ERGO", "O"},
        {"ERG 99999999999", " 99999999999"},
    };
    for (const auto &[line, code] : cases) {
        TTesterProtocol protocol;
        Display display;
        display.Feed(protocol, {"RSL 1.2E6", QString::fromLatin1(line)});
        ASSERT_EQ(display.stored.size(), 1) << line;
        EXPECT_FALSE(display.stored[0].bMesswert_OK) << line;
        EXPECT_EQ(display.stored[0].sMessung_Fehlercode, code) << line;
        EXPECT_EQ(display.stored[0].sWert_Schuh_L, QStringLiteral(" 1.2E6")) << line;
        // Without an integer code there are no reason lines, but the memo is still made visible.
        EXPECT_TRUE(display.memo.isEmpty()) << line;
        EXPECT_TRUE(display.memoVisible) << line;
        EXPECT_EQ(display.interval, 5000) << line;
        EXPECT_TRUE(display.Visible("imgSchlecht")) << line;
    }
}

TEST(TTesterProtocol, WhatThePersonSeesAfterSeveralLinesOfOneChannel)
{
    // Stacking, bottom to top: grey, bad, good. Visible pictures after the lines:
    const struct {
        QStringList lines;
        QStringList visible;
    } cases[] = {
        {{"RHG OVR", "RHG 1.1E6"}, {"imgArmband_schlecht", "imgArmband_gut"}},
        {{"RHG 1.1E6", "RHG OVR"}, {"imgArmband_schlecht", "imgArmband_gut"}},
        {{"RSL OVR", "RSL 1.2E6"}, {"imgSchuh_L_schlecht", "imgSchuh_L_Gut"}},
        {{"RSL 1.2E6", "RSL OVR"}, {"imgSchuh_L_schlecht"}},
        {{"RSR OVR", "RSR 2.5E6"}, {"imgSchuh_R_gut"}},
        {{"RSR 2.5E6", "RSR OVR"}, {"imgSchuh_R_schlecht"}},
        {{"ERG 4", "ERG OK"}, {"imgSchlecht", "imgGut"}},
        {{"ERG OK", "ERG 4"}, {"imgSchlecht"}},
    };
    for (const auto &c : cases) {
        TTesterProtocol protocol;
        Display display;
        display.Feed(protocol, c.lines);
        QStringList visible;
        for (auto it = display.visible.cbegin(); it != display.visible.cend(); ++it)
            if (it.value())
                visible.append(it.key());
        QStringList expected = c.visible;
        // Both lists are sorted, because the QMap iterates in key order rather than in the order
        // the case lists its pictures.
        expected.sort();
        visible.sort();
        EXPECT_EQ(visible, expected) << c.lines.join(" | ").toStdString();
    }
}

TEST(TTesterProtocol, ReadingAfterOverloadKeepsTheLastValue)
{
    TTesterProtocol protocol;
    Display display;
    display.Feed(protocol, {"RHG OVR", "RHG 1.1E6"});
    EXPECT_EQ(protocol.Measurement().sWert_Armband, QStringLiteral(" 1.1E6"));
    EXPECT_EQ(display.labels.value("lblArmband"), QStringLiteral(" 1.1E6"));
}

TEST(TTesterProtocol, IntervalFollowsTheLastVerdict)
{
    TTesterProtocol protocol;
    EXPECT_EQ(protocol.HandleLine(QStringLiteral("ERG OK")).TimerInterval, 2000);
    EXPECT_EQ(protocol.HandleLine(QStringLiteral("ERG 3")).TimerInterval, 5000);
    // A reading and an unknown line both leave the interval alone with 0. Only verdicts set it.
    EXPECT_EQ(protocol.HandleLine(QStringLiteral("RSL 1")).TimerInterval, 0);
    EXPECT_EQ(protocol.HandleLine(QStringLiteral("ERG -10")).TimerInterval, 5000);
    EXPECT_EQ(protocol.HandleLine(QStringLiteral("unbekannt")).TimerInterval, 0);
}

TEST(TTesterProtocol, ResetEmptiesTheValues)
{
    TTesterProtocol protocol;
    for (const char *line : {"RSL 1", "RSR 2", "RHG 3", "ERG OK", "ERG 7"})
        protocol.HandleLine(QString::fromLatin1(line));
    // The last verdict is a pass, so bMesswert_OK is true just before Reset. The check below shows
    // that Reset clears the flag as well as every value.
    protocol.HandleLine(QStringLiteral("ERG OK"));
    protocol.Reset();
    const TesterMeasurement &w = protocol.Measurement();
    EXPECT_TRUE(w.sWert_Schuh_L.isEmpty() && w.sWert_Schuh_R.isEmpty() && w.sWert_Armband.isEmpty() && w.sMessung_Fehlercode.isEmpty());
    EXPECT_FALSE(w.bMesswert_OK);
}

TEST(TTesterProtocol, ReasonLinesOfEachSingleBit)
{
    for (int bit = 0; bit < 8; ++bit) {
        // Each single bit gives a blank line followed by one reason. For example, 1 << 0 gives
        // kReasons[7], and 1 << 7 gives kReasons[0].
        const QStringList lines = TTesterProtocol::ReasonLines(1 << bit);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], QString());
        EXPECT_EQ(lines[1], kReasons[7 - bit]);
    }
}
