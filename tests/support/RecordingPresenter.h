#pragma once
// Stands in for the modal boxes in tests: records every box and answers questions.

#include "platform/Dialogs.h"

#include <QStringList>
#include <functional>
#include <vector>

class RecordingPresenter : public Dialogs::Presenter {
public:
    void Show(const Dialogs::Box &box) override
    {
        boxes.push_back(box);
        // What happens while a real box would be up (its modal loop runs the timers).
        if (whileOpen)
            whileOpen(box);
    }
    bool Ask(const Dialogs::Box &box) override
    {
        boxes.push_back(box);
        return answerYes;
    }
    int Choose(const Dialogs::Box &box, const QStringList &offered) override
    {
        boxes.push_back(box);
        choices = offered;
        return choice;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const auto &box : boxes)
            texts << box.text;
        return texts;
    }
    void Clear()
    {
        boxes.clear();
        whileOpen = nullptr;
        choices.clear();
        choice = -1;
    }

    std::vector<Dialogs::Box> boxes;
    std::function<void(const Dialogs::Box &)> whileOpen;
    bool answerYes = false;
    QStringList choices;  // what the last list offered
    int choice = -1;      // the answer to a list: cancelled
};

// The presenter that the test main installs for the whole run.
RecordingPresenter &Boxes();
