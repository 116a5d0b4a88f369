#include "platform/Dialogs.h"

#include "platform/ApplicationTitle.h"
#include "platform/StationLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTimer>

#include <deque>

namespace Dialogs {
namespace {

// Without a presenter (tools, a station before its window exists) a box is written to
// the log and answered with No / nothing chosen.
class LogPresenter : public Presenter {
public:
    void Show(const Box &box) override { StationLog::Write(QStringLiteral("Meldung: ") + box.text); }
    bool Ask(const Box &box) override
    {
        StationLog::Write(QStringLiteral("Frage ohne Antwort: ") + box.text);
        return false;
    }
    int Choose(const Box &box, const QStringList &) override
    {
        StationLog::Write(QStringLiteral("Auswahl ohne Antwort: ") + box.text);
        return -1;
    }
};

Presenter *g_presenter = nullptr;
int g_open = 0;           // boxes open right now (a box may open another)
std::deque<Box> g_queue;  // queued boxes; the front is open while it is shown
bool g_showScheduled = false;
std::function<void(const QString &)> g_shortMessages;

Presenter &presenter()
{
    static LogPresenter log;
    return g_presenter ? *g_presenter : log;
}

// Boxes belong to the application's own thread. Code that runs on a worker thread of a
// service (the web overview saves contacts there) has no one to show a box to: its text
// goes to the service's log, questions are answered with No.
bool offMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

void logFromWorker(const QString &what, const QString &text)
{
    qWarning().noquote() << what << text;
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
    if (offMainThread()) {
        logFromWorker(QStringLiteral("Meldung:"), text);
        return;
    }
    const OpenBox open;
    presenter().Show(Box{kind, text, Application_Title()});
}

}  // namespace

void SetPresenter(Presenter *p)
{
    g_presenter = p;
}
void ShowMessage(const QString &text)
{
    show(Kind::Message, text);
}
void ShowWarning(const QString &text)
{
    show(Kind::Warning, text);
}
void ShowError(const QString &text)
{
    show(Kind::Error, text);
}

bool AskYesNo(const QString &text)
{
    if (offMainThread()) {
        logFromWorker(QStringLiteral("Frage ohne Antwort:"), text);
        return false;
    }
    const OpenBox open;
    return presenter().Ask(Box{Kind::Question, text, Application_Title()});
}

int Choose(const QString &text, const QStringList &choices)
{
    if (offMainThread()) {
        logFromWorker(QStringLiteral("Auswahl ohne Antwort:"), text);
        return -1;
    }
    const OpenBox open;
    return presenter().Choose(Box{Kind::Question, text, Application_Title()}, choices);
}

void Queue(Kind kind, const QString &text)
{
    if (offMainThread()) {
        logFromWorker(QStringLiteral("Meldung:"), text);
        return;
    }
    for (const Box &waiting : g_queue) {
        if (waiting.text == text)
            return;  // open (the front while shown) or waiting already
    }
    g_queue.push_back(Box{kind, text, Application_Title()});
    if (g_open == 0)
        scheduleNext();
}

void SetShortMessageSink(std::function<void(const QString &)> sink)
{
    g_shortMessages = std::move(sink);
}

void ShortMessage(const QString &text)
{
    if (offMainThread())
        return;
    if (g_shortMessages)
        g_shortMessages(text);
}

bool BoxOpen()
{
    return g_open > 0;
}

int QueuedBoxes()
{
    return int(g_queue.size());
}

}  // namespace Dialogs
