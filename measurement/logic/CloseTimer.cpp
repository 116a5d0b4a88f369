#include "measurement/logic/CloseTimer.h"

#include <QTimer>

void SwitchTimerOn(QTimer &timer)
{
    if (!timer.isActive())
        timer.start();
}

void SetTimerInterval(QTimer &timer, int milliseconds)
{
    if (timer.interval() != milliseconds)
        timer.setInterval(milliseconds);  // restarts a running countdown, as intended
}
