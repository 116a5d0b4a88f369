/*
 * Creates a named plain-text Verdana label with the given weight and slant; the colour is inserted
 * verbatim into its style sheet over a transparent background.
 */
#include "platform/widgets/ScreenLabel.h"

#include <QFont>
#include <QLabel>

QLabel *MakeScreenLabel(QWidget *parent, const QString &name, const QString &text, const QString &colour, bool bold, bool italic)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    return label;
}
