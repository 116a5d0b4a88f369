#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/ChoiceDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <deque>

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
int g_open = 0;                // boxes open right now (a box may open another)
std::deque<Box> g_queue;       // queued boxes; the front is open while it is shown
bool g_showScheduled = false;
std::function<void(const QString &)> g_shortMessages;

Presenter &presenter()
{
    static WidgetPresenter widgets;
    return g_presenter ? *g_presenter : widgets;
}

void scheduleNext();

// Counts a box as open while the presenter shows it; the queue goes on after the last.
struct OpenBox {
    OpenBox() { ++g_open; }
    ~OpenBox()
    {
        if (--g_open == 0)
            scheduleNext();
    }
    OpenBox(const OpenBox &) = delete;
    OpenBox &operator=(const OpenBox &) = delete;
};

void showNext()
{
    g_showScheduled = false;
    if (g_open > 0 || g_queue.empty())
        return;
    const Box box = g_queue.front();
    {
        const OpenBox open;
        presenter().Show(box);
        g_queue.pop_front();
    }
}

void scheduleNext()
{
    if (g_showScheduled || g_queue.empty() || !QCoreApplication::instance())
        return;
    g_showScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &showNext);
}

void show(Kind kind, const QString &text)
{
    const OpenBox open;
    presenter().Show(Box{kind, text, Application_Title()});
}

}  // namespace

void SetPresenter(Presenter *p) { g_presenter = p; }
void ShowMessage(const QString &text) { show(Kind::Message, text); }
void ShowWarning(const QString &text) { show(Kind::Warning, text); }
void ShowError(const QString &text) { show(Kind::Error, text); }

bool AskYesNo(const QString &text)
{
    const OpenBox open;
    return presenter().Ask(Box{Kind::Question, text, Application_Title()});
}

int Choose(const QString &text, const QStringList &choices)
{
    const OpenBox open;
    return presenter().Choose(Box{Kind::Question, text, Application_Title()}, choices);
}

void Queue(Kind kind, const QString &text)
{
    for (const Box &waiting : g_queue) {
        if (waiting.text == text)
            return;  // open (the front while shown) or waiting already
    }
    g_queue.push_back(Box{kind, text, Application_Title()});
    if (g_open == 0)
        scheduleNext();
}

void SetShortMessageSink(std::function<void(const QString &)> sink) { g_shortMessages = std::move(sink); }

void ShortMessage(const QString &text)
{
    if (g_shortMessages)
        g_shortMessages(text);
}

bool BoxOpen() { return g_open > 0; }

int QueuedBoxes() { return int(g_queue.size()); }

}  // namespace Dialogs
