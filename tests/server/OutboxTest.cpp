// The outbox on real SQLite and PostgreSQL databases: the upgrade that brings it, claims in
// priority order, leases that end, outcomes under a claim, and two claimers that never share a row.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "host/data/QelDatabase.h"
#include "host/data/QelIDGenerator.h"
#include "host/app/AcsUser.h"
#include "host/data/Schema.h"
#include "messages/moxMessageRecordSet.h"
#include "server/moxOutbox.h"
#include "server/moxOutboxListener.h"
#include "support/TestDatabase.h"

namespace {

using korva::host::data::Schema;

// Builds a queued entry with a fixed event id and two-line data. Only workstation, priority and
// address vary, and the address serves as a label that tells rows apart in claim order.
CmoxOutboxEntry Entry(const std::u16string& workstation, std::int32_t priority, std::u16string address = u"a@x.org") {
    CmoxOutboxEntry e;
    e.eventId = u"event";
    e.address = std::move(address);
    e.workstation = workstation;
    e.priority = priority;
    e.data = u"subject\r\nbody";
    return e;
}

// Lists the priorities in the given order, so a whole claim result can be compared at once.
std::vector<std::int32_t> Priorities(const std::vector<CmoxOutboxEntry>& entries) {
    std::vector<std::int32_t> p;
    for (const auto& e : entries) p.push_back(e.priority);
    return p;
}

class OutboxTest : public korva::test::DataTest {};

TEST_P(OutboxTest, UpgradeFromVersionOneKeepsRowsAndAddsTheOutbox) {
    auto database = korva::test::TestDatabase::Create(GetParam(), false);
    ASSERT_TRUE(database);
    auto db = database->Connect();
    // Brings the new database to version 1 with the first script only, so the later Upgrade has
    // one step left to run against stored data.
    Schema::Upgrade(*db, Schema::Scripts().first(1));
    ASSERT_EQ(Schema::Version(*db), 1);
    {
        CmoxMessageRecordSet message(db.get());
        message.Open();
        message.AddNew();
        message.m_MOX_MESSAGEID = 5;
        message.m_DESCRIPTION = u"kept";
        message.Update();
    }
    // Upgrading from version 1 returns 1 and leaves the schema at version 2, with the message row
    // stored before the upgrade still present.
    EXPECT_EQ(Schema::Upgrade(*db), 1);
    EXPECT_EQ(Schema::Version(*db), 2);

    CmoxMessageRecordSet message(db.get());
    message.Open();
    ASSERT_FALSE(message.IsEOF());
    EXPECT_EQ(message.m_DESCRIPTION, u"kept");
    message.Close();
    // Stored messages get identifiers above those already there.
    CQelIDGenerator generator(db.get(), CQelAcsSystemOptions(0), nullptr);
    // Message 5 was stored directly, so key 61 continues at 6.
    EXPECT_EQ(generator.GetNextID(61), 6);

    CmoxOutbox outbox(*db);
    auto entry = Entry(u"WS", 7);
    entry.deadline = 4102444800123;  // beyond 2038: times are 64-bit
    outbox.Enqueue({entry});
    const auto listed = outbox.List(std::nullopt, 10);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].deadline, 4102444800123);
    EXPECT_EQ(listed[0].data, u"subject\r\nbody");
    EXPECT_EQ(listed[0].status, moxOutboxQueued);
}

// Claim takes up to the limit of one workstation's queued rows, highest priority first and, within
// a priority, the earliest enqueued. Of the four A rows, the two 200s come first in insertion
// order, then first-10.
TEST_P(OutboxTest, ClaimsItsWorkstationsRowsMostUrgentFirstThenOldest) {
    CmoxOutbox outbox(Db());
    outbox.Enqueue({Entry(u"A", 10, u"first-10"), Entry(u"A", 200, u"first-200"), Entry(u"A", 10, u"second-10"),
                    Entry(u"B", 255), Entry(u"A", 200, u"second-200")});

    const auto first = outbox.Claim(u"s1", u"A", 3, 60000);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].address, u"first-200");
    EXPECT_EQ(first[1].address, u"second-200");
    EXPECT_EQ(first[2].address, u"first-10");
    for (const auto& e : first) {
        EXPECT_EQ(e.status, moxOutboxSending);
        EXPECT_EQ(e.claimedBy, u"s1");
        EXPECT_FALSE(e.claimToken.empty());
    }
    // Claimed rows under a live lease are nobody else's.
    const auto rest = outbox.Claim(u"s2", u"A", 10, 60000);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].address, u"second-10");
    EXPECT_TRUE(outbox.Claim(u"s2", u"A", 10, 60000).empty());
    EXPECT_EQ(Priorities(outbox.Claim(u"s3", u"B", 10, 60000)), std::vector<std::int32_t>{255});

    // Counts can be narrowed to a workstation. All four A rows are sending after the two claims,
    // and none is queued.
    const auto counts = outbox.Counts(u"A");
    EXPECT_EQ(counts.sending, 4);
    EXPECT_EQ(counts.queued, 0);
}

