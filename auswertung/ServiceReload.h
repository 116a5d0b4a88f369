#pragma once
// What the running service takes from its settings file without a restart. The users:
// the file is looked at every second, so a password set or a user removed with
// `--benutzer` counts at once (the old password no longer logs in, that user's sessions
// end) without the tool knowing anything of the running service. On SIGHUP (systemctl
// reload) the users and the HTTPS certificate and key are read again.

#include <QObject>
#include <QString>
#include <QTimer>

#include <sys/types.h>

class AuswertungService;
class QSocketNotifier;

class ServiceReload : public QObject {
public:
    ServiceReload(AuswertungService &service, const QString &settingsFile);
    ~ServiceReload() override;

    static constexpr int CheckMs = 1000;

private:
    struct Stamp {
        ino_t inode = 0;
        off_t size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &file);
    void checkFile();
    void hangup();
    void reloadUsers();

    AuswertungService &m_service;
    QString m_file;
    Stamp m_stamp;
    QTimer m_timer;
    QSocketNotifier *m_notifier = nullptr;
};
