#pragma once
// The notice over the middle of the main screen after a badge that opens no measurement
// (unknown, not unique, not to be checked now, too long), where a person at the door
// looks; in green when the door opened on a valid pass. It goes by itself after a few
// seconds.

#include <QLabel>

class QTimer;
class TDesignScaler;
struct BadgeMatch;

class TBadgeNotice : public QLabel {
    Q_OBJECT
public:
    // Long enough to read two lines at the door.
    static constexpr int ShownMs = 5000;
    // The person walks on through the door.
    static constexpr int DoorShownMs = 3000;

    TBadgeNotice(TDesignScaler &scaler, QWidget *parent);

    void Show(const BadgeMatch &match);
    // "Gültig bis 14:00 – Tür offen".
    void ShowDoorOpen(const QString &text);

private:
    QTimer *m_timer;
};
