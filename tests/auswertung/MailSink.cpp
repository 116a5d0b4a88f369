/*
 * Runs a local SMTP server for the mail tests as a Python child process and reads back what it
 * stored. The constructor finds a free localhost port and has openssl make a self-signed
 * certificate and key in the folder. Start launches the script with that port, folder, certificate
 * and login, and Stop ends it. Settings() builds MailSettings that point a client at the same
 * port, login and certificate. Mails() reads the stored .eml files, and Decode turns each one back
 * into subject, envelope, login, body and attachments.
 */
#include "tests/auswertung/MailSink.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>

MailSink::MailSink(const QString &folder) : m_folder(folder)
{
    // The script writes each received mail as an .eml file here, and Mails() reads that folder, so
    // it must exist before Start.
    QDir().mkpath(mails());
    // Binding to port 0 lets the system pick a free port; the probe is closed again so that the
    // Python server can bind the same port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    m_port = probe.serverPort();
    probe.close();
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key(), QStringLiteral("-out"), Certificate()});
    openssl.waitForFinished(30000);
}

bool MailSink::Start(bool withTls)
{
    // The script takes these positionally: port, mail folder, certificate, key, user, password.
    // The user and password must equal the ones Settings() hands the client.
    QStringList args = {QStringLiteral(SCHWELLWACHT_SOURCE_DIR "/tests/auswertung/mail_sink.py"),
                        QString::number(m_port),
                        mails(),
                        Certificate(),
                        key(),
                        QStringLiteral("melder"),
                        QStringLiteral("Geheim-Passwort-42")};
    if (!withTls)
        args << QStringLiteral("--ohne-tls");
    m_process = std::make_unique<QProcess>();
    // The script's stderr goes straight to the test output, and stdout stays readable for the
    // readiness check below.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    // Start succeeds only if the first chunk of output arrives within 15 s and contains "bereit".
    // Only that first chunk is read.
    return m_process->waitForReadyRead(15000) && m_process->readAll().contains("bereit");
}

void MailSink::Stop()
{
    // The pointer is reset after the process ends, so a second Stop, or the destructor after Stop,
    // does nothing.
    if (m_process) {
        m_process->terminate();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}

MailSettings MailSink::Settings() const
{
    MailSettings s;
    s.server = QStringLiteral("smtp://127.0.0.1:%1").arg(m_port);
    s.user = QStringLiteral("melder");
    s.password = QStringLiteral("Geheim-Passwort-42");
    s.sender = QStringLiteral("schwellwacht@example.com");
    s.recipients = {QStringLiteral("koordinator@example.com")};
    s.perKind.insert(QStringLiteral("Still"), {QStringLiteral("it@example.com")});
    // The client is given the generated certificate as its CA, so it accepts the self-signed
    // server.
    s.caFile = Certificate();
    return s;
}

QList<ReceivedMail> MailSink::Mails() const
{
    QList<ReceivedMail> list;
    // Only *.eml files are read, sorted by file name.
    const QStringList files = QDir(mails()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(mails() + QLatin1Char('/') + name);
        file.open(QIODevice::ReadOnly);
        list << Decode(file.readAll());
    }
    return list;
}

QStringList MailSink::Received() const
{
    QStringList list;
    for (const ReceivedMail &m : Mails())
        list << QStringLiteral("%1 | %2 | %3").arg(m.subject, m.envelopeTo, m.login);
    return list;
}

namespace {

QString header(const QString &text, const QString &name)
{
    // Takes the first line that starts with "name: " at the start of the text or after a CRLF, and
    // returns the rest of that line. It returns an empty string when there is none. The name goes
    // into the pattern unescaped.
    return QRegularExpression(QStringLiteral("(?:^|\r\n)%1: ([^\r\n]*)").arg(name)).match(text).captured(1);
}

// Headers and the base64 content of one part.
QByteArray partContent(const QString &part)
{
    // The content starts after the first blank line (CRLF CRLF). By default fromBase64 skips the
    // line breaks between base64 lines.
    const qsizetype blank = part.indexOf(QStringLiteral("\r\n\r\n"));
    return QByteArray::fromBase64(part.mid(blank + 4).toLatin1());
}

}  // namespace

ReceivedMail MailSink::Decode(const QByteArray &raw)
{
    ReceivedMail mail;
    mail.raw = raw;
    const QString text = QString::fromLatin1(raw);
    // The subject is expected as one UTF-8 base64 encoded word. Any other form leaves the capture
    // empty, and the subject becomes empty.
    const QRegularExpressionMatch subject = QRegularExpression(QStringLiteral("Subject: =\\?UTF-8\\?B\\?([^?]*)\\?=")).match(text);
    mail.subject = QString::fromUtf8(QByteArray::fromBase64(subject.captured(1).toLatin1()));
    mail.envelopeTo = header(text, QStringLiteral("X-Envelope-To"));
    mail.login = header(text, QStringLiteral("X-Login"));
    const QString boundary = QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\"")).match(text).captured(1);
    // With no multipart boundary, the whole message is one part, and its base64 content after the
    // headers is the body.
    if (boundary.isEmpty()) {
        mail.body = QString::fromUtf8(partContent(text));
        return mail;
    }
    // Splitting on "--boundary" puts the top-level headers in element 0, which is skipped. The
    // closing delimiter "--boundary--" leaves a piece that starts with "--", and that piece ends
    // the loop.
    const QStringList parts = text.split(QStringLiteral("--") + boundary);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.startsWith(QStringLiteral("--")))
            break;
        // A part with a filename is an attachment keyed by that name, so a repeated name replaces
        // the earlier one. Every other part becomes the body, and a later text part replaces an
        // earlier one.
        const QString fileName = QRegularExpression(QStringLiteral("filename=\"([^\"]*)\"")).match(part).captured(1);
        if (fileName.isEmpty())
            mail.body = QString::fromUtf8(partContent(part));
        else
            mail.attachments.insert(fileName, partContent(part));
    }
    return mail;
}
