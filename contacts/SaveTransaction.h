#pragma once
// One save of a contact is all or nothing: master data, role row and the key-store copy
// it may cause either all reach the database or none does.
//
// Outside a transaction the save opens its own and commits it. When its caller has
// already opened one, the save marks a savepoint instead: a failure then undoes only
// the save's own statements, and committing stays the caller's business.

#include "db/Transaction.h"

#include <QString>
#include <memory>
#include <optional>

class TMyConnection;
class TMyQuery;

class TSaveTransaction {
public:
    explicit TSaveTransaction(TMyConnection *connection);  // raises like the connection
    ~TSaveTransaction();                                   // not confirmed: undone
    TSaveTransaction(const TSaveTransaction &) = delete;
    TSaveTransaction &operator=(const TSaveTransaction &) = delete;

    // Commits the own transaction or releases the savepoint.
    void Commit();

private:
    void rollBack() noexcept;

    std::optional<TTransaction> m_own;  // empty: a savepoint in the caller's transaction
    std::unique_ptr<TMyQuery> m_savepointQuery;
    QString m_savepoint;
    bool m_open = true;
};
