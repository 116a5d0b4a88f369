#pragma once
// The guard that keeps a failure from ending the station: what no handler caught is
// shown as the top-level error report.

#include <exception>

// Runs fn; a failure that escapes it is shown as the top-level error report.
// Timer and event handlers that Qt calls directly go through here.
template <typename Fn>
void RunGuarded(Fn &&fn);

void ShowTopLevelError(const std::exception &e);

template <typename Fn>
void RunGuarded(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        ShowTopLevelError(e);
    }
}
