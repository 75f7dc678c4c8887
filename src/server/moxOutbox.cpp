/*
 * Implements the outbox's operations as SQL on the MOX_OUTBOX table through ODBC statements on the
 * caller's connection. Enqueue inserts rows as queued. Claim moves due rows, and rows whose lease
 * has expired, to status 1 under a fresh claim token, then reads them back by that token. The
 * outcome methods (RecordOutcome, the batch MarkSent, Reschedule, Release) change a row only while
 * it still has STATUS = 1 and the caller's token, so a claim that lost its lease changes nothing.
 * Only Enqueue and Claim wrap their work in a transaction; the other statements run on the
 * connection as it stands.
 */
#include "server/moxOutbox.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "base/Format.h"
#include "host/data/Odbc.h"
#include "host/data/QelDatabase.h"
#include "mail/transport/ORXSMTPCoding.h"

namespace {

using korva::host::data::odbc::Param;
using korva::host::data::odbc::Statement;

// The columns of an entry, in the order ReadEntry takes them.
constexpr char16_t kColumns[] =
    u"MOX_OUTBOXID, EVENTID, ALARMID, SENDWHEN, MOX_MESSAGEID, MOX_RECIPIENTADDRESSID, RECIPIENT, ADDRESSTYPE, "
    u"ADDRESS, MOX_DEVICEID, WORKSTATION, DESCRIPTION, MOX_DATATYPE, MOX_DATA, MOX_PRIORITY, MOX_TIMEOUT, "
    u"CREATEDAT, DEADLINE, STATUS, ATTEMPTS, NEXTATTEMPT, CLAIMEDBY, CLAIMTOKEN, LEASEUNTIL, DONEAT, REASON, "
    u"QEL_DBID";

// Takes the columns by position from 1 in kColumns order, so adding or moving a column needs the
// same change in both places; a NULL column becomes 0 or empty text.
CmoxOutboxEntry ReadEntry(Statement& s) {
    CmoxOutboxEntry e;
    SQLUSMALLINT c = 1;
    e.id = s.GetLong(c++).value_or(0);
    e.eventId = s.GetText(c++).value_or(u"");
    e.alarmId = s.GetLong(c++).value_or(0);
    e.sendWhen = s.GetLong(c++).value_or(0);
    e.messageId = s.GetLong(c++).value_or(0);
    e.recipientAddressId = s.GetLong(c++).value_or(0);
    e.recipient = s.GetText(c++).value_or(u"");
    e.addressType = s.GetLong(c++).value_or(0);
    e.address = s.GetText(c++).value_or(u"");
    e.deviceId = s.GetLong(c++).value_or(0);
    e.workstation = s.GetText(c++).value_or(u"");
    e.description = s.GetText(c++).value_or(u"");
    e.dataType = s.GetLong(c++).value_or(0);
    e.data = s.GetText(c++).value_or(u"");
    e.priority = s.GetLong(c++).value_or(0);
    e.timeout = s.GetLong(c++).value_or(0);
    e.createdAt = s.GetBigInt(c++).value_or(0);
    e.deadline = s.GetBigInt(c++).value_or(0);
    e.status = s.GetLong(c++).value_or(0);
    e.attempts = s.GetLong(c++).value_or(0);
    e.nextAttempt = s.GetBigInt(c++).value_or(0);
    e.claimedBy = s.GetText(c++).value_or(u"");
    e.claimToken = s.GetText(c++).value_or(u"");
    e.leaseUntil = s.GetBigInt(c++).value_or(0);
    e.doneAt = s.GetBigInt(c++).value_or(0);
    e.reason = s.GetText(c++).value_or(u"");
    e.qelDBID = s.GetLong(c++).value_or(0);
    return e;
}

// Reads every remaining row and then closes the statement so it can run the next query; a query
// with no match gives an empty vector.
std::vector<CmoxOutboxEntry> ReadEntries(Statement& s) {
    std::vector<CmoxOutboxEntry> entries;
    while (s.Fetch()) entries.push_back(ReadEntry(s));
    s.Close();
    return entries;
}

// A reason is kept to the column's size.
std::u16string Clip(const std::u16string& text, std::size_t size) { return text.substr(0, size); }

// Runs `work` inside a transaction of the connection, unless the caller has one open already.
template <typename Work>
auto InTransaction(CQelDatabase& db, Work&& work) {
    // A transaction the caller already has open is joined, so work runs with no commit or rollback
    // here and the caller decides whether the rows stay.
    if (db.InTransaction()) return work();
    db.BeginTrans();
    try {
        auto result = work();
        db.CommitTrans();
        return result;
    } catch (...) {
        // Any exception, database or not, undoes the whole work and is thrown on; for Enqueue this
        // is what keeps an event's rows all or none.
        db.Rollback();
        throw;
    }
}

}  // namespace

