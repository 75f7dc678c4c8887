/*
 * Keeps one libpq connection with LISTEN mox_outbox beside the ODBC connection, and the server
 * polls its socket. Drain consumes input and reports notifications. A broken connection is closed
 * and reported as if notified, so the caller checks the outbox anyway. Reconnect opens it again,
 * no sooner than five seconds after the previous attempt.
 */
#include "server/moxOutboxListener.h"

#include <libpq-fe.h>

#include <cstdio>
#include <string>

struct CmoxOutboxListener::Impl {
    korva::host::data::DataSource source;
    PGconn* connection = nullptr;
    // Set by every Connect, successful or not; Reconnect spaces its attempts from it.
    std::chrono::steady_clock::time_point lastAttempt{};

    void Close() {
        if (connection != nullptr) PQfinish(connection);
        connection = nullptr;
    }

    void Connect() {
        lastAttempt = std::chrono::steady_clock::now();
        const std::string port = std::to_string(source.port);
        const char* keywords[] = {"host", "port", "dbname", "user", "connect_timeout", "application_name", nullptr};
        const char* values[] = {source.host.c_str(), port.c_str(), source.database.c_str(), source.user.c_str(), "5",
                                "mox serve", nullptr};
        // No password is passed here; libpq looks it up itself, for example in its password file.
        // connect_timeout 5 bounds each attempt.
        connection = PQconnectdbParams(keywords, values, 0);
        if (PQstatus(connection) != CONNECTION_OK) {
            std::fprintf(stderr, "mox serve: cannot listen for new notifications on PostgreSQL (looking every second "
                                 "instead): %s",
                         PQerrorMessage(connection));
            Close();
            return;
        }
        PGresult* result = PQexec(connection, "LISTEN mox_outbox");
        const bool listening = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!listening) Close();
        // Non-blocking so that Drain never waits on the socket.
        if (connection != nullptr) PQsetnonblocking(connection, 1);
    }
};

CmoxOutboxListener::CmoxOutboxListener(const korva::host::data::DataSource& source)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->source = source;
    if (source.backend == korva::host::data::DataSource::Backend::PostgreSQL) m_impl->Connect();
}

CmoxOutboxListener::~CmoxOutboxListener() { m_impl->Close(); }

int CmoxOutboxListener::Descriptor() const noexcept {
    return m_impl->connection != nullptr ? PQsocket(m_impl->connection) : -1;
}

bool CmoxOutboxListener::Drain() {
    if (m_impl->connection == nullptr) return false;
    // On a read failure or a lost connection the connection is closed; true makes the caller look
    // at the outbox, since notifications may have been missed meanwhile.
    if (PQconsumeInput(m_impl->connection) == 0 || PQstatus(m_impl->connection) != CONNECTION_OK) {
        m_impl->Close();
        return true;
    }
    bool notified = false;
    // Several notifications read at once count as one wake-up; their payloads are not used.
    while (PGnotify* notify = PQnotifies(m_impl->connection)) {
        notified = true;
        PQfreemem(notify);
    }
    return notified;
}

void CmoxOutboxListener::Reconnect() {
    if (m_impl->source.backend != korva::host::data::DataSource::Backend::PostgreSQL || m_impl->connection != nullptr)
        return;
    // This also spaces retries after a failed Connect in the constructor, which counts as an
    // attempt.
    if (std::chrono::steady_clock::now() - m_impl->lastAttempt < std::chrono::seconds(5)) return;
    m_impl->Connect();
}
