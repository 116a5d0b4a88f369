#include "platform/widgets/WidgetPresenter.h"

#include "platform/Dialogs.h"
#include "platform/widgets/ChoiceDialog.h"

#include <QApplication>
#include <QMessageBox>

namespace Dialogs {
namespace {

class WidgetPresenter : public Presenter {
public:
    void Show(const Box &box) override
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        if (box.kind == Kind::Warning)
            icon = QMessageBox::Warning;
        else if (box.kind == Kind::Error)
            icon = QMessageBox::Critical;
        QMessageBox dialog(icon, box.caption, box.text, QMessageBox::Ok, QApplication::activeWindow());
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        dialog.exec();
    }

    bool Ask(const Box &box) override
    {
        QMessageBox dialog(QMessageBox::Question, box.caption, box.text, QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        return dialog.exec() == QMessageBox::Yes;
    }

    int Choose(const Box &box, const QStringList &choices) override
    {
        TChoiceDialog dialog(box.caption, box.text, choices, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
    }
};

}  // namespace

void UseWidgetBoxes()
{
    static WidgetPresenter widgets;
    SetPresenter(&widgets);
}

}  // namespace Dialogs