TEST_P(OutboxTest, AnEndedLeaseLetsAnotherServerTakeOverAndRefusesTheLateOutcome) {
    CmoxOutbox outbox(Db());
    outbox.Enqueue({Entry(u"A", 1)});
    const auto lost = outbox.Claim(u"dead", u"A", 10, -1);  // a lease that has ended already
    ASSERT_EQ(lost.size(), 1u);
    // RenewLeases returns how many of this server's rows it extended. That is 1 while the row is
    // still claimed by it, and 0 once another server has taken it.
    EXPECT_EQ(outbox.RenewLeases(u"dead", -1), 1);

    const auto taken = outbox.Claim(u"alive", u"A", 10, 60000);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].id, lost[0].id);
    // The row id stays the same while the token changes, and the differing token is what sets the
    // two claims apart.
    EXPECT_NE(taken[0].claimToken, lost[0].claimToken);

    EXPECT_FALSE(outbox.MarkSent(lost[0])) << "an outcome under a lost claim must not count";
    EXPECT_EQ(outbox.RenewLeases(u"dead", 60000), 0);
    EXPECT_TRUE(outbox.MarkSent(taken[0]));
    EXPECT_FALSE(outbox.MarkFailed(taken[0], u"twice")) << "an outcome is recorded once";
    const auto row = outbox.Get(taken[0].id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, moxOutboxSent);
    // attempts counts the one send, and claimedBy keeps the server whose outcome counted.
    EXPECT_EQ(row->attempts, 1);
    EXPECT_EQ(row->claimedBy, u"alive");
    EXPECT_GT(row->doneAt, 0);
}

