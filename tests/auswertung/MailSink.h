#pragma once
// The local mail server of the mail tests (tests/auswertung/mail_sink.py on Debian's
// python3-aiosmtpd), with a certificate made for the run: STARTTLS and login required,
// every mail taken kept as a file.

#include "auswertung/settings/MailSettings.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// One mail as the sink took it, decoded.
struct ReceivedMail {
    QString subject;
    QString envelopeTo;  // the envelope's recipients, ", " between them
    QString login;
    QString body;                           // the text part
    QMap<QString, QByteArray> attachments;  // file name -> bytes
    QByteArray raw;
};

class MailSink {
public:
    explicit MailSink(const QString &folder);
    ~MailSink() { Stop(); }

    bool Start(bool withTls = true);
    void Stop();

    // Settings that reach this sink: login, sender, koordinator@example.com for every kind
    // and it@example.com for a silent station.
    MailSettings Settings() const;
    QString Certificate() const { return m_folder + QStringLiteral("/cert.pem"); }
    // The mails taken, in the order they came: "subject | envelope recipients | login".
    QStringList Received() const;
    QList<ReceivedMail> Mails() const;

    // Decodes one message as MailMessage renders it (base64 parts, multipart/mixed).
    static ReceivedMail Decode(const QByteArray &raw);

private:
    QString key() const { return m_folder + QStringLiteral("/key.pem"); }
    QString mails() const { return m_folder + QStringLiteral("/mails"); }
    QString m_folder;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};
