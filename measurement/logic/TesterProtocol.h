#pragma once
// What the measurement screen does with each line of the ESD tester. The class keeps the
// measurement values and decides; the screen only applies the returned effects.
//
// The screen applies the effects of one handled line in this order, then switches its
// close timer on (SwitchTimerOn) and empties the line buffer — for every handled line,
// also one that fits no rule:
//   1. ResetDisplay: the display part of the screen's reset — hide the eight result
//                    pictures, empty the value labels, hide and clear memFehler. Do not
//                    call Reset() here: the values were reset already, and rule 9 has
//                    filled in the failed verdict since;
//   2. MemoText:     replace the whole text of memFehler;
//   3. Overlay:      Fehlermeldung->Start(Text1, Text2, Errorcode);
//   4. Labels:       set each value label's text;
//   5. Store:        Speichere_Messung with Measurement() as they are now;
//   6. Pictures:     show or hide each picture, in the given order;
//   7. TimerInterval (0: leave it): SetTimerInterval(Timer1, ...);
//   8. MemoLines:    add each line to memFehler;
//   9. ShowMemo:     show memFehler.
// Storage comes before the verdict's picture, so a slow database delays the picture.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The values of the current measurement, read by the storage.
struct TesterMeasurement {
    QString sWert_Schuh_L;
    QString sWert_Schuh_R;
    QString sWert_Armband;
    QString sMessung_Fehlercode;
    bool bMesswert_OK = false;
};

struct PictureChange {
    QString Name;  // control name, e.g. "imgSchuh_L_Gut"
    bool Visible;
};

struct LabelChange {
    QString Name;  // "lblSchuh_L", "lblSchuh_R" or "lblArmband"
    QString Text;
};

struct ErrorOverlayTexts {
    QString Text1;
    QString Text2;
    QString Errorcode;
};

struct TesterLineEffects {
    bool ResetDisplay = false;
    std::optional<QString> MemoText;
    std::optional<ErrorOverlayTexts> Overlay;
    QVector<LabelChange> Labels;
    bool Store = false;
    QVector<PictureChange> Pictures;
    int TimerInterval = 0;
    QStringList MemoLines;
    bool ShowMemo = false;
};

// The texts a person reads (the reasons, the plea to hold longer) are in the language the
// station speaks at the moment the line arrives; what is stored never depends on it.
class TTesterProtocol {
    Q_DECLARE_TR_FUNCTIONS(TTesterProtocol)

public:
    static constexpr int IntervalAfterPass = 2000;
    static constexpr int IntervalAfterFailure = 5000;
    static constexpr int ValueTextLength = 20;

    const TesterMeasurement &Measurement() const { return m_measurement; }

    // The value part of the screen's reset: empties the four texts, the verdict is False.
    void Reset();

    // Tests the nine rules, each on its own and in order, on one complete line.
    TesterLineEffects HandleLine(const QString &line);

    // The line from its fourth character on, at most 20 characters, exactly as received.
    static QString ValueText(const QString &line);
    // The lines a failed verdict adds to memFehler: none for a code of 0 or below,
    // otherwise an empty line and then the reasons of the code's bits from 128 down to 1.
    static QStringList ReasonLines(int code);

private:
    TesterMeasurement m_measurement;
};
