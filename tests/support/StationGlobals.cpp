/*
 * Builds and clears the station's globals around one test. The clock, the settings flag, the
 * recorded boxes and the photo folder are reset both before CreateGlobals and after
 * DestroyGlobals. SettleStation alternates between waiting on the database worker and the photo
 * loader and pumping events, until neither has work left.
 */
#include "tests/support/StationGlobals.h"

#include "app/Schwellwacht.h"
#include "app/StationServices.h"
#include "config/uFDM.h"
#include "employees/PhotoStore.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "platform/Clock.h"
#include "tests/support/RecordingPresenter.h"

#include <QCoreApplication>
#include <QDir>

StationGlobals::StationGlobals(const Options &options)
{
    // Reset first, so that leftovers of an earlier test never reach the new globals.
    ResetBesideGlobals();
    if (options.fixedNow)
        Clock::SetFixedForTesting(*options.fixedNow);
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
    Clock::ResetForTesting();
    bEinstellungen_gelesen = false;
    Boxes().Clear();
    // The test program's own cache folder (TestMain): every test starts with an empty store.
    QDir(TPhotoStore::DefaultFolder()).removeRecursively();
}

bool SettleStation(int timeoutMs)
{
    do {
        if (!Services().Worker.WaitForIdle(timeoutMs) || (FMain && !FMain->Loader().WaitForPhotos(timeoutMs)))
            return false;
        QCoreApplication::processEvents();
    } while (Services().Worker.Pending() > 0 || (FMain && FMain->PhotosLoading()));
    return true;
}