// Codes outside 0 to 4 read as "unknown".
const char* moxOutboxStatusName(std::int32_t status) {
    switch (status) {
        case moxOutboxQueued: return "queued";
        case moxOutboxSending: return "sending";
        case moxOutboxSent: return "sent";
        case moxOutboxFailed: return "failed";
        case moxOutboxTimedOut: return "timed out";
        default: return "unknown";
    }
}

CmoxOutbox::CmoxOutbox(CQelDatabase& database) : m_database(database) {}

// Wall-clock time, so it can be compared with times written by other processes and machines; it
// jumps if the system clock is set.
std::int64_t CmoxOutbox::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void CmoxOutbox::Enqueue(const std::vector<CmoxOutboxEntry>& entries) {
    // One timestamp for the whole batch, so every entry without a createdAt gets the same creation
    // time.
    const std::int64_t now = NowMs();
    InTransaction(m_database, [&] {
        Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
        for (const CmoxOutboxEntry& e : entries) {
            // STATUS, ATTEMPTS and NEXTATTEMPT are written as literal zeros, so a new row is
            // queued and due at once whatever the entry holds, and the database assigns the id;
            // recipient and description are first cut to 255 characters.
            s.Execute(u"INSERT INTO MOX_OUTBOX (EVENTID, ALARMID, SENDWHEN, MOX_MESSAGEID, MOX_RECIPIENTADDRESSID, "
                      u"RECIPIENT, ADDRESSTYPE, ADDRESS, MOX_DEVICEID, WORKSTATION, DESCRIPTION, MOX_DATATYPE, "
                      u"MOX_DATA, MOX_PRIORITY, MOX_TIMEOUT, CREATEDAT, DEADLINE, STATUS, ATTEMPTS, NEXTATTEMPT, "
                      u"QEL_DBID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?)",
                      {Param::Text(e.eventId, 36), Param::Long(e.alarmId), Param::Long(e.sendWhen),
                       Param::Long(e.messageId), Param::Long(e.recipientAddressId), Param::Text(Clip(e.recipient, 255), 255),
                       Param::Long(e.addressType), Param::Text(e.address, 255), Param::Long(e.deviceId),
                       Param::Text(e.workstation, 255), Param::Text(Clip(e.description, 255), 255),
                       Param::Long(e.dataType), Param::Text(e.data, 8000), Param::Long(e.priority),
                       Param::Long(e.timeout), Param::BigInt(e.createdAt != 0 ? e.createdAt : now),
                       Param::BigInt(e.deadline), Param::Long(e.qelDBID)});
        }
        // Delivered to the listening servers when the rows are committed (CmoxOutboxListener).
        if (!entries.empty() && m_database.GetBackend() == CQelDatabase::Backend::PostgreSQL)
            s.Execute(u"NOTIFY mox_outbox", {});
        s.Close();
        // InTransaction keeps the work's result in a variable, which cannot be void, so the lambda
        // returns a dummy 0.
        return 0;
    });
}

