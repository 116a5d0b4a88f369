#pragma once
// Every modal box of the station goes through here. The running station shows real
// boxes; tests install a presenter that records the text and answers for the person.

#include <QString>
#include <QStringList>

#include <functional>

namespace Dialogs {

enum class Kind { Message, Warning, Error, Question };

struct Box {
    Kind kind = Kind::Message;
    QString text;
    QString caption;
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows a box with one OK button and returns when it is closed.
    virtual void Show(const Box &box) = 0;
    // Shows a box with Yes and No; true for Yes.
    virtual bool Ask(const Box &box) = 0;
    // Shows a list to pick one entry from; the index picked, or -1 when cancelled.
    virtual int Choose(const Box &box, const QStringList &choices) = 0;
};

// nullptr: no boxes (they are written to the station's log and answered with No).
void SetPresenter(Presenter *presenter);

// Plain box, one OK button, the application title as caption.
void ShowMessage(const QString &text);
// Warning box with an OK button.
void ShowWarning(const QString &text);
// The top-level report of a failure that no guard caught.
void ShowError(const QString &text);
// Confirmation with Yes and No.
bool AskYesNo(const QString &text);
// A list to pick one entry from, sized for a finger; the index, or -1 when cancelled.
int Choose(const QString &text, const QStringList &choices);

// Shows a box later, from the event loop, so that the caller never waits for it. One
// box at a time: the next waits until the open one is closed; a box with the same text
// as the one open or one waiting is not shown again.
void Queue(Kind kind, const QString &text);
// A short message that closes by itself ("gespeichert"). The station shows it in its
// short-message window (wired at start-up); without a sink nothing is shown.
void SetShortMessageSink(std::function<void(const QString &)> sink);
void ShortMessage(const QString &text);

// True while any box is open (a kiosk's timers wait meanwhile).
bool BoxOpen();
// Boxes queued and not yet shown.
int QueuedBoxes();

}  // namespace Dialogs
