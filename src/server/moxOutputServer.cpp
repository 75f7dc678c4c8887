/*
 * Runs the output server for one workstation. The thread in Run owns the database and works in
 * rounds; each round is one transaction that records the outcomes the workers reported, beats the
 * heartbeat and renews the leases when due, and claims more outbox rows. The claimed rows become
 * Jobs in a priority queue only after the commit. Worker threads take the top Job under the mutex,
 * deliver it outside the lock against a shared snapshot of the devices, then append an Outcome and
 * write to the eventfd. Between rounds the serving thread sleeps in poll on that eventfd, the
 * local wake socket and the listener.
 */
#include "server/moxOutputServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Format.h"
#include "base/OleDateTime.h"
#include "base/WideString.h"
#include "devices/moxDevice.h"
#include "devices/moxDeviceWorkstationJoinSet.h"
#include "host/app/Installation.h"
#include "host/data/Odbc.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "mail/agent/moxEmailAgent.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"
#include "server/moxOutbox.h"
#include "server/moxOutboxListener.h"
#include "server/moxOutboxWakeup.h"
#include "server/moxPagingSpool.h"
#include "server/moxServerRegistry.h"

namespace {

using korva::base::ToUtf8;

// With 4 workers the server holds at most 16 claims, counting both queued and in-flight ones, or
// 20 in the round after a wake-up.
constexpr int kClaimsPerWorker = 4;
constexpr std::int64_t kRoundPaceMs = 10;  // rounds that only record outcomes, at most one per
// PauseMs starts from this value and caps at kLongestPauseMs.
constexpr std::int64_t kFirstPauseMs = 1000;
constexpr std::int64_t kLongestPauseMs = 5 * 60 * 1000;

// A device of the workstation, as the workers need it.
struct Device {
    // Deliver compares this with the entry's addressType, and a mismatch fails the notification.
    std::int32_t type = 0;
    std::u16string name;
    std::u16string host;
    int port = 25;
    std::u16string userName;
    std::u16string password;
    std::u16string senderName;
    std::u16string senderAddress;
    // This is used only by paging devices; if it is empty after trimming, delivery fails.
    std::u16string spoolDir;
};
using Devices = std::map<std::int32_t, Device>;

// The queue holds a pointer to `message`, so each Job lives on the heap and its message address
// stays fixed while it is queued.
struct Job {
    CmoxOutboxEntry entry;
    CmoxMessage message;
};

// nextAttempt matters only for Retry; `at` is zero until the worker stamps it after Deliver
// returns.
struct Outcome {
    enum Kind { Sent, Failed, TimedOut, Retry };
    CmoxOutboxEntry entry;
    Kind kind = Sent;
    std::u16string reason;
    std::int64_t nextAttempt = 0;
    std::int64_t at = 0;  // when the delivery ended
};

// Passing one byte less than the buffer leaves the last byte zero, so the name stays terminated
// even if it is truncated. ReleaseDeadLocalServers compares this name with each registered
// server's host name.
std::string LocalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

void Log(const std::string& text) { std::fprintf(stderr, "mox serve: %s\n", text.c_str()); }

const char* Channel(std::int32_t addressType) {
    return addressType == moxDevicePaging ? "pager" : addressType == moxDeviceEmail ? "e-mail" : "unknown channel";
}

// The pause before attempt `attempts` + 1: 1 s, 2 s, 4 s, ... at most 5 min.
std::int64_t PauseMs(std::int32_t attempts) {
    // The clamp keeps the shift in range: 1000 << 20 still fits in 64 bits, and min then caps it.
    // For example, attempts 0 gives 1000, attempts 3 gives 8000, and attempts 9 gives 512000,
    // which is capped to 300000.
    const int shift = std::clamp(attempts, 0, 20);
    return std::min(kFirstPauseMs << shift, kLongestPauseMs);
}

// A temporary failure becomes another attempt, unless that would come after the deadline.
Outcome TryAgainLater(const CmoxOutboxEntry& entry, const std::u16string& reason) {
    // Example: with attempts 2 the pause is 4000 ms; if now + 4000 reaches the deadline, the
    // outcome is TimedOut instead. A deadline of 0 means none.
    Outcome outcome{entry, Outcome::Retry, reason, CmoxOutbox::NowMs() + PauseMs(entry.attempts)};
    if (entry.deadline != 0 && outcome.nextAttempt >= entry.deadline) {
        outcome.kind = Outcome::TimedOut;
        outcome.reason = korva::base::Format(u"its time-out of %d s ran out; the last attempt failed: ",
                                             entry.timeout) +
                         reason;
    }
    return outcome;
}

// One worker's e-mail agents, one per device, rebuilt when the devices are read again.
class Agents {
public:
    // LoadDevices bumps the generation, which drops every cached agent so that new device settings
    // take effect. Each worker has its own Agents, so no locking is needed.
    CmoxEmailAgent& For(std::int32_t deviceId, const Device& device, int generation) {
        if (generation != m_generation) {
            m_agents.clear();
            m_generation = generation;
        }
        auto& agent = m_agents[deviceId];
        if (!agent)
            agent = std::make_unique<CmoxEmailAgent>(device.host.c_str(), device.port, device.userName.c_str(),
                                                     device.password.c_str(), device.senderName.c_str(),
                                                     device.senderAddress.c_str(), false);
        return *agent;
    }

private:
    int m_generation = -1;
    std::map<std::int32_t, std::unique_ptr<CmoxEmailAgent>> m_agents;
};

// The checks run in this order: time-out, device present, device type matching the address type,
// then the channel-specific send. Every return leaves `at` as 0 for the worker to fill in.
Outcome Deliver(Job& job, const Devices& devices, int generation, Agents& agents) {
    const CmoxOutboxEntry& entry = job.entry;
    if (job.message.HasTimedOut())
        return {entry, Outcome::TimedOut,
                korva::base::Format(u"its time-out of %d s ran out before it could be delivered", entry.timeout), 0};
    const auto found = devices.find(entry.deviceId);
    if (found == devices.end())
        return {entry, Outcome::Failed,
                korva::base::Format(u"no device %d on the workstation %s", entry.deviceId, entry.workstation.c_str()),
                0};
    const Device& device = found->second;
    if (device.type != entry.addressType)
        return {entry, Outcome::Failed,
                u"the device '" + device.name + u"' cannot deliver " + korva::base::FromUtf8(Channel(entry.addressType)) +
                    u" addresses",
                0};
    if (entry.addressType == moxDeviceEmail) {
        if (korva::base::Trim(device.host).empty())
            return {entry, Outcome::Failed, u"the e-mail device '" + device.name + u"' has no host", 0};
        CmoxEmailAgent& agent = agents.For(entry.deviceId, device, generation);
        if (agent.Send(&job.message)) return {entry, Outcome::Sent, u"", 0};
        // A reply of 500 or above fails the notification for good; any lower code, including no
        // reply, goes to TryAgainLater.
        if (agent.GetLastReplyCode() >= 500) return {entry, Outcome::Failed, agent.GetLastError(), 0};
        return TryAgainLater(entry, agent.GetLastError());
    }
    if (korva::base::Trim(device.spoolDir).empty())
        return {entry, Outcome::Failed, u"the paging device '" + device.name + u"' has no spooler directory", 0};
    // A spool write error, such as a missing directory or a full disk, is retried until the
    // deadline rather than failed.
    try {
        CmoxPagingSpool::Write(ToUtf8(device.spoolDir), entry.id, entry.address, entry.data);
        return {entry, Outcome::Sent, u"", 0};
    } catch (const std::system_error& e) {
        return TryAgainLater(entry, korva::base::FromUtf8(e.what()));
    }
}

}  // namespace