std::vector<CmoxOutboxEntry> CmoxOutbox::Claim(const std::u16string& serverId, const std::u16string& workstation,
                                               int limit, std::int64_t leaseMs) {
    const std::int64_t now = NowMs();
    // A fresh token per call marks exactly the rows this claim takes, so the final SELECT returns
    // only them and each later outcome update must present it.
    const std::u16string token = korva::mail::NewUuid();
    const bool postgres = m_database.GetBackend() == CQelDatabase::Backend::PostgreSQL;
    return InTransaction(m_database, [&] {
        Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
        // Rows whose lease ended first (few), then queued rows that are due, each through its own
        // index. On PostgreSQL rows that another server is claiming right now are skipped, not
        // waited for; a row whose state changed meanwhile is checked again when it is locked.
        const std::u16string lock = postgres ? u" FOR UPDATE SKIP LOCKED)" : u")";
        // The inner SELECT is completed below by a condition, the order, the limit and the lock;
        // the closing parenthesis inside lock ends the IN subquery.
        const std::u16string update =
            u"UPDATE MOX_OUTBOX SET STATUS = 1, CLAIMEDBY = ?, CLAIMTOKEN = ?, LEASEUNTIL = ? WHERE MOX_OUTBOXID IN "
            u"(SELECT MOX_OUTBOXID FROM MOX_OUTBOX WHERE WORKSTATION = ? AND ";
        // Counts down by the rows each pass updated, so both passes together claim at most limit
        // rows; with limit 10 and 3 expired leases, 7 are left for queued rows.
        int left = limit;
        // Expired leases are taken before queued rows; both conditions use one marker for now, and
        // the parameters follow the markers: server, token, lease end, workstation, now, limit.
        for (const char16_t* condition : {u"STATUS = 1 AND LEASEUNTIL < ?", u"STATUS = 0 AND NEXTATTEMPT <= ?"}) {
            // A limit of 0 or less claims nothing; the final SELECT then finds no row with the new
            // token.
            if (left <= 0) break;
            s.Execute(update + condition + u" ORDER BY MOX_PRIORITY DESC, MOX_OUTBOXID LIMIT ?" + lock,
                      {Param::Text(serverId, 64), Param::Text(token, 36), Param::BigInt(now + leaseMs),
                       Param::Text(workstation, 255), Param::BigInt(now), Param::Long(left)});
            left -= static_cast<int>(s.RowCount());
            s.Close();
        }
        // Reads back by token rather than by id, so each row comes back with the STATUS,
        // CLAIMEDBY, CLAIMTOKEN and LEASEUNTIL just written.
        s.Execute(std::u16string(u"SELECT ") + kColumns +
                      u" FROM MOX_OUTBOX WHERE CLAIMTOKEN = ? ORDER BY MOX_PRIORITY DESC, MOX_OUTBOXID",
                  {Param::Text(token, 36)});
        return ReadEntries(s);
    });
}

std::int64_t CmoxOutbox::RenewLeases(const std::u16string& serverId, std::int64_t leaseMs) {
    // A single UPDATE with no transaction, matched on server id and status 1 only, so every token
    // of that server is extended. A row that another server took over after an expired lease
    // carries that server's id and is left alone.
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(u"UPDATE MOX_OUTBOX SET LEASEUNTIL = ? WHERE CLAIMEDBY = ? AND STATUS = 1",
              {Param::BigInt(NowMs() + leaseMs), Param::Text(serverId, 64)});
    const std::int64_t renewed = s.RowCount();
    s.Close();
    return renewed;
}

bool CmoxOutbox::RecordOutcome(const CmoxOutboxEntry& entry, std::int32_t status, const std::u16string& reason,
                               std::int64_t at) {
    // The match on id, token and status 1 is the claim check: if the lease ended and another Claim
    // gave the row a new token, nothing matches and false is returned. Clearing CLAIMTOKEN stops a
    // second outcome for the same entry from applying. CLAIMEDBY stays, showing which server
    // finished the row. The reason is cut to 2000 characters.
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = ?, DONEAT = ?, REASON = ?, ATTEMPTS = ATTEMPTS + 1, CLAIMTOKEN = '', "
              u"LEASEUNTIL = 0 WHERE MOX_OUTBOXID = ? AND CLAIMTOKEN = ? AND STATUS = 1",
              {Param::Long(status), Param::BigInt(at != 0 ? at : NowMs()), Param::Text(Clip(reason, 2000), 2000),
               Param::Long(entry.id), Param::Text(entry.claimToken, 36)});
    const bool recorded = s.RowCount() > 0;
    s.Close();
    return recorded;
}

bool CmoxOutbox::MarkSent(const CmoxOutboxEntry& entry, std::int64_t at) {
    return RecordOutcome(entry, moxOutboxSent, u"", at);
}

