// Cost of Put and RemoveTop with the queue held at a steady depth of 10^2, 10^4 or 10^5 messages,
// for our queue, the plain list of the placement rules, and std::priority_queue keyed by
// (placement priority, arrival). Our queue's cost must not grow with the depth (O(log n)) in any
// workload:
//   storm            random priorities 0-255, floor 0, ceiling 255 (an alarm storm)
//   below floor      priorities 1, 2, 1, 2, ... under floor 5: a FIFO where every message is a
//                    run of its own
//   across floor     priorities alternating between the floor (1) and just above it
//   above ceiling    ceiling 10, random priorities 0-255: most are placed as the ceiling
//
// Each iteration is one Put followed by one RemoveTop, so the depth stays where it was filled.

#include <benchmark/benchmark.h>

#include <array>
#include <queue>
#include <random>
#include <vector>

#include "messages/ReferenceMessageQueue.h"
#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"

namespace {

struct Workload {
    const char* name;
    std::uint32_t floor;
    std::uint32_t ceiling;
    std::uint32_t (*priority)(std::mt19937& random, std::size_t index);
};

const std::array<Workload, 4> kWorkloads{{
    {"storm", 0, 255, [](std::mt19937& r, std::size_t) { return static_cast<std::uint32_t>(r() % 256); }},
    {"below floor", 5, 255, [](std::mt19937&, std::size_t i) { return i % 2 == 0 ? 1u : 2u; }},
    {"across floor", 1, 255,
     [](std::mt19937& r, std::size_t i) { return i % 2 == 0 ? 1u : static_cast<std::uint32_t>(2 + r() % 3); }},
    {"above ceiling", 0, 10, [](std::mt19937& r, std::size_t) { return static_cast<std::uint32_t>(r() % 256); }},
}};

std::vector<CmoxMessage>& WorkloadMessages(std::size_t workload) {
    static std::array<std::vector<CmoxMessage>, kWorkloads.size()> messages;
    auto& all = messages[workload];
    if (all.empty()) {
        all.resize(1 << 18);
        std::mt19937 random(42);
        for (std::size_t i = 0; i < all.size(); ++i) all[i].SetPriority(kWorkloads[workload].priority(random, i));
    }
    return all;
}

template <typename Queue, typename PutFn, typename RemoveFn>
void RunSteadyDepth(benchmark::State& state, Queue& queue, PutFn put, RemoveFn remove) {
    auto& messages = WorkloadMessages(static_cast<std::size_t>(state.range(1)));
    state.SetLabel(kWorkloads[static_cast<std::size_t>(state.range(1))].name);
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

const Workload& WorkloadOf(const benchmark::State& state) { return kWorkloads[static_cast<std::size_t>(state.range(1))]; }

void BM_OurQueue(benchmark::State& state) {
    CmoxMessagePriorityQueue queue(WorkloadOf(state).floor, WorkloadOf(state).ceiling);
    RunSteadyDepth(state, queue, [](auto& q, CmoxMessage* m) { q.Put(m); },
                   [](auto& q, CmoxMessage*& m) { q.RemoveTop(m); });
}

void BM_ReferenceList(benchmark::State& state) {
    ReferenceMessageQueue queue(WorkloadOf(state).floor, WorkloadOf(state).ceiling);
    RunSteadyDepth(state, queue, [](auto& q, CmoxMessage* m) { q.Put(m); },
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

// A yardstick for the storm only: it knows neither floor nor tail rules.
void BM_StdPriorityQueue(benchmark::State& state) {
    StdQueue queue;
    const std::uint32_t ceiling = WorkloadOf(state).ceiling;
    RunSteadyDepth(
        state, queue,
        [ceiling](StdQueue& q, CmoxMessage* m) {
            const std::uint32_t p = m->GetPriority();
            q.heap.push({p >= ceiling ? ceiling : p, q.arrivals++, m});
        },
        [](StdQueue& q, CmoxMessage*& m) {
            m = q.heap.top().message;
            q.heap.pop();
        });
}

void EveryWorkload(benchmark::internal::Benchmark* bench) {
    for (std::int64_t workload = 0; workload < static_cast<std::int64_t>(kWorkloads.size()); ++workload) {
        for (std::int64_t depth : {100, 10000, 100000}) bench->Args({depth, workload});
    }
}

}  // namespace

BENCHMARK(BM_OurQueue)->Apply(EveryWorkload);
BENCHMARK(BM_StdPriorityQueue)->Args({100, 0})->Args({10000, 0})->Args({100000, 0});
BENCHMARK(BM_ReferenceList)->Apply(EveryWorkload)->Iterations(2000);
