#include "platform/widgets/WrappingButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void TWrappingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    // The style draws the button as always, without its caption ...
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    // ... which goes into the button's content area, wrapped.
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption, QPalette::ButtonText);
}
