/*
 * Maintains the MOX_SERVER table, one row per server run keyed by SERVERID. Each call runs its
 * statements on the database's connection and begins no transaction of its own, so it joins
 * whatever transaction the caller has open. List derives liveness from the age of the heartbeat.
 */
#include "server/moxServerRegistry.h"

#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/QelDatabase.h"
#include "server/moxOutbox.h"

namespace {
using korva::host::data::odbc::Param;
using korva::host::data::odbc::Statement;
}  // namespace

CmoxServerRegistry::CmoxServerRegistry(CQelDatabase& database) : m_database(database) {}

void CmoxServerRegistry::Register(const CmoxServerInfo& server) {
    const std::int64_t now = CmoxOutbox::NowMs();
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // Re-registering an id replaces its row; rows stopped more than kKeepStoppedMs ago are pruned
    // at the same time.
    s.Execute(u"DELETE FROM MOX_SERVER WHERE SERVERID = ? OR (STOPPEDAT > 0 AND STOPPEDAT < ?)",
              {Param::Text(server.serverId, 64), Param::BigInt(now - kKeepStoppedMs)});
    s.Execute(u"INSERT INTO MOX_SERVER (SERVERID, WORKSTATION, HOSTNAME, PROCESSID, WORKERS, STARTEDAT, HEARTBEAT, "
              u"STOPPEDAT) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
              {Param::Text(server.serverId, 64), Param::Text(server.workstation, 255),
               Param::Text(server.hostName, 255), Param::Long(server.processId), Param::Long(server.workers),
               Param::BigInt(now), Param::BigInt(now)});
    s.Close();
}

void CmoxServerRegistry::Heartbeat(const std::u16string& serverId) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(u"UPDATE MOX_SERVER SET HEARTBEAT = ? WHERE SERVERID = ?",
              {Param::BigInt(CmoxOutbox::NowMs()), Param::Text(serverId, 64)});
    s.Close();
}

void CmoxServerRegistry::Stopped(const std::u16string& serverId) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(u"UPDATE MOX_SERVER SET STOPPEDAT = ? WHERE SERVERID = ?",
              {Param::BigInt(CmoxOutbox::NowMs()), Param::Text(serverId, 64)});
    s.Close();
}

std::vector<CmoxServerInfo> CmoxServerRegistry::List() {
    const std::int64_t now = CmoxOutbox::NowMs();
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(u"SELECT SERVERID, WORKSTATION, HOSTNAME, PROCESSID, WORKERS, STARTEDAT, HEARTBEAT, STOPPEDAT "
              u"FROM MOX_SERVER ORDER BY STARTEDAT DESC",
              {});
    std::vector<CmoxServerInfo> servers;
    while (s.Fetch()) {
        CmoxServerInfo info;
        // A NULL column reads as an empty string or 0.
        info.serverId = s.GetText(1).value_or(u"");
        info.workstation = s.GetText(2).value_or(u"");
        info.hostName = s.GetText(3).value_or(u"");
        info.processId = s.GetLong(4).value_or(0);
        info.workers = s.GetLong(5).value_or(0);
        info.startedAt = s.GetBigInt(6).value_or(0);
        info.heartbeat = s.GetBigInt(7).value_or(0);
        info.stoppedAt = s.GetBigInt(8).value_or(0);
        // A server counts as alive only if it is not stopped and beat within kAliveMs; a NULL
        // heartbeat reads as 0 and so counts as dead.
        info.alive = info.stoppedAt == 0 && now - info.heartbeat < kAliveMs;
        servers.push_back(info);
    }
    s.Close();
    return servers;
}

bool CmoxServerRegistry::IsServed(const std::u16string& workstation) {
    for (const auto& server : List()) {
        // Workstation names are compared without regard to case.
        if (server.alive && korva::base::EqualsNoCase(server.workstation, workstation)) return true;
    }
    return false;
}
