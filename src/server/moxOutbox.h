#pragma once
// The outbox: the durable list of notifications between those who raise them (`mox alarm`, the
// operator program) and the output servers that deliver them (table MOX_OUTBOX).
//
// A producer writes all notifications of one event with Enqueue, in one transaction: all or none.
// A server claims queued rows of its workstation, most urgent first and then oldest first, with
// a lease; while it holds them it renews the lease, and it records each outcome under its claim.
// A server that dies stops renewing: when the lease ends, any server of the same workstation (it
// too, after a restart) claims the rows again, so delivery is at least once and nothing is lost.
// Servers of one workstation on PostgreSQL claim with FOR UPDATE SKIP LOCKED, so a row is held by
// one live server at a time; on SQLite the claim holds the database's write lock.
//
// Times are milliseconds since 1970-01-01 UTC (NowMs); 0 means "not set".
// Every operation runs on the caller's thread and connection; failures raise CDBException.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CQelDatabase;

// The state of a notification, as stored in MOX_OUTBOX.STATUS.
enum moxOutboxStatus : std::int32_t {
    moxOutboxQueued = 0,
    moxOutboxSending = 1,  // claimed by a server
    moxOutboxSent = 2,
    moxOutboxFailed = 3,
    moxOutboxTimedOut = 4,
};

// The display word of a status ("queued", "sending", "sent", "failed", "timed out").
const char* moxOutboxStatusName(std::int32_t status);

// One row of MOX_OUTBOX.
struct CmoxOutboxEntry {
    std::int32_t id = 0;
    std::u16string eventId;         // the event that raised it (one UUID per `mox alarm`)
    std::int32_t alarmId = 0;
    std::int32_t sendWhen = 0;
    std::int32_t messageId = 0;     // the stored message, 0 for a composed one
    std::int32_t recipientAddressId = 0;
    std::u16string recipient;       // the recipient's name, for lists
    std::int32_t addressType = 3;   // moxAddressType: 2 pager, 3 e-mail
    std::u16string address;
    std::int32_t deviceId = 0;      // the delivering device
    std::u16string workstation;     // the workstation whose server delivers it
    std::u16string description;
    std::int32_t dataType = 0;
    std::u16string data;            // e-mail: subject, CR LF, body; pager: the text
    std::int32_t priority = 0;      // 0 to 255
    std::int32_t timeout = 0;       // seconds; 0 never times out
    std::int64_t createdAt = 0;
    std::int64_t deadline = 0;      // createdAt + timeout, 0 without time-out
    std::int32_t status = moxOutboxQueued;
    std::int32_t attempts = 0;
    std::int64_t nextAttempt = 0;   // a queued row is not claimed before this time
    std::u16string claimedBy;
    std::u16string claimToken;
    std::int64_t leaseUntil = 0;
    std::int64_t doneAt = 0;
    std::u16string reason;          // why it failed, timed out or waits for another attempt
    std::int32_t qelDBID = 0;
};

// How many rows are in each state.
struct CmoxOutboxCounts {
    std::int64_t queued = 0;
    std::int64_t sending = 0;
    std::int64_t sent = 0;
    std::int64_t failed = 0;
    std::int64_t timedOut = 0;
};

class CmoxOutbox {
public:
    // Works on `database` (kept, not owned; open).
    explicit CmoxOutbox(CQelDatabase& database);

    static std::int64_t NowMs();

    // Writes `entries` as queued rows in one transaction (or inside the caller's transaction, when
    // one is open). Each entry's createdAt is kept when set, otherwise it is now. On PostgreSQL the
    // servers listening are told when the transaction commits; a producer on this machine also
    // calls CmoxOutboxWakeup::WakeLocalServers after its commit.
    void Enqueue(const std::vector<CmoxOutboxEntry>& entries);

    // Claims at most `limit` rows of `workstation` for `serverId` until now + leaseMs: queued rows
    // that are due, and claimed rows whose lease has ended; most urgent first, then oldest. The
    // rows come back with their new claim.
    std::vector<CmoxOutboxEntry> Claim(const std::u16string& serverId, const std::u16string& workstation, int limit,
                                       std::int64_t leaseMs);
    // Extends the leases of every row `serverId` holds; returns how many.
    std::int64_t RenewLeases(const std::u16string& serverId, std::int64_t leaseMs);

    // The outcome of a claimed row, which came about at `at` (0: now). Each returns false when the
    // claim was lost (the lease ended and another claim took the row): it is then not recorded.
    bool MarkSent(const CmoxOutboxEntry& entry, std::int64_t at = 0);
    bool MarkFailed(const CmoxOutboxEntry& entry, const std::u16string& reason, std::int64_t at = 0);
    bool MarkTimedOut(const CmoxOutboxEntry& entry, const std::u16string& reason, std::int64_t at = 0);
    // MarkSent for many rows at once (a few statements per claim instead of one per row); says for
    // each whether it was recorded. Each row's outcome time is the latest of `at` of its claim.
    std::vector<bool> MarkSent(const std::vector<CmoxOutboxEntry>& entries, const std::vector<std::int64_t>& at);
    // Back to queued for another attempt at `nextAttempt`, one attempt more, with the reason.
    bool Reschedule(const CmoxOutboxEntry& entry, std::int64_t nextAttempt, const std::u16string& reason);
    // Back to queued, due at once, attempts unchanged (a server that stops hands back what it
    // did not start).
    bool Release(const CmoxOutboxEntry& entry);

    // Every row `serverId` holds back to queued (its server is known to be gone); returns how many.
    std::int64_t ReleaseClaims(const std::u16string& serverId);

    // A failed or timed-out row queued again with a fresh deadline (now + its time-out); false
    // when the row does not exist or is not failed or timed out.
    bool Retry(std::int32_t id);

    CmoxOutboxCounts Counts(const std::optional<std::u16string>& workstation = std::nullopt);
    std::optional<CmoxOutboxEntry> Get(std::int32_t id);
    // The newest rows first, at most `limit`, optionally only of one status and one alarm.
    std::vector<CmoxOutboxEntry> List(std::optional<std::int32_t> status, int limit,
                                      std::optional<std::int32_t> alarmId = std::nullopt);
    // The rows of one event, in the order they were queued.
    std::vector<CmoxOutboxEntry> ListEvent(const std::u16string& eventId);

private:
    bool RecordOutcome(const CmoxOutboxEntry& entry, std::int32_t status, const std::u16string& reason,
                       std::int64_t at);
    CQelDatabase& m_database;
};