// The mutex guards queue, waiting, inFlight, outcomes, devices, generation and workersStop. Only
// the serving thread touches claimed.
struct CmoxOutputServer::Impl {
    CmoxOutputServerOptions options;
    std::u16string serverId = korva::mail::NewUuid();
    std::u16string hostName = korva::base::FromUtf8(LocalHostName());
    // These are atomics because RequestStop and RequestReload may set them from a signal handler;
    // the serving loop reads them.
    std::atomic<bool> stop{false};
    std::atomic<bool> reload{false};
    int events = -1;  // eventfd: a signal, or an outcome to record

    std::mutex mutex;
    std::condition_variable workAvailable;
    CmoxMessagePriorityQueue queue;
    // This map owns every queued Job, keyed by the message pointer that the queue hands back.
    std::map<const CmoxMessage*, std::unique_ptr<Job>> waiting;  // the jobs in the queue
    int inFlight = 0;
    std::vector<Outcome> outcomes;
    std::vector<CmoxOutboxEntry> claimed;  // claimed in the open transaction, queued after its commit
    // Workers copy this shared_ptr under the lock, so a delivery keeps its snapshot alive while
    // LoadDevices swaps in a new map.
    std::shared_ptr<const Devices> devices = std::make_shared<Devices>();
    int generation = 0;
    bool workersStop = false;
    std::vector<std::thread> workers;

