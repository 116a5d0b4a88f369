/*
 * A rich-text label in the middle of the main screen that starts hidden. Each Show call sets its
 * colour and its time, shows and raises it, and restarts a single-shot timer whose timeout hides
 * it again.
 */
#include "kiosk/BadgeNotice.h"

#include "kiosk/logic/BadgeMatch.h"
#include "platform/widgets/DesignScaler.h"

#include <QTimer>

namespace {

// The one colour is used for both the text and the border.
QString styleIn(const char *colour)
{
    return QStringLiteral("background-color: rgba(16, 16, 16, 235); color: %1; border: 4px solid %1; border-radius: 14px;")
        .arg(QLatin1String(colour));
}

}  // namespace

TBadgeNotice::TBadgeNotice(TDesignScaler &scaler, QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("lblBadge"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::RichText);
    setStyleSheet(styleIn("#ffd23f"));
    scaler.Place(this, QRect(360, 427, 1200, 240), 34);
    hide();
    m_timer->setSingleShot(true);
    m_timer->setInterval(ShownMs);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void TBadgeNotice::Show(const BadgeMatch &match)
{
    setStyleSheet(styleIn("#ffd23f"));
    // Set again on each call, because ShowDoorOpen leaves the interval at DoorShownMs.
    m_timer->setInterval(ShownMs);
    // Both parts are escaped because the label renders rich text.
    setText(QStringLiteral("<b>%1</b><br>%2").arg(match.Title().toHtmlEscaped(), match.Text().toHtmlEscaped()));
    show();
    raise();
    // Starting a running timer restarts it, so each new notice gets its full time.
    m_timer->start();
}

void TBadgeNotice::ShowDoorOpen(const QString &text)
{
    setStyleSheet(styleIn("#3fd26b"));
    m_timer->setInterval(DoorShownMs);
    setText(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()));
    show();
    raise();
    m_timer->start();
}
