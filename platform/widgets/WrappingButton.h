#pragma once
// A push button whose caption wraps onto further lines at word boundaries, centred,
// where a plain button would cut a long caption off. It looks like every other button
// of the style; only the caption is laid out differently.

#include <QPushButton>

class TWrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