    // This adds 1 to the nonblocking eventfd counter. A failed write is ignored, and one read in
    // WaitForWork clears the whole count.
    void Wake() noexcept {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(events, &one, sizeof one);
    }

    void Work() {
        Agents agents;
        for (;;) {
            std::unique_lock lock(mutex);
            // The predicate guards against spurious wake-ups. Shutdown empties the queue and sets
            // workersStop under one lock, so RemoveTop then fails and the worker returns.
            workAvailable.wait(lock, [&] { return workersStop || !queue.IsEmpty(); });
            CmoxMessage* message = nullptr;
            if (!queue.RemoveTop(message)) {
                if (workersStop) return;
                continue;
            }
            // Extracting the node moves ownership of the Job to this thread for the whole
            // delivery.
            auto node = waiting.extract(message);
            std::unique_ptr<Job> job = std::move(node.mapped());
            // Deliveries are counted while they run unlocked, so that Claim's room includes them.
            ++inFlight;
            const auto snapshot = devices;
            const int snapshotGeneration = generation;
            lock.unlock();

            // Delivery runs without the lock, so the serving thread and the other workers are not
            // held up by SMTP or disk I/O.
            Outcome outcome = Deliver(*job, *snapshot, snapshotGeneration, agents);
            outcome.at = CmoxOutbox::NowMs();

            lock.lock();
            --inFlight;
            outcomes.push_back(std::move(outcome));
            lock.unlock();
            // Waking after the unlock makes the serving thread record the outcome; WaitForWork may
            // hold it for pacing.
            Wake();
        }
    }

    // The devices are read into a fresh map without the lock. The map is swapped in, and the
    // generation bumped, under the lock, so workers see either the old set or the new one.
    void LoadDevices(CQelDatabase& db) {
        auto loaded = std::make_shared<Devices>();
        CmoxDeviceWorkstationJoinSet set(&db);
        set.SetWorkstationNameFilter(options.workstation.c_str());
        set.AppendJoinFilter();
        set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        for (; !set.IsEOF(); set.MoveNext()) {
            Device& d = (*loaded)[set.m_MOX_DEVICEID];
            d.type = set.m_MOX_DEVICETYPE;
            d.name = set.m_NAME;
            d.host = set.m_HOST;
            d.port = set.m_PORTNUM;
            d.userName = set.m_USERNAME;
            d.password = set.GetPassword();
            d.senderName = set.m_SENDERNAME;
            d.senderAddress = set.m_SENDERADDRESS;
            d.spoolDir = set.m_SPOOLERDIR;
        }
        Log(korva::base::Format("%d devices of the workstation %s", static_cast<int>(loaded->size()),
                                ToUtf8(options.workstation).c_str()));
        std::lock_guard lock(mutex);
        devices = std::move(loaded);
        ++generation;
    }