std::vector<bool> CmoxOutbox::MarkSent(const std::vector<CmoxOutboxEntry>& entries,
                                       const std::vector<std::int64_t>& at) {
    std::vector<bool> recorded(entries.size(), false);
    // Entries are grouped by claim token, so each claim costs one SELECT and one UPDATE with an IN
    // list of its ids; entries of several claims may be mixed.
    std::map<std::u16string, std::vector<std::size_t>> byClaim;
    for (std::size_t i = 0; i < entries.size(); ++i) byClaim[entries[i].claimToken].push_back(i);
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    for (const auto& [token, members] : byClaim) {
        std::u16string markers;
        std::vector<Param> ids;
        std::int64_t latest = 0;
        for (const std::size_t i : members) {
            markers += markers.empty() ? u"?" : u", ?";
            ids.push_back(Param::Long(entries[i].id));
            // Every row of a claim gets the same DONEAT, the greatest of its times, where a
            // missing or 0 time counts as now; times 1000 and 0 give max(1000, now).
            latest = std::max(latest, i < at.size() && at[i] != 0 ? at[i] : NowMs());
        }
        // The rows the claim still holds; the others were taken by another claim meanwhile.
        std::vector<Param> params = {Param::Text(token, 36)};
        params.insert(params.end(), ids.begin(), ids.end());
        // The held ids are read before the update so that the result can say, row by row, which
        // ones were recorded; both statements test the same token, ids and status.
        s.Execute(u"SELECT MOX_OUTBOXID FROM MOX_OUTBOX WHERE CLAIMTOKEN = ? AND STATUS = 1 AND MOX_OUTBOXID IN (" +
                      markers + u")",
                  params);
        std::set<std::int32_t> held;
        while (s.Fetch()) held.insert(s.GetLong(1).value_or(0));
        s.Close();
        // The claim holds none of these rows any more, so there is nothing to update and its
        // entries stay false.
        if (held.empty()) continue;
        // DONEAT goes in front to match the UPDATE's first marker; the token and ids follow in the
        // same order as in the SELECT.
        params.insert(params.begin(), Param::BigInt(latest));
        s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = 2, DONEAT = ?, REASON = '', ATTEMPTS = ATTEMPTS + 1, "
                  u"CLAIMTOKEN = '', LEASEUNTIL = 0 WHERE CLAIMTOKEN = ? AND STATUS = 1 AND MOX_OUTBOXID IN (" +
                      markers + u")",
                  params);
        s.Close();
        for (const std::size_t i : members) recorded[i] = held.count(entries[i].id) != 0;
    }
    return recorded;
}

bool CmoxOutbox::MarkFailed(const CmoxOutboxEntry& entry, const std::u16string& reason, std::int64_t at) {
    return RecordOutcome(entry, moxOutboxFailed, reason, at);
}

bool CmoxOutbox::MarkTimedOut(const CmoxOutboxEntry& entry, const std::u16string& reason, std::int64_t at) {
    return RecordOutcome(entry, moxOutboxTimedOut, reason, at);
}

bool CmoxOutbox::Reschedule(const CmoxOutboxEntry& entry, std::int64_t nextAttempt, const std::u16string& reason) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // Uses the same claim check as RecordOutcome, but the row returns to status 0 with CLAIMEDBY
    // cleared, and Claim takes it again only once NEXTATTEMPT <= now.
    s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = 0, NEXTATTEMPT = ?, REASON = ?, ATTEMPTS = ATTEMPTS + 1, "
              u"CLAIMEDBY = '', CLAIMTOKEN = '', LEASEUNTIL = 0 WHERE MOX_OUTBOXID = ? AND CLAIMTOKEN = ? AND STATUS = 1",
              {Param::BigInt(nextAttempt), Param::Text(Clip(reason, 2000), 2000), Param::Long(entry.id),
               Param::Text(entry.claimToken, 36)});
    const bool recorded = s.RowCount() > 0;
    s.Close();
    return recorded;
}

bool CmoxOutbox::Release(const CmoxOutboxEntry& entry) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // ATTEMPTS, NEXTATTEMPT and REASON are left as they were; only the claim is dropped.
    s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = 0, CLAIMEDBY = '', CLAIMTOKEN = '', LEASEUNTIL = 0 "
              u"WHERE MOX_OUTBOXID = ? AND CLAIMTOKEN = ? AND STATUS = 1",
              {Param::Long(entry.id), Param::Text(entry.claimToken, 36)});
    const bool released = s.RowCount() > 0;
    s.Close();
    return released;
}

std::int64_t CmoxOutbox::ReleaseClaims(const std::u16string& serverId) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // Matches on server id only, so every claim of that server, under any token, is handed back at
    // once instead of waiting for its lease to end.
    s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = 0, CLAIMEDBY = '', CLAIMTOKEN = '', LEASEUNTIL = 0 "
              u"WHERE CLAIMEDBY = ? AND STATUS = 1",
              {Param::Text(serverId, 64)});
    const std::int64_t released = s.RowCount();
    s.Close();
    return released;
}

