#include "platform/widgets/WidgetPresenter.h"

#include "platform/Dialogs.h"
#include "platform/widgets/StationBox.h"

namespace Dialogs {
namespace {

// Every box is a layer over the station's window in front (see TWindowLayer): placed in
// the middle of the screen and scaled to it on any platform, where a window of its own
// would be put at the top left or over the whole screen by a Wayland compositor.
class WidgetPresenter : public Presenter {
public:
    void Show(const Box &box) override
    {
        TStationBox dialog(box.caption, box.text, {QStringLiteral("OK")});
        dialog.Exec();
    }

    bool Ask(const Box &box) override
    {
        // The captions the station has always shown (docs/Meldungen.md, B5).
        TStationBox dialog(box.caption, box.text, {QStringLiteral("No"), QStringLiteral("Yes")});
        return dialog.Exec() == 1;
    }

    int Choose(const Box &box, const QStringList &choices) override
    {
        TStationBox dialog(box.caption, box.text, {QStringLiteral("Abbrechen"), QStringLiteral("Verbinden")}, choices);
        return dialog.Exec() == 1 ? dialog.Chosen() : -1;
    }
};

}  // namespace

void UseWidgetBoxes()
{
    static WidgetPresenter widgets;
    SetPresenter(&widgets);
}

}  // namespace Dialogs
