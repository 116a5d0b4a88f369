/*
 * Paints a panel through its style sheet and keeps the colour as a property. A panel that was
 * never painted reads back an invalid colour.
 */
#include "platform/widgets/PanelColour.h"

#include <QVariant>
#include <QWidget>

void PaintPanel(QWidget *panel, const QColor &colour)
{
    panel->setAutoFillBackground(true);
    panel->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    panel->setProperty("colour", colour);
}

QColor PanelColour(const QWidget *panel)
{
    return panel->property("colour").value<QColor>();
}
