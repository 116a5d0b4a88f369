#pragma once
// The station's one connection to the MySQL server, over Qt SQL (QMYSQL).
//
// What the code relies on: properties taken for the next connect, implicit connect by
// any query, no prompt, a 15 s connect time-out, explicit transactions around several
// statements (every statement commits by itself otherwise), and failures raised as
// EMyError. A connection that the server dropped is noticed on the next statement and
// reopened once; outside a transaction the caller never sees it. With Tls.Required every
// connect is encrypted with the server's certificate verified, or refused with ETlsError
// (db/TlsRefusal.h) — never made in plain text.

#include <QObject>
#include <QSqlDatabase>

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>

#include "db/ConnectionSettings.h"
#include "platform/Exceptions.h"

// Makes an open connection speak utf8mb4 both ways, so that a four-byte character (an
// emoji in a guest's name) is neither refused nor turned into "?", whatever character
// set the client library chose. False when the server refused it.
bool SpeakUtf8mb4(QSqlDatabase &db);

// The settings are the connection's own fields (Server, Port, Username, ...), taken for
// the next connect.
class TMyConnection : public QObject, public ConnectionSettings {
    Q_OBJECT
public:
    explicit TMyConnection(QObject *parent = nullptr);
    ~TMyConnection() override;

    const ConnectionSettings &Settings() const { return *this; }
    // For the next connect.
    void UseSettings(const ConnectionSettings &settings) { static_cast<ConnectionSettings &>(*this) = settings; }

    bool Connected() const;
    // The cipher of the open session when it is encrypted (always so with Tls.Required);
    // empty for a plain one.
    const QString &TlsCipher() const { return m_tlsCipher; }
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // For the query layer.
    QSqlDatabase &Handle() { return m_db; }
    void EnsureConnected();  // implicit connect
    void Reconnect();        // close and open again with the same values
    // Brings a dropped connection back before a statement that must not run twice.
    void EnsureAlive();
    // Before a statement that needs the session of the statements before it (one inside a
    // transaction, one that reads LAST_INSERT_ID() or a user variable): the open link, or a
    // new one only when no session was lost since. Raises a lost-connection EMyError (2013)
    // instead of answering from a new session.
    void EnsureSameSession();
    // The link broke inside a statement: forget it, the next use connects anew.
    void MarkLost();
    // Runs after every connect, the session settings applied (the worker notes which
    // session on the server this is). Its failures do not fail the connect.
    void SetAfterConnect(std::function<void(TMyConnection &)> afterConnect) { m_afterConnect = std::move(afterConnect); }

    static bool IsConnectionLost(const QSqlError &error);
    static QString ErrorText(const QSqlError &error);
    // The exception for a failure reported by the server or the client, with its number.
    static EMyError Failure(const QSqlError &error);

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
    bool m_lost = false;  // the link broke and no new one is open yet
    std::function<void(TMyConnection &)> m_afterConnect;
    QString m_tlsCipher;
};
