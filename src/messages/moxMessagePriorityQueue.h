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
// Both Put and RemoveTop cost O(log n) whatever the floor, the ceiling and the priorities.
// Consecutive messages sit in blocks of up to 64, each an array of messages with the priorities
// they were queued with; the blocks sit in a balanced tree ordered by position whose nodes know
// the lowest priority below them, so "the first message whose priority is below q" is found by
// one descent and a scan of one block. Storage grows geometrically and is reused, so a Put
// allocates only now and then.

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
    static constexpr std::uint32_t kBlockSize = 64;

    // Consecutive queued messages: slots [begin, end) of the arrays, head first.
    struct Block {
        std::uint32_t priorities[kBlockSize];
        CmoxMessage* messages[kBlockSize];
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t lowest;         // the lowest priority in this block
        std::uint32_t subtreeLowest;  // ... and in this block's subtree
        std::uint32_t heapKey;        // random: keeps the tree balanced (a treap)
        Index left;
        Index right;
    };

    void PutUnlocked(CmoxMessage* message);
    Index NewBlock();
    void AppendAtTail(std::uint32_t priority, CmoxMessage* message);
    // Inserts before the first message whose priority is below `q`, which is in `block`.
    void InsertBeforeFirstBelow(Index block, std::uint32_t q, std::uint32_t priority, CmoxMessage* message);
    // Moves the second half of the full `block` into a new block placed right behind it.
    Index SplitFullBlock(Index block, std::uint32_t q);
    void RecomputeLowest(Index block);

    void Update(Index block);
    Index Merge(Index a, Index b);
    // Splits `tree` before its first block holding a priority below `q`.
    void SplitBeforeFirstBelow(Index tree, std::uint32_t q, Index& before, Index& from);
    Index RemoveFirst(Index tree, Index& removed);
    // Recomputes the subtree minimums from the head's block up to the root.
    void UpdateLeftSpine(Index tree);
    Index Leftmost(Index tree) const;
    Index Rightmost(Index tree) const;
    // The first block holding a priority below `q`; kNil when none.
    Index FindFirstBelow(std::uint32_t q) const;

    std::vector<Block> m_blocks;
    std::vector<Index> m_freeBlocks;
    Index m_root = kNil;
    std::uint32_t m_random = 0x9E3779B9u;

    std::atomic<std::uint32_t> m_priorityFloor;
    std::atomic<std::uint32_t> m_priorityCeiling;
    std::uint32_t m_tailPriority = 0;
    std::atomic<std::int32_t> m_count{0};
    std::recursive_mutex m_lock;
};