    // Whether the workers are about to run out of work.
    bool Hungry() {
        std::lock_guard lock(mutex);
        // Hungry is true when fewer jobs are queued than there are workers, that is, some worker
        // will soon find nothing to take.
        return queue.GetCount() < options.workers;
    }

    // Claims as many as there is room for, to be queued by QueueClaimed once the transaction has
    // committed; returns whether it filled the room (more may wait). After a wake-up the room
    // grows by one per worker, so that a more urgent notification goes ahead of those held even
    // when the server is full.
    bool Claim(CmoxOutbox& outbox, bool wokenUp) {
        // Example: with 4 workers the capacity is 16, or 20 after a wake-up. With 10 jobs queued
        // and 4 in flight, room is 2, or 6 after a wake-up.
        const int capacity = (kClaimsPerWorker + (wokenUp ? 1 : 0)) * options.workers;
        int room = 0;
        {
            std::lock_guard lock(mutex);
            room = capacity - queue.GetCount() - inFlight;
        }
        if (room <= 0) return false;
        claimed = outbox.Claim(serverId, options.workstation, room, options.leaseMs);
        // A full batch means more may be due, so the caller keeps look set and claims again next
        // round.
        return static_cast<int>(claimed.size()) == room;
    }

    // This must run only after the commit. A rollback clears claimed, so rows that were never
    // claimed are not queued.
    void QueueClaimed() {
        std::lock_guard lock(mutex);
        for (auto& entry : claimed) {
            auto job = std::make_unique<Job>();
            job->entry = std::move(entry);
            CmoxMessage& m = job->message;
            CmoxRecipientAddress address;
            address.SetAddress(job->entry.address);
            address.SetAddressType(static_cast<moxAddressType>(job->entry.addressType));
            address.SetDeviceID(job->entry.deviceId);
            m.SetRecipientAddress(address);
            m.SetDescription(job->entry.description);
            m.SetData(job->entry.data);
            m.SetPriority(static_cast<std::uint32_t>(job->entry.priority));
            m.SetTimeout(static_cast<std::uint32_t>(job->entry.timeout));
            // createdAt is in milliseconds and COleDateTime is built from seconds; for example,
            // 1500 ms becomes 1 s.
            m.SetSentTime(COleDateTime(static_cast<std::time_t>(job->entry.createdAt / 1000)));
            // Put and emplace happen under the same lock, so no worker can pop the message before
            // its Job is in waiting.
            queue.Put(&m);
            waiting.emplace(&m, std::move(job));
        }
        claimed.clear();
        workAvailable.notify_all();
    }

