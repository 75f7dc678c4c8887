#pragma once
// Wakes an output server when any program, on any machine, adds notifications to an outbox on
// PostgreSQL: CmoxOutbox::Enqueue sends NOTIFY mox_outbox inside its transaction, so the
// notification arrives when the rows are committed, and not at all when they are rolled back.
// The listener holds one libpq connection with LISTEN mox_outbox (ODBC cannot receive
// notifications). On SQLite it does nothing; CmoxOutboxWakeup covers the one machine there is.

#include <chrono>
#include <memory>

#include "host/data/OdbcSetup.h"

class CmoxOutboxListener {
public:
    // Listens on `source` when it is a PostgreSQL database (its password from the password file,
    // as for ODBC). A failure to connect is not fatal: Descriptor stays -1 and Reconnect tries again.
    explicit CmoxOutboxListener(const korva::host::data::DataSource& source);
    ~CmoxOutboxListener();
    CmoxOutboxListener(const CmoxOutboxListener&) = delete;
    CmoxOutboxListener& operator=(const CmoxOutboxListener&) = delete;

    // The socket to poll for reading, or -1 while not connected.
    int Descriptor() const noexcept;
    // After the socket was readable: consumes what arrived; true when it held a notification or
    // the connection broke (then look anyway; the next Reconnect connects again).
    bool Drain();
    // Connects again when the connection is missing, at most every few seconds.
    void Reconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
