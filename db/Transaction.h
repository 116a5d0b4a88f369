#pragma once
// Several statements as one: the transaction begins when the guard is made and is rolled
// back when the guard goes without a Commit (a statement inside raised, an early return).
// Whatever happens, the server keeps no half-written transaction open on the connection.

class TMyConnection;

class TTransaction {
public:
    // Raises EMyError when the server does not start it.
    explicit TTransaction(TMyConnection &connection);
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    // Raises EMyError with the server's text when the COMMIT does not go through; the
    // transaction has ended then as well (rolled back, or the link dropped).
    void Commit();
    // Ends it without writing anything, before the guard goes.
    void Rollback() noexcept;

private:
    TMyConnection &m_connection;
    bool m_open = true;
};