    // One transaction: the outcomes the workers reported, then `more`; each outcome is logged once
    // committed. On a database failure the outcomes stay for the next attempt.
    void Commit(CQelDatabase& db, CmoxOutbox& outbox, const std::function<void()>& more) {
        std::vector<Outcome> batch;
        {
            std::lock_guard lock(mutex);
            // Swapping takes every pending outcome at once; workers keep appending to the now
            // empty vector.
            batch.swap(outcomes);
        }
        std::vector<bool> recorded(batch.size());
        try {
            db.BeginTrans();
            // The sent ones together (the common case), the rest one by one.
            std::vector<CmoxOutboxEntry> sent;
            std::vector<std::int64_t> sentAt;
            std::vector<std::size_t> sentIndex;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].kind != Outcome::Sent) continue;
                sent.push_back(batch[i].entry);
                sentAt.push_back(batch[i].at);
                sentIndex.push_back(i);
            }
            // MarkSent returns one flag per entry, in order; the loop maps each flag back to its
            // batch index.
            const std::vector<bool> sentRecorded = outbox.MarkSent(sent, sentAt);
            for (std::size_t k = 0; k < sentIndex.size(); ++k) recorded[sentIndex[k]] = sentRecorded[k];
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const Outcome& o = batch[i];
                switch (o.kind) {
                    case Outcome::Sent: break;
                    case Outcome::Failed: recorded[i] = outbox.MarkFailed(o.entry, o.reason, o.at); break;
                    case Outcome::TimedOut: recorded[i] = outbox.MarkTimedOut(o.entry, o.reason, o.at); break;
                    case Outcome::Retry: recorded[i] = outbox.Reschedule(o.entry, o.nextAttempt, o.reason); break;
                }
            }
            // `more` runs inside the same transaction, so heartbeat, lease renewal and claims
            // commit or roll back together with the outcomes.
            more();
            db.CommitTrans();
        } catch (...) {
            db.Rollback();
            claimed.clear();  // the claims were rolled back with the rest
            std::lock_guard lock(mutex);
            // On rollback the outcomes go back in front of any added since, so the next round
            // retries them in their original order. Nothing is logged for them yet.
            outcomes.insert(outcomes.begin(), batch.begin(), batch.end());
            throw;
        }
        // Logging happens only after the commit, so each outcome is logged once.
        for (std::size_t i = 0; i < batch.size(); ++i) LogOutcome(batch[i], recorded[i]);
    }

    // Opens the connection when it is closed. On SQLite the server's own commits (claims,
    // outcomes, heartbeats) do not wait for the disk: after a power loss the last of them may be
    // undone, which delivers a notification again but never loses one. Producers keep the full
    // durability of their commits.
    void Connect(CQelDatabase& db) {
        // The connection is reopened only after the catch in Serve or Shutdown has closed it.
        if (db.IsOpen()) return;
        db.OpenEx(CQelDatabase::StripODBC(options.connect), CQelDatabase::noOdbcDialog);
        if (db.GetBackend() == CQelDatabase::Backend::SQLite) {
            korva::host::data::odbc::Statement pragma(static_cast<SQLHDBC>(db.GetConnectionHandle()));
            pragma.Execute(u"PRAGMA synchronous = NORMAL", {});
        }
    }

    static void LogOutcome(const Outcome& o, bool recorded) {
        const auto& e = o.entry;
        const std::string what = korva::base::Format("#%d to %s (%s, alarm %d, priority %d, attempt %d)", e.id,
                                                     ToUtf8(e.address).c_str(), Channel(e.addressType), e.alarmId,
                                                     e.priority, e.attempts + 1);
        std::string line;
        switch (o.kind) {
            case Outcome::Sent: line = "sent " + what; break;
            case Outcome::Failed: line = "failed " + what + ": " + ToUtf8(o.reason); break;
            case Outcome::TimedOut: line = "timed out " + what + ": " + ToUtf8(o.reason); break;
            case Outcome::Retry:
                line = korva::base::Format("retry in %d s ", static_cast<int>(PauseMs(e.attempts) / 1000)) + what +
                       ": " + ToUtf8(o.reason);
                break;
        }
        if (!recorded) line += " (not recorded: the claim had ended and another server holds it)";
        Log(line);
    }

    // Hands back the claims of servers on this host whose process has gone and whose heartbeat has
    // stopped (a server elsewhere under the same host name still beats), without waiting for
    // their leases to end.
    void ReleaseDeadLocalServers(CmoxServerRegistry& registry, CmoxOutbox& outbox) {
        for (const auto& server : registry.List()) {
            // The loop skips servers that are still beating, already stopped, on another host, or
            // without a process id.
            if (server.alive || server.stoppedAt != 0 || server.hostName != hostName || server.processId <= 0) continue;
            // Signal 0 only tests whether the process exists. Any result other than ESRCH, such as
            // EPERM for another user's process, counts as alive and is skipped.
            if (::kill(server.processId, 0) == 0 || errno != ESRCH) continue;
            const auto released = outbox.ReleaseClaims(server.serverId);
            // Marking the server stopped makes later rounds skip it through the stoppedAt check.
            registry.Stopped(server.serverId);
            if (released > 0)
                Log(korva::base::Format("took back %d notifications of the server %s, whose process %d is gone",
                                        static_cast<int>(released), ToUtf8(server.serverId).c_str(),
                                        server.processId));
        }
    }

    void Serve(CQelDatabase& db, CmoxOutboxWakeup& wakeup, CmoxOutboxListener& listener);
    // Waits until there is a round to do: a claim to look for (look), outcomes to record, the
    // heartbeat, or a stop.
    void WaitForWork(CmoxOutboxWakeup& wakeup, CmoxOutboxListener& listener, std::int64_t nextHeartbeat, bool& look,
                     bool& wokenUp);
    void Shutdown(CQelDatabase& db);
};

