#pragma once
// A modal list to pick one entry from, sized for a finger on the kiosk's touch screen:
// large rows, large buttons, nothing that needs a keyboard or a mouse wheel.

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TChoiceDialog : public QDialog {
    Q_OBJECT
public:
    TChoiceDialog(const QString &caption, const QString &text, const QStringList &choices, QWidget *parent = nullptr);

    // The index of the entry picked; -1 while none is.
    int Chosen() const;

    QListWidget *List;
    QPushButton *OkButton;
    QPushButton *CancelButton;
};
