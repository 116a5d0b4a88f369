#pragma once
// The measurement screen's close timer keeps the habits of the timer the station was
// written against, which QTimer does not share (QTimer restarts on every start() and on
// every setInterval() while it runs):
//   switching on a running timer leaves its countdown alone;
//   setting the interval it already has changes nothing;
//   setting a different interval while it runs restarts the countdown.

class QTimer;

void SwitchTimerOn(QTimer &timer);
void SetTimerInterval(QTimer &timer, int milliseconds);