CmoxOutputServer::CmoxOutputServer(CmoxOutputServerOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    // The worker count is clamped to 1..256. The eventfd is nonblocking so that Wake, which is
    // called from signal handlers, never blocks.
    m_impl->options.workers = std::clamp(m_impl->options.workers, 1, 256);
    m_impl->events = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CmoxOutputServer::~CmoxOutputServer() {
    if (m_impl->events >= 0) ::close(m_impl->events);
}

const std::u16string& CmoxOutputServer::ServerId() const noexcept { return m_impl->serverId; }

void CmoxOutputServer::RequestStop() noexcept {
    m_impl->stop = true;
    m_impl->Wake();
}

void CmoxOutputServer::RequestReload() noexcept {
    m_impl->reload = true;
    m_impl->Wake();
}

// The order matters: the database is opened, the server registered and the devices loaded before
// any worker starts. A failure here propagates out of Run.
void CmoxOutputServer::Run() {
    Impl& s = *m_impl;
    CQelDatabase db;
    s.Connect(db);
    CmoxOutbox outbox(db);
    CmoxServerRegistry registry(db);
    CmoxServerInfo info;
    info.serverId = s.serverId;
    info.workstation = s.options.workstation;
    info.hostName = s.hostName;
    info.processId = static_cast<std::int32_t>(::getpid());
    info.workers = s.options.workers;
    registry.Register(info);
    s.LoadDevices(db);
    CmoxOutboxWakeup wakeup(ToUtf8(s.serverId));
    CmoxOutboxListener listener(
        korva::host::data::ReadDataSourceFile(korva::host::Installation::Home(), "Korva").value_or(
            korva::host::data::DataSource{}));

    // Workers capture `s` by reference; Shutdown joins them before Impl can go away.
    for (int i = 0; i < s.options.workers; ++i) s.workers.emplace_back([&s] { s.Work(); });
    Log(korva::base::Format("serving the workstation %s with %d workers (server %s)",
                            ToUtf8(s.options.workstation).c_str(), s.options.workers, ToUtf8(s.serverId).c_str()));
    s.Serve(db, wakeup, listener);
    s.Shutdown(db);
}

void CmoxOutputServer::Impl::Serve(CQelDatabase& db, CmoxOutboxWakeup& wakeup, CmoxOutboxListener& listener) {
    CmoxOutbox outbox(db);
    CmoxServerRegistry registry(db);
    std::int64_t nextHeartbeat = 0;
    bool look = true;     // claim whatever is due
    bool wokenUp = true;  // a producer said there is more
    while (!stop) {
        try {
            Connect(db);
            // exchange clears the flag before loading, so a reload requested during the load is
            // kept for the next round.
            if (reload.exchange(false)) LoadDevices(db);
            Commit(db, outbox, [&] {
                // nextHeartbeat starts at 0, so the first round always beats, renews leases and
                // sweeps dead local servers.
                if (CmoxOutbox::NowMs() >= nextHeartbeat) {
                    registry.Heartbeat(serverId);
                    outbox.RenewLeases(serverId, options.leaseMs);
                    ReleaseDeadLocalServers(registry, outbox);
                    nextHeartbeat = CmoxOutbox::NowMs() + CmoxServerRegistry::kHeartbeatMs;
                }
                // A claim is tried when a look is due or the workers are running short; Claim's
                // result decides whether the next round looks again.
                if (look || Hungry()) look = Claim(outbox, wokenUp);
            });
            QueueClaimed();
            // wokenUp is cleared only after a successful round, so the extra room of one per
            // worker applies to the claim that answers the wake-up.
            wokenUp = false;
        } catch (const std::exception& e) {
            Log(std::string("the database failed, trying again in a second: ") + e.what());
            // Closing makes the next round's Connect reopen the connection. Commit has already put
            // the outcomes back, and look forces a fresh claim.
            db.Close();
            look = true;
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        listener.Reconnect();
        WaitForWork(wakeup, listener, nextHeartbeat, look, wokenUp);
    }
}

// This returns at once when look is already set. Otherwise it polls until something needs a round:
// a due look, a stop, or outcomes whose pacing allows a round.
void CmoxOutputServer::Impl::WaitForWork(CmoxOutboxWakeup& wakeup, CmoxOutboxListener& listener,
                                         std::int64_t nextHeartbeat, bool& look, bool& wokenUp) {
    const std::int64_t lastRound = CmoxOutbox::NowMs();
    bool outcomes = false;
    while (!look && !stop) {
        // Outcomes alone wait for the pace, so that a round records many at once and producers
        // find the database free between rounds; workers running out of work do not wait (each
        // outcome that arrives meanwhile looks again).
        const std::int64_t now = CmoxOutbox::NowMs();
        // Example: outcomes arrive 3 ms after the last round while the queue is full. The loop
        // polls until lastRound + 10 and then returns. If the workers are hungry, it returns at
        // once.
        const bool pacing = outcomes && !Hungry();
        if (outcomes && (!pacing || now - lastRound >= kRoundPaceMs)) return;
        const std::int64_t until = pacing ? lastRound + kRoundPaceMs
                                          : std::min(nextHeartbeat, now + CmoxOutboxWakeup::kPollMs);
        pollfd fds[3] = {{events, POLLIN, 0},
                         {wakeup.Descriptor(), POLLIN, 0},
                         {listener.Descriptor(), POLLIN, 0}};
        const int ready = ::poll(fds, 3, static_cast<int>(std::max<std::int64_t>(0, until - now)));
        // A timeout while pacing sets nothing; the next pass returns through the pacing check
        // instead.
        if (ready == 0 && !pacing) look = true;  // the periodic look: retries now due, producers not heard
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            std::uint64_t count = 0;  // outcomes to record, or a signal
            // One read resets the eventfd counter. A stop or reload request also lands here, and
            // the loop condition or the next round picks it up.
            [[maybe_unused]] const auto n = ::read(events, &count, sizeof count);
            outcomes = true;
        }
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            wakeup.Drain();
            look = wokenUp = true;
        }
        if (ready > 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) && listener.Drain()) look = wokenUp = true;
    }
}

