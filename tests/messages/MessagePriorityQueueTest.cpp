/*
 * Checks how CmoxMessagePriorityQueue places messages. A message at or below the floor joins the
 * tail in arrival order. Any other message is placed ahead of lower priorities, and priorities at
 * or above the ceiling keep arrival order among themselves. Fixed cases compare drain orders,
 * written as letter strings, with expected ones. Random sequences feed the same puts, removals and
 * floor or ceiling changes to ReferenceMessageQueue and compare every removal. Messages are owned
 * outside the queue, and only their pointers are queued.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "messages/ReferenceMessageQueue.h"
#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"
#include "support/TempHome.h"

namespace {

// Messages named by letters, with the priorities given, owned by the fixture.
class Messages {
public:
    // Each message is allocated on the heap, so its address stays fixed while m_owned grows. The
    // returned pointer is valid as long as this Messages object lives.
    CmoxMessage* Make(const std::u16string& name, std::uint32_t priority) {
        auto& m = m_owned.emplace_back(std::make_unique<CmoxMessage>());
        m->SetDescription(name);
        m->SetPriority(priority);
        return m.get();
    }

private:
    std::vector<std::unique_ptr<CmoxMessage>> m_owned;
};

// Removes until RemoveTop reports 0 and appends each description, so the result spells the queue
// order, such as u"AEBCD". The queue is empty afterwards.
std::u16string Drain(CmoxMessagePriorityQueue& queue) {
    std::u16string order;
    CmoxMessage* m = nullptr;
    while (queue.RemoveTop(m)) order += m->GetDescription();
    return order;
}

struct Put {
    const char16_t* name;
    std::uint32_t priority;
};

// Builds a fresh queue, puts the messages in list order and expects 1 from every Put. The Messages
// object outlives the Drain call, so every dequeued pointer is still valid.
std::u16string QueueOrder(std::uint32_t floor, std::uint32_t ceiling, std::initializer_list<Put> puts) {
    Messages messages;
    CmoxMessagePriorityQueue queue(floor, ceiling);
    for (const auto& put : puts) EXPECT_EQ(queue.Put(messages.Make(put.name, put.priority)), 1);
    return Drain(queue);
}

}  // namespace

TEST(MessagePriorityQueueTest, PlacementRules) {
    struct Row {
        const char* name;
        std::u16string got;
        std::u16string want;
    };
    // Trace of the floor 3 case: A5 heads the queue. B2, C3 and D1 are at or below the floor and
    // join the tail in turn. E4 is above the floor and goes ahead of B, giving AEBCD. In the
    // ceiling 10 case, B5 queues behind A12, and C15 and D11 go ahead of B but after A, giving
    // ACDB.
    const Row rows[] = {
        {"worked example, floor 3", QueueOrder(3, 255, {{u"A", 5}, {u"B", 2}, {u"C", 3}, {u"D", 1}, {u"E", 4}}), u"AEBCD"},
        {"worked example, ceiling 10", QueueOrder(0, 10, {{u"A", 12}, {u"B", 5}, {u"C", 15}, {u"D", 11}}), u"ACDB"},
        {"sorted descending", QueueOrder(0, 255, {{u"a", 5}, {u"b", 3}, {u"c", 4}}), u"acb"},
        {"equal priorities first in first out", QueueOrder(0, 255, {{u"a", 7}, {u"b", 7}, {u"c", 7}}), u"abc"},
        {"0 then 1 with floor 0", QueueOrder(0, 255, {{u"a", 0}, {u"b", 1}}), u"ba"},
        {"0 then 1 with floor 1", QueueOrder(1, 255, {{u"a", 0}, {u"b", 1}}), u"ab"},
        {"priority equal to the floor joins the tail", QueueOrder(2, 255, {{u"a", 1}, {u"b", 2}, {u"c", 1}, {u"d", 2}}), u"abcd"},
        {"first message heads whatever its priority", QueueOrder(5, 8, {{u"a", 0}, {u"b", 9}}), u"ba"},
        // All queued at or above the ceiling: the walk finds no place and the message joins the tail.
        {"no place for the walk", QueueOrder(0, 10, {{u"a", 300}, {u"b", 20}, {u"c", 30}, {u"d", 5}}), u"abcd"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.got, row.want) << row.name;
}

TEST(MessagePriorityQueueTest, EmptyQueueAndTailReset) {
    Messages messages;
    CmoxMessagePriorityQueue queue;
    CmoxMessage* untouched = messages.Make(u"x", 1);
    CmoxMessage* out = untouched;
    // On an empty queue RemoveTop returns 0 and leaves the out pointer as it was, which is why it
    // is preset to a known message.
    EXPECT_EQ(queue.RemoveTop(out), 0);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.IsEmpty(), 1);

    // 9 then 3: 3 joins the tail. Emptied, the tail priority is 0 again: 3 then 9 sorts.
    queue.Put(messages.Make(u"a", 9));
    queue.Put(messages.Make(u"b", 3));
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(Drain(queue), u"ab");
    queue.Put(messages.Make(u"c", 3));
    queue.Put(messages.Make(u"d", 9));
    // After the drain, d9 goes ahead of the earlier c3.
    EXPECT_EQ(Drain(queue), u"dc");
}

// The queue stores only pointers. Queueing the same message twice counts as two entries, and
// destroying the queue leaves the message's fields intact.
TEST(MessagePriorityQueueTest, DestroyingAQueueLeavesItsMessagesAlive) {
    CmoxMessage message;
    message.SetPriority(4);
    message.SetDescription(u"kept");
    {
        CmoxMessagePriorityQueue queue;
        queue.Put(&message);
        queue.Put(&message);  // queued twice: the pointer itself is stored
        EXPECT_EQ(queue.GetCount(), 2);
    }
    EXPECT_EQ(message.GetDescription(), u"kept");
    EXPECT_EQ(message.GetPriority(), 4u);
}

// The real queue against the plain list rules over long random sequences of puts, removals and
// floor and ceiling changes. Each workload draws priorities its own way: crowded around floor and
// ceiling, alternating below or across the floor (every message a run of its own), or far above
// the ceiling; the share of puts decides whether the queue stays shallow or grows deep.
TEST(MessagePriorityQueueTest, MatchesTheListRulesOnRandomSequences) {
    using Draw = std::function<std::uint32_t(std::mt19937&, std::uint32_t floor, std::uint32_t ceiling, int step)>;
    struct Workload {
        const char* name;
        Draw priority;
        // A value of 58 sends about 58 of every 100 put-or-remove actions to Put.
        unsigned putPercent;  // of the actions that are not floor or ceiling changes
    };
    const Workload workloads[] = {
        {"crowded around floor and ceiling",
         [](std::mt19937& r, std::uint32_t floor, std::uint32_t ceiling, int) -> std::uint32_t {
             // One draw in ten is uniform over 0..19. Of the rest, a third land on floor..floor+2
             // and the others on ceiling-1..ceiling+2.
             if (r() % 10 == 0) return r() % 20;
             return r() % 3 == 0 ? floor + r() % 3 : ceiling - 1 + r() % 4;
         },
         58},
        {"alternating below the floor",
         [](std::mt19937&, std::uint32_t floor, std::uint32_t, int step) -> std::uint32_t {
             // step counts every action, not only puts, so the parity alternates by action. Both
             // values are at or below the floor.
             return step % 2 == 0 ? 0 : floor;
         },
         80},
        {"alternating across the floor",
         [](std::mt19937& r, std::uint32_t floor, std::uint32_t, int step) -> std::uint32_t {
             return step % 2 == 0 ? floor : floor + 1 + r() % 2;
         },
         80},
        {"far above the ceiling",
         [](std::mt19937& r, std::uint32_t, std::uint32_t ceiling, int) -> std::uint32_t {
             // A quarter of the draws fall in 0..7, and the rest fall in ceiling..ceiling+999.
             return r() % 4 == 0 ? r() % 8 : ceiling + r() % 1000;
         },
         70},
        {"full range, deep queue",
         [](std::mt19937& r, std::uint32_t, std::uint32_t, int) -> std::uint32_t { return r() % 256; },
         85},
    };
    // The fixed seed makes every run draw the same sequence, so a failing round and step can be
    // replayed.
    std::mt19937 random(20261213);
    for (const Workload& workload : workloads) {
        SCOPED_TRACE(workload.name);
        for (int round = 0; round < 12; ++round) {
            std::uint32_t floor = random() % 6;
            std::uint32_t ceiling = 4 + random() % 10;
            CmoxMessagePriorityQueue queue(floor, ceiling);
            ReferenceMessageQueue reference(floor, ceiling);
            std::deque<CmoxMessage> messages;  // stable addresses
            const int steps = 3000;
            for (int step = 0; step < steps; ++step) {
                const unsigned action = random() % 100;
                // Actions 0..94 are puts or removals, 95..96 change the floor, and 97..99 change
                // the ceiling. A put happens when action*100 < putPercent*95. With 58, actions
                // 0..55 put (56 of 95) and 56..94 remove.
                if (action < 95 && action * 100 < workload.putPercent * 95) {
                    CmoxMessage& m = messages.emplace_back();
                    m.SetPriority(workload.priority(random, floor, ceiling, step));
                    ASSERT_EQ(queue.Put(&m), 1);
                    reference.Put(&m);
                } else if (action < 95) {
                    CmoxMessage* got = nullptr;
                    CmoxMessage* want = nullptr;
                    // The reference's result decides the expected return code. When both queues
                    // are empty, both pointers stay null and still compare equal.
                    const bool any = reference.RemoveTop(want);
                    ASSERT_EQ(queue.RemoveTop(got), any ? 1 : 0);
                    ASSERT_EQ(got, want) << "round " << round << " step " << step;
                } else if (action < 97) {
                    floor = random() % 8;
                    queue.SetPriorityFloor(floor);
                    reference.SetPriorityFloor(floor);
                } else {
                    // The new floor ranges over 0..7 and the new ceiling over 0..13.
                    ceiling = random() % 14;  // sometimes below the floor
                    queue.SetPriorityCeiling(ceiling);
                    reference.SetPriorityCeiling(ceiling);
                }
                // The counts are compared after every action, not only at the end.
                ASSERT_EQ(static_cast<std::size_t>(queue.GetCount()), reference.GetCount());
            }
            CmoxMessage* got = nullptr;
            CmoxMessage* want = nullptr;
            // The final drain checks that whatever is left comes out in the same order.
            while (reference.RemoveTop(want)) {
                ASSERT_EQ(queue.RemoveTop(got), 1);
                ASSERT_EQ(got, want) << "round " << round;
            }
            EXPECT_EQ(queue.IsEmpty(), 1);
        }
    }
}

// All 8000 messages are queued before any removal, so the queue reaches full depth. Priorities
// 0..255 include the ceiling itself.
TEST(MessagePriorityQueueTest, AStormOfRandomPrioritiesKeepsOrder) {
    std::mt19937 random(7);
    CmoxMessagePriorityQueue queue(0, 255);
    ReferenceMessageQueue reference(0, 255);
    std::vector<CmoxMessage> messages(8000);
    for (auto& m : messages) {
        m.SetPriority(random() % 256);
        queue.Put(&m);
        reference.Put(&m);
    }
    CmoxMessage* got = nullptr;
    CmoxMessage* want = nullptr;
    while (reference.RemoveTop(want)) {
        ASSERT_EQ(queue.RemoveTop(got), 1);
        ASSERT_EQ(got, want);
    }
}
