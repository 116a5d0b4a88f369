#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/ChoiceDialog.h"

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
        QMessageBox dialog(QMessageBox::Question, box.caption, box.text, QMessageBox::Yes | QMessageBox::No,
                           QApplication::activeWindow());
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
        return dialog.exec() == QMessageBox::Yes;
    }

    int Choose(const Box &box, const QStringList &choices) override
    {
        TChoiceDialog dialog(box.caption, box.text, choices, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : -1;
    }
};

Presenter *g_presenter = nullptr;

Presenter &presenter()
{
    static WidgetPresenter widgets;
    return g_presenter ? *g_presenter : widgets;
}

void show(Kind kind, const QString &text)
{
    presenter().Show(Box{kind, text, Application_Title()});
}

}  // namespace

void SetPresenter(Presenter *p) { g_presenter = p; }
void ShowMessage(const QString &text) { show(Kind::Message, text); }
void ShowWarning(const QString &text) { show(Kind::Warning, text); }
void ShowError(const QString &text) { show(Kind::Error, text); }
bool AskYesNo(const QString &text) { return presenter().Ask(Box{Kind::Question, text, Application_Title()}); }
int Choose(const QString &text, const QStringList &choices)
{
    return presenter().Choose(Box{Kind::Question, text, Application_Title()}, choices);
}

}  // namespace Dialogs
