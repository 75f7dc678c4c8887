/*
 * Three producer threads and three consumer threads share one CmoxMessagePriorityQueue, and each
 * consumer counts every message it removes. Each of the 12000 messages must be taken exactly once,
 * and the queue must end empty. Removal order is not checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"

// Producers and consumers on one queue: every message comes out exactly once.
TEST(MessagePriorityQueueThreadTest, EveryMessageIsTakenExactlyOnce) {
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 4000;
    std::vector<CmoxMessage> messages(kProducers * kPerProducer);
    // Multiplying by 7919 modulo 300 spreads priorities over 0..299. Some lie above the ceiling of
    // 200 and some at or below the floor.
    for (std::size_t i = 0; i < messages.size(); ++i) messages[i].SetPriority(static_cast<std::uint32_t>(i * 7919 % 300));
    std::vector<std::atomic<int>> taken(messages.size());

    CmoxMessagePriorityQueue queue(10, 200);
    std::atomic<int> producersLeft{kProducers};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                ASSERT_EQ(queue.Put(&messages[static_cast<std::size_t>(p * kPerProducer + i)]), 1);
                // Floor changes run concurrently with other threads' puts and removals.
                if (i % 500 == 0) queue.SetPriorityFloor(static_cast<std::uint32_t>(i % 20));
            }
            --producersLeft;
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            CmoxMessage* m = nullptr;
            while (true) {
                if (queue.RemoveTop(m)) {
                    // The index is recovered by pointer difference into messages. The counter is
                    // atomic because several consumers may increment it.
                    taken[static_cast<std::size_t>(m - messages.data())]++;
                } else if (producersLeft == 0 && queue.IsEmpty()) {
                    break;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i].load(), 1) << "message " << i;
    EXPECT_EQ(queue.GetCount(), 0);
}