// Queued jobs are taken out and workersStop is set under one lock, so each worker finishes its
// current delivery and then exits. After the join, every in-flight outcome is in outcomes, and the
// final Commit records them together with the releases.
void CmoxOutputServer::Impl::Shutdown(CQelDatabase& db) {
    std::vector<std::unique_ptr<Job>> unstarted;
    {
        std::lock_guard lock(mutex);
        CmoxMessage* message = nullptr;
        while (queue.RemoveTop(message)) unstarted.push_back(std::move(waiting.extract(message).mapped()));
        workersStop = true;
    }
    workAvailable.notify_all();
    Log(korva::base::Format("stopping: waiting for %d deliveries in flight, handing back %d", inFlight,
                            static_cast<int>(unstarted.size())));
    for (auto& worker : workers) worker.join();
    workers.clear();

    CmoxOutbox outbox(db);
    // The final commit is tried up to 5 times, one second apart.
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            Connect(db);
            Commit(db, outbox, [&] {
                for (auto& job : unstarted) outbox.Release(job->entry);
                CmoxServerRegistry(db).Stopped(serverId);
            });
            unstarted.clear();
            Log("stopped");
            return;
        } catch (const std::exception& e) {
            Log(std::string("the database failed while stopping: ") + e.what());
            db.Close();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    Log("stopped without recording everything; the leases will end and another server takes over");
}