bool CmoxOutbox::Retry(std::int32_t id) {
    const auto entry = Get(id);
    // The status is checked on the row as read; the UPDATE repeats the check in SQL (3 and 4 are
    // failed and timed out), so a row that changed in between is not queued.
    if (!entry || (entry->status != moxOutboxFailed && entry->status != moxOutboxTimedOut)) return false;
    const std::int64_t now = NowMs();
    // A time-out of 30 seconds gives now + 30000 ms; a time-out of 0 or less gives no deadline.
    const std::int64_t deadline = entry->timeout > 0 ? now + std::int64_t{entry->timeout} * 1000 : 0;
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // ATTEMPTS and REASON are kept, so the history of the earlier attempts stays on the row.
    s.Execute(u"UPDATE MOX_OUTBOX SET STATUS = 0, NEXTATTEMPT = 0, DEADLINE = ?, DONEAT = 0, CLAIMEDBY = '', "
              u"CLAIMTOKEN = '', LEASEUNTIL = 0 WHERE MOX_OUTBOXID = ? AND STATUS IN (3, 4)",
              {Param::BigInt(deadline), Param::Long(id)});
    const bool queued = s.RowCount() > 0;
    s.Close();
    return queued;
}

CmoxOutboxCounts CmoxOutbox::Counts(const std::optional<std::u16string>& workstation) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    if (workstation)
        s.Execute(u"SELECT STATUS, COUNT(*) FROM MOX_OUTBOX WHERE WORKSTATION = ? GROUP BY STATUS",
                  {Param::Text(*workstation, 255)});
    else
        s.Execute(u"SELECT STATUS, COUNT(*) FROM MOX_OUTBOX GROUP BY STATUS", {});
    // A state with no rows has no result line and stays 0; status codes other than 0 to 4, and
    // NULL, are ignored.
    CmoxOutboxCounts counts;
    while (s.Fetch()) {
        const std::int32_t status = s.GetLong(1).value_or(-1);
        const std::int64_t n = s.GetBigInt(2).value_or(0);
        switch (status) {
            case moxOutboxQueued: counts.queued = n; break;
            case moxOutboxSending: counts.sending = n; break;
            case moxOutboxSent: counts.sent = n; break;
            case moxOutboxFailed: counts.failed = n; break;
            case moxOutboxTimedOut: counts.timedOut = n; break;
            default: break;
        }
    }
    s.Close();
    return counts;
}

std::optional<CmoxOutboxEntry> CmoxOutbox::Get(std::int32_t id) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(std::u16string(u"SELECT ") + kColumns + u" FROM MOX_OUTBOX WHERE MOX_OUTBOXID = ?", {Param::Long(id)});
    auto entries = ReadEntries(s);
    // ReadEntries reads every match; the first one is returned.
    if (entries.empty()) return std::nullopt;
    return entries.front();
}

std::vector<CmoxOutboxEntry> CmoxOutbox::List(std::optional<std::int32_t> status, int limit,
                                              std::optional<std::int32_t> alarmId) {
    std::u16string where;
    std::vector<Param> params;
    if (status) {
        where += u" AND STATUS = ?";
        params.push_back(Param::Long(*status));
    }
    if (alarmId) {
        where += u" AND ALARMID = ?";
        params.push_back(Param::Long(*alarmId));
    }
    params.push_back(Param::Long(limit));
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    // Each filter is appended after the always-true 1 = 1 so it can start with AND; the parameters
    // are pushed in the same order, with limit last.
    s.Execute(std::u16string(u"SELECT ") + kColumns + u" FROM MOX_OUTBOX WHERE 1 = 1" + where +
                  u" ORDER BY MOX_OUTBOXID DESC LIMIT ?",
              params);
    return ReadEntries(s);
}

std::vector<CmoxOutboxEntry> CmoxOutbox::ListEvent(const std::u16string& eventId) {
    Statement s(static_cast<SQLHDBC>(m_database.GetConnectionHandle()));
    s.Execute(std::u16string(u"SELECT ") + kColumns + u" FROM MOX_OUTBOX WHERE EVENTID = ? ORDER BY MOX_OUTBOXID",
              {Param::Text(eventId, 36)});
    return ReadEntries(s);
}
