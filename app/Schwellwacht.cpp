/*
 * Builds and tears down the station's process-wide objects and runs the Qt event loop.
 * CreateGlobals makes the shared services first, then the screens and notices, and wires them
 * together. DestroyGlobals first unwires, then frees the windows in reverse order, and drops the
 * services last.
 */
#include "app/Schwellwacht.h"

#include "app/StationServices.h"
#include "app/StationWiring.h"

#include "config/uFDM.h"
#include "contacts/ufdmDB_Key.h"
#include "contacts/ufdmKontakt.h"
#include "kiosk/uFMain.h"
#include "measurement/uMessung.h"
#include "notices/uFEPA_Hinweis.h"
#include "notices/uFKurzmeldung.h"
#include "notices/uFehlermeldung.h"
#include "platform/ApplicationTitle.h"
#include "platform/DataFolder.h"
#include "platform/HeapTuning.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/StyleManager.h"
#include "platform/widgets/WidgetPresenter.h"

#include <QDir>

#include <memory>

const QString kApplicationTitle = QStringLiteral("Teststation Personenerdung");

namespace {
// Services() dereferences this, so it is only valid between CreateGlobals and DestroyGlobals,
// while the pointer is non-null.
std::unique_ptr<StationServices> g_services;
}

StationServices &Services()
{
    return *g_services;
}

QString DoorLogFolder()
{
    return QDir(StationDataFolder()).filePath(QStringLiteral("Tuer-Protokoll"));
}

void CreateGlobals()
{
    // The production variant only supplies the real measurement screen.
    CreateGlobals([] { return new TFMessung(); });
}

void CreateGlobals(const std::function<TFMessung *()> &makeMeasurementScreen)
{
    g_services = std::make_unique<StationServices>();
    FMain = new TFMain();
    FMessung = makeMeasurementScreen();
    FDM = new TFDM();
    fdmKontakt = new TfdmKontakt();
    fdmDB_Key = new TfdmDB_Key();
    Fehlermeldung = new TFehlermeldung();
    FEPA_Hinweis = new TFEPA_Hinweis();
    FKurzmeldung = new TFKurzmeldung();
    WireStation(*g_services);
}

namespace {

// Nulls the global after deleting it, so the wiring's lambdas that test the global see null, not a
// freed object.
template <typename T>
void destroy(T *&instance)
{
    delete instance;
    instance = nullptr;
}

}  // namespace

void DestroyGlobals()
{
    // Unwiring comes first: the tester check window, the PIN check and the front-window and
    // message seams go before the windows they reach are deleted.
    UnwireStation();
    destroy(FKurzmeldung);
    destroy(FEPA_Hinweis);
    destroy(Fehlermeldung);
    destroy(fdmDB_Key);
    destroy(fdmKontakt);
    destroy(FDM);
    destroy(FMessung);
    destroy(FMain);
    g_services.reset();
}

int RunStation(int argc, char **argv)
{
    // Called before the application object exists.
    KeepHeapNearItsUse();
    TApplication application(argc, argv);
    Dialogs::UseWidgetBoxes();
    TStyleManager::TrySetStyle(QStringLiteral("Metropolis UI Black"), true);
    Set_Application_Title(kApplicationTitle);
    QApplication::setApplicationName(kApplicationTitle);

    CreateGlobals();
    FMain->ShowMainWindow();
    // Closing the main window ends the loop.
    QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
    // DestroyGlobals runs only after the event loop has returned.
    const int code = application.exec();
    DestroyGlobals();
    return code == 0 ? 0 : code;
}
