// Shared main of the test programs: an offscreen application with the station's title,
// and every modal box recorded instead of shown.

#include "app/Schwellwacht.h"
#include "platform/ApplicationTitle.h"
#include "platform/widgets/Application.h"
#include "tests/support/RecordingPresenter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
RecordingPresenter *g_boxes = nullptr;
}

RecordingPresenter &Boxes()
{
    return *g_boxes;
}

int main(int argc, char **argv)
{
    // GoogleTest's discovery and plain runs start us without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Photos kept between runs go into a folder of this program's run, never into the
    // user's own store (nor into that of a test program running beside).
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    Set_Application_Title(kApplicationTitle);
    RecordingPresenter boxes;
    g_boxes = &boxes;
    Dialogs::SetPresenter(&boxes);
    const int result = RUN_ALL_TESTS();
    Dialogs::SetPresenter(nullptr);
    return result;
}
