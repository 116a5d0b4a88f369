#pragma once
// A panel painted in one colour (the frames of the grid, the app bar). The colour is kept
// in the panel's "colour" property as well, so that it can be read back without painting.

#include <QColor>

class QWidget;

void PaintPanel(QWidget *panel, const QColor &colour);
QColor PanelColour(const QWidget *panel);
