#pragma once
// Wakes the output servers of this machine when new notifications are in the outbox, so that a
// server does not wait for its next look. Each server listens on a datagram socket of its own in
// KORVA_HOME/run/ ("SERVERID.wake"); a producer sends one byte to every such socket after its
// transaction committed. A socket whose server is gone is removed by the next producer. Servers
// on other machines learn of it from PostgreSQL (CmoxOutboxListener) or look on their own every
// kPollMs.

#include <string>

class CmoxOutboxWakeup {
public:
    static constexpr int kPollMs = 1000;

    // Listens for `serverId`; throws std::system_error when the socket cannot be made.
    explicit CmoxOutboxWakeup(const std::string& serverId);
    ~CmoxOutboxWakeup();
    CmoxOutboxWakeup(const CmoxOutboxWakeup&) = delete;
    CmoxOutboxWakeup& operator=(const CmoxOutboxWakeup&) = delete;

    // The descriptor to poll for reading; Drain empties it after a wake.
    int Descriptor() const noexcept { return m_fd; }
    void Drain() noexcept;

    // Wakes every server of this machine's installation; failures are ignored (the servers look
    // on their own in time).
    static void WakeLocalServers() noexcept;

private:
    int m_fd = -1;
    std::string m_path;
};
