#pragma once
// The output servers of an installation (table MOX_SERVER): each running `mox serve` keeps one
// row with its workstation and a heartbeat, so that `mox status` and `mox alarm` can tell which
// workstations a live server serves. A server is alive while its heartbeat is younger than
// kAliveMs and it has not stopped.
//
// Failures raise CDBException.

#include <cstdint>
#include <string>
#include <vector>

class CQelDatabase;

struct CmoxServerInfo {
    std::u16string serverId;
    std::u16string workstation;
    std::u16string hostName;
    std::int32_t processId = 0;
    std::int32_t workers = 0;
    std::int64_t startedAt = 0;
    std::int64_t heartbeat = 0;
    std::int64_t stoppedAt = 0;
    bool alive = false;
};

class CmoxServerRegistry {
public:
    static constexpr std::int64_t kHeartbeatMs = 2000;
    static constexpr std::int64_t kAliveMs = 3 * kHeartbeatMs + 1000;
    // How long the row of a stopped server stays for `mox status --all`.
    static constexpr std::int64_t kKeepStoppedMs = 7LL * 24 * 3600 * 1000;

    explicit CmoxServerRegistry(CQelDatabase& database);

    // Adds the row of a starting server (replacing one of the same identifier, and dropping those
    // stopped longer than kKeepStoppedMs ago).
    void Register(const CmoxServerInfo& server);
    void Heartbeat(const std::u16string& serverId);
    void Stopped(const std::u16string& serverId);

    // Every server, newest first; `alive` says which live.
    std::vector<CmoxServerInfo> List();
    // Whether a live server serves `workstation`.
    bool IsServed(const std::u16string& workstation);

private:
    CQelDatabase& m_database;
};
