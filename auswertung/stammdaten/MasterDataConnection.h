#pragma once
// The connections of the master-data workers: the account of [Stammdaten] on the server
// and database of [Datenbank]. While a job saves through the contact model (TKontakt),
// ContactModules puts that model's data modules on the job's connection; the model finds
// them through its per-thread pointers, as the station's main thread finds its own.
//
// Writers of master data take turns (MasterDataLock, a named lock of the server): the
// checks that a login name or personnel number is still free and the write that follows
// are one step for every program that takes the same lock.

#include <QString>

#include <memory>

class TMyConnection;
class TfdmDB_Key;
class TfdmKontakt;
struct AuswertungSettings;

namespace MasterDataConnection {

// On the worker's thread: the account, time-outs and session settings.
void Configure(const AuswertungSettings &settings, TMyConnection &connection);

}  // namespace MasterDataConnection

class ContactModules {
public:
    explicit ContactModules(TMyConnection &connection);
    ~ContactModules();
    ContactModules(const ContactModules &) = delete;
    ContactModules &operator=(const ContactModules &) = delete;

private:
    std::unique_ptr<TfdmKontakt> m_kontakt;
    std::unique_ptr<TfdmDB_Key> m_key;
    TfdmKontakt *m_previousKontakt;
    TfdmDB_Key *m_previousKey;
};

class MasterDataLock {
public:
    // Waits up to the given seconds; raises EMyError with a German text when the lock does
    // not come (another save holds it that long).
    explicit MasterDataLock(TMyConnection &connection, int waitSeconds = 15);
    ~MasterDataLock();
    MasterDataLock(const MasterDataLock &) = delete;
    MasterDataLock &operator=(const MasterDataLock &) = delete;

private:
    TMyConnection &m_connection;
    QString m_name;
};