TEST_P(OutboxTest, SentRowsAreRecordedTogetherExceptThoseWhoseClaimWasLost) {
    CmoxOutbox outbox(Db());
    outbox.Enqueue({Entry(u"A", 1, u"a"), Entry(u"A", 1, u"b"), Entry(u"A", 1, u"c")});
    const auto mine = outbox.Claim(u"slow", u"A", 3, -1);  // leases that have ended already
    ASSERT_EQ(mine.size(), 3u);
    const auto theirs = outbox.Claim(u"other", u"A", 1, 60000);
    ASSERT_EQ(theirs.size(), 1u);
    ASSERT_EQ(theirs[0].id, mine[0].id);

    // The batch MarkSent takes one done time per entry and returns one flag per entry. The row
    // taken over by the other server gets false, while the other two are recorded.
    EXPECT_EQ(outbox.MarkSent(mine, {1000, 3000, 2000}), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(outbox.Get(mine[1].id)->status, moxOutboxSent);
    EXPECT_EQ(outbox.Get(mine[2].id)->doneAt, 3000);
    EXPECT_EQ(outbox.Get(theirs[0].id)->status, moxOutboxSending) << "the other server's claim stands";
    EXPECT_EQ(outbox.Get(theirs[0].id)->claimedBy, u"other");
}

TEST_P(OutboxTest, RescheduledRowsWaitForTheirTimeAndTimedOutOnesCanBeRetried) {
    CmoxOutbox outbox(Db());
    auto later = Entry(u"A", 1, u"later");
    outbox.Enqueue({later});
    auto claimed = outbox.Claim(u"s", u"A", 10, 60000);
    ASSERT_EQ(claimed.size(), 1u);
    // Reschedule ends the claim and returns the row for a later time, recording the reason and
    // counting one attempt.
    ASSERT_TRUE(outbox.Reschedule(claimed[0], CmoxOutbox::NowMs() + 60000, u"451 try later"));
    EXPECT_FALSE(outbox.Reschedule(claimed[0], 0, u"again")) << "the claim ended with the first outcome";
    EXPECT_TRUE(outbox.Claim(u"s", u"A", 10, 60000).empty()) << "not due yet";
    EXPECT_EQ(outbox.Get(claimed[0].id)->reason, u"451 try later");
    EXPECT_EQ(outbox.Get(claimed[0].id)->attempts, 1);

    auto due = Entry(u"A", 1, u"due");
    due.timeout = 30;
    outbox.Enqueue({due});
    claimed = outbox.Claim(u"s", u"A", 10, 60000);
    ASSERT_EQ(claimed.size(), 1u);
    // A due time already in the past makes the row claimable again at once, and it keeps the
    // attempt that Reschedule counted.
    ASSERT_TRUE(outbox.Reschedule(claimed[0], CmoxOutbox::NowMs() - 1, u"no connection"));
    claimed = outbox.Claim(u"s", u"A", 10, 60000);
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(claimed[0].address, u"due");
    EXPECT_EQ(claimed[0].attempts, 1);

    EXPECT_FALSE(outbox.Retry(claimed[0].id)) << "only failed or timed-out rows are retried";
    ASSERT_TRUE(outbox.MarkTimedOut(claimed[0], u"its time-out ran out"));
    const std::int64_t before = CmoxOutbox::NowMs();
    ASSERT_TRUE(outbox.Retry(claimed[0].id));
    const auto row = *outbox.Get(claimed[0].id);
    EXPECT_EQ(row.status, moxOutboxQueued);
    // The entry's timeout of 30 is in seconds, so the fresh deadline lies at least 30000 ms after
    // the retry.
    EXPECT_GE(row.deadline, before + 30000) << "a retried row gets a fresh deadline";
    EXPECT_EQ(outbox.Claim(u"s", u"A", 10, 60000).size(), 1u);
}

TEST_P(OutboxTest, TwoClaimersOnTheirOwnConnectionsNeverShareARow) {
    constexpr int kRows = 300;
    {
        std::vector<CmoxOutboxEntry> entries;
        for (int i = 0; i < kRows; ++i) entries.push_back(Entry(u"A", i % 7));
        CmoxOutbox(Db()).Enqueue(entries);
    }
    // Each thread writes only its own vector, and both are read only after the joins.
    std::vector<std::int32_t> taken[2];
    std::atomic<bool> failed{false};
    auto claimer = [&](int n) {
        try {
            // Each thread opens its own connection, so the two claims compete in the database
            // rather than on one shared connection.
            auto db = Database().Connect();
            CmoxOutbox outbox(*db);
            const std::u16string server = n == 0 ? u"one" : u"two";
            for (;;) {
                const auto batch = outbox.Claim(server, u"A", 7, 60000);
                if (batch.empty()) break;
                for (const auto& e : batch) {
                    taken[n].push_back(e.id);
                    // A false result would mean that the other thread had taken this row.
                    if (!outbox.MarkSent(e)) failed = true;
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            failed = true;
        }
    };
    std::thread a(claimer, 0), b(claimer, 1);
    a.join();
    b.join();
    EXPECT_FALSE(failed);
    std::set<std::int32_t> all(taken[0].begin(), taken[0].end());
    // Inserting the second thread's ids into a set of the first's exposes any row both took, and
    // the size check then shows that no row was missed.
    for (const auto id : taken[1]) EXPECT_TRUE(all.insert(id).second) << "row " << id << " was claimed twice";
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(CmoxOutbox(Db()).Counts().sent, kRows);
}

TEST_P(OutboxTest, ListeningServersHearOfCommittedRows) {
    korva::host::data::DataSource source;
    // Only PostgreSQL needs connection details, read from environment variables, while SQLite uses
    // the default data source.
    if (!IsSQLite()) {
        source.backend = korva::host::data::DataSource::Backend::PostgreSQL;
        source.host = std::getenv("MOX_TEST_PG_HOST");
        source.port = std::atoi(std::getenv("MOX_TEST_PG_PORT"));
        source.user = std::getenv("MOX_TEST_PG_USER");
        source.database = Database().PostgreSQLName();
    }
    CmoxOutboxListener listener(source);
    if (IsSQLite()) {
        EXPECT_EQ(listener.Descriptor(), -1) << "SQLite has no notifications; the wake-up socket serves";
        return;
    }
    ASSERT_GE(listener.Descriptor(), 0);
    CmoxOutbox(Db()).Enqueue({Entry(u"A", 1)});
    pollfd readable{listener.Descriptor(), POLLIN, 0};
    // Waits up to 10000 ms for the listener's descriptor to become readable after the enqueue.
    // Drain then consumes the notification and reports true.
    ASSERT_EQ(::poll(&readable, 1, 10000), 1) << "no notification within 10 s";
    EXPECT_TRUE(listener.Drain());
}

MOX_INSTANTIATE_DATA_TEST(OutboxTest);

}  // namespace
