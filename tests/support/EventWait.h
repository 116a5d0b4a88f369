#pragma once
// Runs the event loop until done() holds or the time is up; false on time-out. Queued
// signals and timers of the station run meanwhile, as they do in the running station.

#include <functional>

bool WaitFor(const std::function<bool()> &done, int milliseconds = 5000);
