// Cost of Put and RemoveTop in an alarm storm: random priorities 0-255 with the queue held at a
// steady depth of 10^2, 10^4 or 10^5 messages, for our queue, the plain list of the placement
// rules, and std::priority_queue keyed by (placement priority, arrival).
//
// Each iteration is one Put followed by one RemoveTop, so the depth stays where it was filled.

#include <benchmark/benchmark.h>

#include <queue>
#include <random>
#include <vector>

#include "messages/ReferenceMessageQueue.h"
#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"

namespace {

constexpr std::uint32_t kCeiling = 255;

std::vector<CmoxMessage>& StormMessages() {
    static std::vector<CmoxMessage> messages = [] {
        std::vector<CmoxMessage> all(1 << 18);
        std::mt19937 random(42);
        for (auto& m : all) m.SetPriority(random() % 256);
        return all;
    }();
    return messages;
}

template <typename Queue, typename PutFn, typename RemoveFn>
void RunStorm(benchmark::State& state, Queue& queue, PutFn put, RemoveFn remove) {
    auto& messages = StormMessages();
    const auto depth = static_cast<std::size_t>(state.range(0));
    std::size_t next = 0;
    for (std::size_t i = 0; i < depth; ++i) put(queue, &messages[next++ % messages.size()]);
    for (auto _ : state) {
        put(queue, &messages[next++ % messages.size()]);
        CmoxMessage* out = nullptr;
        remove(queue, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 2);  // one Put and one RemoveTop per iteration
}

void BM_OurQueue(benchmark::State& state) {
    CmoxMessagePriorityQueue queue(0, kCeiling);
    RunStorm(state, queue, [](auto& q, CmoxMessage* m) { q.Put(m); },
             [](auto& q, CmoxMessage*& m) { q.RemoveTop(m); });
}

void BM_ReferenceList(benchmark::State& state) {
    ReferenceMessageQueue queue(0, kCeiling);
    RunStorm(state, queue, [](auto& q, CmoxMessage* m) { q.Put(m); },
             [](auto& q, CmoxMessage*& m) { q.RemoveTop(m); });
}

struct Keyed {
    std::uint32_t placement;
    std::uint64_t arrival;
    CmoxMessage* message;
    bool operator<(const Keyed& o) const {
        return placement != o.placement ? placement < o.placement : arrival > o.arrival;
    }
};

struct StdQueue {
    std::priority_queue<Keyed> heap;
    std::uint64_t arrivals = 0;
};

void BM_StdPriorityQueue(benchmark::State& state) {
    StdQueue queue;
    RunStorm(
        state, queue,
        [](StdQueue& q, CmoxMessage* m) {
            const std::uint32_t p = m->GetPriority();
            q.heap.push({p >= kCeiling ? kCeiling : p, q.arrivals++, m});
        },
        [](StdQueue& q, CmoxMessage*& m) {
            m = q.heap.top().message;
            q.heap.pop();
        });
}

}  // namespace

BENCHMARK(BM_OurQueue)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_StdPriorityQueue)->Arg(100)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ReferenceList)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(2000);
