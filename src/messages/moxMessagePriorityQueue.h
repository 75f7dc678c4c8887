#pragma once
// Orders pending messages for sending. Above the priority floor messages come out highest
// priority first and, within one priority, first in, first out; at or below the floor (and at or
// below the priority of the message last appended at the tail) a message simply joins the tail;
// above the ceiling priorities are no longer told apart.
//
// The queue holds pointers it does not own: the caller keeps every message it puts and deletes
// what it takes out. Put and RemoveTop hold the queue's lock, so producers and consumers may be
// on different threads; the other operations take no lock and may return a value that is
// already out of date.
//
// A message's priority is read when it is put. Changing the priority of a message that is still
// queued does not move it, and later placements see the priority it was queued with.
//
// Both Put and RemoveTop cost O(log n). Consecutive messages of equal priority form a run (a
// first-in, first-out chain); the runs sit in a balanced tree ordered by position whose nodes
// know the lowest priority below them, so "the first message whose priority is below q" is found
// by one descent. In a storm of priorities 0-255 there are at most a few hundred runs, whatever
// the number of messages.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Object.h"

class CmoxMessage;

class CmoxMessagePriorityQueue : public CObject {
    DECLARE_DYNAMIC(CmoxMessagePriorityQueue)
public:
    explicit CmoxMessagePriorityQueue(std::uint32_t priorityFloor = 0, std::uint32_t priorityCeiling = 255);
    CmoxMessagePriorityQueue(const CmoxMessagePriorityQueue&) = delete;
    CmoxMessagePriorityQueue& operator=(const CmoxMessagePriorityQueue&) = delete;
    // Forgets the queued pointers; the messages themselves are left alone.
    ~CmoxMessagePriorityQueue() override;

    std::uint32_t GetPriorityFloor() const { return m_priorityFloor.load(std::memory_order_relaxed); }
    void SetPriorityFloor(std::uint32_t floor) { m_priorityFloor.store(floor, std::memory_order_relaxed); }
    std::uint32_t GetPriorityCeiling() const { return m_priorityCeiling.load(std::memory_order_relaxed); }
    void SetPriorityCeiling(std::uint32_t ceiling) { m_priorityCeiling.store(ceiling, std::memory_order_relaxed); }

    std::int32_t GetCount() const { return m_count.load(std::memory_order_relaxed); }
    int IsEmpty() const { return GetCount() == 0 ? 1 : 0; }

    // Queues the message (the pointer itself; a pointer put twice is queued twice). Returns 1,
    // or 0 when the message could not be queued; that failure is also logged to
    // "KorvaError.log" and the caller still owns the message.
    int Put(CmoxMessage* message);
    // Takes the head into `message` and returns 1; returns 0 and leaves `message` unchanged when
    // the queue is empty.
    int RemoveTop(CmoxMessage*& message);

private:
    using Index = std::uint32_t;
    static constexpr Index kNil = UINT32_MAX;

    // One queued message in its run's chain.
    struct Entry {
        CmoxMessage* message;
        Index next;
    };
    // A run of consecutive messages that were queued with the same priority.
    struct Run {
        std::uint32_t priority;
        std::uint32_t minPriority;  // the lowest priority in this run's subtree
        std::uint32_t heapKey;      // random: keeps the tree balanced (a treap)
        Index left;
        Index right;
        Index head;  // first and last entry of the chain
        Index tail;
    };

    void PutUnlocked(CmoxMessage* message);
    Index NewEntry(CmoxMessage* message);
    Index NewRun(std::uint32_t priority, Index entry);
    void AppendToRun(Index run, Index entry);
    void AppendRunAtTail(std::uint32_t priority, Index entry);

    void Update(Index run);
    Index Merge(Index a, Index b);
    // Splits `tree` before its first run whose priority is below `q`.
    void SplitBeforeFirstBelow(Index tree, std::uint32_t q, Index& before, Index& from);
    Index RemoveFirst(Index tree, Index& removed);
    Index Leftmost(Index tree) const;
    Index Rightmost(Index tree) const;
    // The first run whose priority is below `q` (kNil when none) and the run just before it.
    Index FindFirstBelow(std::uint32_t q, Index& previous) const;

    std::vector<Entry> m_entries;
    std::vector<Index> m_freeEntries;
    std::vector<Run> m_runs;
    std::vector<Index> m_freeRuns;
    Index m_root = kNil;
    std::uint32_t m_random = 0x9E3779B9u;

    std::atomic<std::uint32_t> m_priorityFloor;
    std::atomic<std::uint32_t> m_priorityCeiling;
    std::uint32_t m_tailPriority = 0;
    std::atomic<std::int32_t> m_count{0};
    std::recursive_mutex m_lock;
};
