#include "measurement/logic/CloseTimer.h"

#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

// These tests only ask whether a countdown was restarted: a restarted one has (nearly)
// its full interval left, one that kept running has lost at least the pause before.
// Precise timers, because a coarse one may report up to 5 % more time left.
namespace {
constexpr int kPauseMs = 300;
}

TEST(CloseTimer, SwitchingOnARunningTimerKeepsItsCountdown)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5000);
    SwitchTimerOn(timer);
    ASSERT_TRUE(timer.isActive());
    QThread::msleep(kPauseMs);
    SwitchTimerOn(timer);
    EXPECT_LE(timer.remainingTime(), 5000 - kPauseMs);
}

TEST(CloseTimer, TheSameIntervalChangesNothing)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5000);
    timer.start();
    QThread::msleep(kPauseMs);
    SetTimerInterval(timer, 5000);
    EXPECT_LE(timer.remainingTime(), 5000 - kPauseMs);
    EXPECT_TRUE(timer.isActive());
}

TEST(CloseTimer, ADifferentIntervalRestartsARunningCountdown)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(2000);
    timer.start();
    QThread::msleep(kPauseMs);
    SetTimerInterval(timer, 8000);
    EXPECT_EQ(timer.interval(), 8000);
    EXPECT_GT(timer.remainingTime(), 2000);
}

TEST(CloseTimer, IntervalOfAStoppedTimerTakesEffectWhenSwitchedOn)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(2000);
    SetTimerInterval(timer, 5000);
    EXPECT_FALSE(timer.isActive()) << "setting the interval does not switch the timer on";
    SwitchTimerOn(timer);
    EXPECT_EQ(timer.interval(), 5000);
    EXPECT_GT(timer.remainingTime(), 2000);
}
