#include "tests/support/StationGlobals.h"

#include "app/Schwellwacht.h"
#include "config/uFDM.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "tests/support/RecordingPresenter.h"

StationGlobals::StationGlobals(const Options &options)
{
    ResetBesideGlobals();
    if (options.fixedNow)
        Clock::SetFixed(*options.fixedNow);
    if (options.measurementScreen)
        CreateGlobals(options.measurementScreen);
    else
        CreateGlobals();
}

StationGlobals::~StationGlobals()
{
    DestroyGlobals();
    ResetBesideGlobals();
}

void StationGlobals::ResetBesideGlobals()
{
    Clock::Reset();
    bEinstellungen_gelesen = false;
    Boxes().Clear();
}
