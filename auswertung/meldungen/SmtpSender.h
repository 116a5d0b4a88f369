#pragma once
// Sends one mail through libcurl's SMTP: STARTTLS required (or TLS from the start with an
// smtps:// URL), login with the settings' user, short time-outs. Blocks the calling thread
// (the alert thread, never a page's) for at most about half a minute.

#include "auswertung/meldungen/MailMessage.h"
#include "auswertung/settings/MailSettings.h"

#include <QString>

namespace SmtpSender {

constexpr int ConnectTimeoutSeconds = 10;
constexpr int TotalTimeoutSeconds = 30;

// Empty when the server took the mail; else the reason, in German, without the password.
QString Send(const MailSettings &settings, const MailMessage &message);

}  // namespace SmtpSender
