#pragma once
// Keys as the window system delivers them, each with the platform's time stamp. Whether a
// run of keys is a badge reader's or a person's is told by the stamps alone, so a busy
// test machine cannot turn a reader into a slow typist, and nobody waits for a person's
// pace. The stamps follow one another across calls and keep the station's clock
// (Clock::MonotonicMs) from lagging behind them, for keys sent without a stamp.

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

namespace TimedKeys {

constexpr qint64 ReaderGapMs = 5;    // a reader types a key every few milliseconds
constexpr qint64 PersonGapMs = 150;  // a quick person

// Where each key goes: the widget that has the keyboard, as a window system decides.
using Target = std::function<QWidget *()>;

// One key (press and release), gapMs after the last one stamped.
void Key(const Target &target, int key, const QString &text, qint64 gapMs);
// Every character of text, each gapMs after the one before; Enter after the last when enter.
void Type(const Target &target, const QString &text, qint64 gapMs, bool enter = true);

}  // namespace TimedKeys
