#include "kiosk/BadgeNotice.h"

#include "kiosk/logic/BadgeMatch.h"
#include "platform/widgets/DesignScaler.h"

#include <QTimer>

TBadgeNotice::TBadgeNotice(TDesignScaler &scaler, QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("lblBadge"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setStyleSheet(
        QStringLiteral("background-color: rgba(16, 16, 16, 235); color: #ffd23f; border: 4px solid #ffd23f; border-radius: 14px;"));
    scaler.Place(this, QRect(360, 427, 1200, 240), 34);
    hide();
    m_timer->setSingleShot(true);
    m_timer->setInterval(ShownMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void TBadgeNotice::Show(const BadgeMatch &match)
{
    setText(QStringLiteral("<b>%1</b><br>%2").arg(match.Title().toHtmlEscaped(), match.Text().toHtmlEscaped()));
    show();
    raise();
    m_timer->start();
}
