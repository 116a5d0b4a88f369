#pragma once
// The title every box shows as its caption, and the guard that keeps a failure from
// ending the station: what no handler caught is shown as the top-level error report.

#include <QString>

#include <exception>

QString Application_Title();
void Set_Application_Title(const QString &title);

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
