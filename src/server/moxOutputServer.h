#pragma once
// The output server: takes the notifications of its workstation out of the outbox and delivers
// them, most urgent first.
//
// One thread (the one that calls Run) talks to the database: it claims queued notifications with
// a lease, renews the leases and the server's heartbeat every CmoxServerRegistry::kHeartbeatMs,
// and records the outcomes that the workers report, one line each on standard error. The claimed
// notifications wait in a CmoxMessagePriorityQueue; N worker threads take the top one, check
// HasTimedOut and deliver it: e-mail through a CmoxEmailAgent of their own (per device), pager by
// a file in the paging device's spooler directory (CmoxPagingSpool). A reply 4xx, no connection
// or a time-out is tried again after a pause that doubles (1 s, 2 s, 4 s ... at most 5 min) until
// the notification's deadline; a reply 5xx, a refused login or a missing device fail it.
//
// A notification counts as sent only once the SMTP server accepted it or its spool file is in
// place. The server holds at most 4 per worker at a time, so another server of the same
// workstation shares the work and a more urgent one never waits behind many.
//
// The server wakes at once when a producer on this machine calls CmoxOutboxWakeup, and looks on
// its own every CmoxOutboxWakeup::kPollMs otherwise (producers on other machines, retries that
// came due). Stopping hands back what no worker has started and waits for the deliveries in
// flight. At start it hands back the claims of earlier servers on this host whose process is gone.

#include <cstdint>
#include <memory>
#include <string>

struct CmoxOutputServerOptions {
    std::u16string workstation;                 // whose devices and notifications it serves
    int workers = 4;
    std::int64_t leaseMs = 30000;               // how long a claim holds without renewal
    std::u16string connect = u"DSN=Korva;";     // the database
};

class CmoxOutputServer {
public:
    explicit CmoxOutputServer(CmoxOutputServerOptions options);
    ~CmoxOutputServer();
    CmoxOutputServer(const CmoxOutputServer&) = delete;
    CmoxOutputServer& operator=(const CmoxOutputServer&) = delete;

    // Serves until RequestStop; returns after a clean stop. Raises CException when the database
    // cannot be opened at start; later database failures are logged and survived.
    void Run();
    // Both may be called from a signal handler.
    void RequestStop() noexcept;
    void RequestReload() noexcept;  // reread the devices

    // A new identifier per server run.
    const std::u16string& ServerId() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
