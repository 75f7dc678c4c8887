/*
 * Keeps the queue as a treap of fixed-size blocks stored in one vector and linked by index, with
 * emptied blocks recycled through a free list. Put, under the lock, reserves storage first. It
 * then appends at the tail or inserts before the first message whose priority is below the
 * placement priority, which is the priority capped at the ceiling. RemoveTop takes from the head
 * block. Every change to a block or to the tree's shape refreshes the subtree minimums bottom-up,
 * and the one-path descents of FindFirstBelow and SplitBeforeFirstBelow depend on them.
 */
#include "messages/moxMessagePriorityQueue.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/WideString.h"
#include "host/app/Logger.h"
#include "messages/moxMessage.h"

IMPLEMENT_DYNAMIC(CmoxMessagePriorityQueue, CObject)

namespace {

constexpr int kPutFailureLine = 121;
constexpr int kRemoveTopFailureLine = 158;

// Makes room for one more element without reallocating on every call: reserve(size() + 1) would
// grow to exactly one more slot and copy the whole vector each time, O(n) per Put under the lock.
template <typename T>
void ReserveOneMore(std::vector<T>& items) {
    if (items.size() < items.capacity()) return;
    // Example: at size 8 and capacity 8 the vector grows to 16, and at size 16 it grows to 32;
    // below 8 it jumps straight to 16.
    items.reserve(items.size() < 8 ? 16 : items.size() * 2);
}

// Out of memory, the log entry itself may fail to allocate; the queue must still not throw.
void LogQueueFailure(int line, const std::exception& error) noexcept {
    try {
        CLogger::LogError(u"KorvaError.log", CResult(CLogger::kErrorCode), u"moxMessagePriorityQueue", line,
                          korva::base::FromUtf8(error.what()), false);
    } catch (...) {
    }
}

}  // namespace

CmoxMessagePriorityQueue::CmoxMessagePriorityQueue(std::uint32_t priorityFloor, std::uint32_t priorityCeiling)
    : m_priorityFloor(priorityFloor), m_priorityCeiling(priorityCeiling) {}

CmoxMessagePriorityQueue::~CmoxMessagePriorityQueue() = default;

int CmoxMessagePriorityQueue::Put(CmoxMessage* message) {
    std::lock_guard guard(m_lock);
    try {
        PutUnlocked(message);
        return 1;
    } catch (const std::exception& error) {
        LogQueueFailure(kPutFailureLine, error);
        return 0;
    }
}

void CmoxMessagePriorityQueue::PutUnlocked(CmoxMessage* message) {
    // Example with floor 0 and queued priorities 9, 5, 5 (tail priority 5): a 7 goes before the
    // first 5, giving 9, 7, 5, 5; a 5 or a 3 joins the tail.
    const std::uint32_t p = message->GetPriority();
    // Allocate first: when that throws, the queue is unchanged. A Put makes at most one block.
    if (m_blocks.size() >= kNil) throw std::length_error("message queue is full");
    ReserveOneMore(m_blocks);
    // Sized to the block capacity so that every block can sit on the free list at once.
    m_freeBlocks.reserve(m_blocks.capacity());
    if (m_root == kNil) {
        m_tailPriority = p;
        AppendAtTail(p, message);
    } else if (p > GetPriorityFloor() && p > m_tailPriority) {
        const std::uint32_t ceiling = GetPriorityCeiling();
        // Priorities above the ceiling are placed as if equal to it: with ceiling 255 and queued
        // 300, 255, 10, a 400 goes after the 255 and before the 10.
        const std::uint32_t q = p >= ceiling ? ceiling : p;
        const Index firstBelow = FindFirstBelow(q);
        if (firstBelow == kNil) {
            // Every queued message is at or above the placement priority: the walk found no place,
            // so the message joins the tail and becomes the tail priority.
            AppendAtTail(p, message);
            m_tailPriority = p;
        } else {
            InsertBeforeFirstBelow(firstBelow, q, p, message);
        }
    } else {
        // The message is at or below the floor, or not above the tail priority: it goes last, and
        // its priority becomes the new tail priority.
        AppendAtTail(p, message);
        m_tailPriority = p;
    }
    m_count.fetch_add(1, std::memory_order_relaxed);
}

int CmoxMessagePriorityQueue::RemoveTop(CmoxMessage*& message) {
    std::lock_guard guard(m_lock);
    try {
        if (m_root == kNil) return 0;
        // Nothing below allocates: the free list was reserved when the blocks were made.
        const Index head = Leftmost(m_root);
        Block& block = m_blocks[head];
        CmoxMessage* taken = block.messages[block.begin];
        const std::uint32_t priority = block.priorities[block.begin];
        ++block.begin;
        if (block.begin == block.end) {
            Index removed = kNil;
            // An emptied block leaves the tree, and its index waits on the free list for NewBlock.
            m_root = RemoveFirst(m_root, removed);
            m_freeBlocks.push_back(removed);
        } else if (priority == block.lowest) {
            RecomputeLowest(head);
            UpdateLeftSpine(m_root);
        }
        message = taken;
        // fetch_sub returns the count before the decrement, so 1 means the queue is now empty and
        // the tail priority starts again from 0.
        if (m_count.fetch_sub(1, std::memory_order_relaxed) == 1) m_tailPriority = 0;
        return 1;
    } catch (const std::exception& error) {
        LogQueueFailure(kRemoveTopFailureLine, error);
        return 0;
    }
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::NewBlock() {
    // xorshift32: cheap, and good enough to keep a treap balanced.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    Index index;
    if (!m_freeBlocks.empty()) {
        index = m_freeBlocks.back();
        m_freeBlocks.pop_back();
    } else {
        m_blocks.emplace_back();  // capacity reserved in PutUnlocked
        index = static_cast<Index>(m_blocks.size() - 1);
    }
    Block& block = m_blocks[index];
    block.begin = block.end = 0;
    block.lowest = block.subtreeLowest = UINT32_MAX;
    block.heapKey = m_random;
    block.left = block.right = kNil;
    return index;
}

void CmoxMessagePriorityQueue::AppendAtTail(std::uint32_t priority, CmoxMessage* message) {
    Index last = Rightmost(m_root);
    // A full tail block whose front slots were freed is compacted before a new block is made:
    // begin 10, end 64 becomes begin 0, end 54.
    if (last != kNil && m_blocks[last].end == kBlockSize && m_blocks[last].begin > 0) {
        Block& block = m_blocks[last];
        const std::uint32_t count = block.end - block.begin;
        std::copy(block.priorities + block.begin, block.priorities + block.end, block.priorities);
        std::copy(block.messages + block.begin, block.messages + block.end, block.messages);
        block.begin = 0;
        block.end = count;
    }
    if (last == kNil || m_blocks[last].end == kBlockSize) {
        last = NewBlock();
        m_root = Merge(m_root, last);
    }
    Block& block = m_blocks[last];
    block.priorities[block.end] = priority;
    block.messages[block.end] = message;
    ++block.end;
    // When Merge ran, it updated the minimums before this priority was stored, so the spine loop
    // below must lower them.
    if (priority < block.lowest) block.lowest = priority;
    // Every block on the right spine holds the new message in its subtree.
    for (Index node = m_root; node != kNil; node = m_blocks[node].right) {
        if (priority < m_blocks[node].subtreeLowest) m_blocks[node].subtreeLowest = priority;
    }
}

void CmoxMessagePriorityQueue::InsertBeforeFirstBelow(Index block, std::uint32_t q, std::uint32_t priority,
                                                      CmoxMessage* message) {
    // A full block has no free slot at either end, so it is split first; when the first half holds
    // nothing below q, the message belongs in the second half.
    if (m_blocks[block].end - m_blocks[block].begin == kBlockSize) {
        const Index second = SplitFullBlock(block, q);
        if (m_blocks[block].lowest >= q) block = second;
    }
    Block& b = m_blocks[block];
    std::uint32_t at = b.begin;
    while (b.priorities[at] >= q) ++at;  // the block holds a priority below q
    if (b.end < kBlockSize) {
        std::copy_backward(b.priorities + at, b.priorities + b.end, b.priorities + b.end + 1);
        std::copy_backward(b.messages + at, b.messages + b.end, b.messages + b.end + 1);
        ++b.end;
    } else {
        // There is no room after the end, but begin is above 0: the slots before at shift one to
        // the left. Example: begin 2, at 5 moves slots 2 to 4 into 1 to 3, and the message goes
        // into slot 4.
        std::copy(b.priorities + b.begin, b.priorities + at, b.priorities + b.begin - 1);
        std::copy(b.messages + b.begin, b.messages + at, b.messages + b.begin - 1);
        --b.begin;
        --at;
    }
    b.priorities[at] = priority;
    b.messages[at] = message;
    // The message goes in front of one below q and is itself at or above q: the block's lowest
    // priority, and so the tree's minimums, stay as they are.
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::SplitFullBlock(Index block, std::uint32_t q) {
    // Take the block out of the tree, halve it and put both halves back in its place.
    Index before = kNil;
    Index from = kNil;
    // before gets the blocks ahead of the first one holding a priority below q; from gets the
    // rest, which starts with block.
    SplitBeforeFirstBelow(m_root, q, before, from);
    Index removed = kNil;
    const Index after = RemoveFirst(from, removed);  // removed == block: the first holding one below q
    const Index second = NewBlock();
    Block& first = m_blocks[block];
    Block& moved = m_blocks[second];
    // The block is full, so begin is 0 and half is 32: slots 32 to 63 move to the new block and 32
    // slots stay.
    const std::uint32_t half = first.begin + kBlockSize / 2;
    moved.end = first.end - half;
    std::copy(first.priorities + half, first.priorities + first.end, moved.priorities);
    std::copy(first.messages + half, first.messages + first.end, moved.messages);
    first.end = half;
    first.left = first.right = kNil;
    RecomputeLowest(block);
    RecomputeLowest(second);
    // Reassembled in order: the blocks before, the first half, the second half, then the rest.
    m_root = Merge(Merge(Merge(before, removed), second), after);
    return second;
}

void CmoxMessagePriorityQueue::RecomputeLowest(Index index) {
    Block& block = m_blocks[index];
    // Needs a non-empty slot range; each caller passes a block that still holds at least one
    // message.
    block.lowest = *std::min_element(block.priorities + block.begin, block.priorities + block.end);
    Update(index);
}

void CmoxMessagePriorityQueue::Update(Index n) {
    Block& block = m_blocks[n];
    std::uint32_t lowest = block.lowest;
    if (block.left != kNil && m_blocks[block.left].subtreeLowest < lowest) lowest = m_blocks[block.left].subtreeLowest;
    if (block.right != kNil && m_blocks[block.right].subtreeLowest < lowest) lowest = m_blocks[block.right].subtreeLowest;
    block.subtreeLowest = lowest;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Merge(Index a, Index b) {
    // Every block of a precedes every block of b. The block with the larger heap key becomes the
    // root, and the other tree merges into its inner side, which keeps the expected depth
    // logarithmic.
    if (a == kNil) return b;
    if (b == kNil) return a;
    if (m_blocks[a].heapKey > m_blocks[b].heapKey) {
        m_blocks[a].right = Merge(m_blocks[a].right, b);
        Update(a);
        return a;
    }
    m_blocks[b].left = Merge(a, m_blocks[b].left);
    Update(b);
    return b;
}

void CmoxMessagePriorityQueue::SplitBeforeFirstBelow(Index tree, std::uint32_t q, Index& before, Index& from) {
    if (tree == kNil || m_blocks[tree].subtreeLowest >= q) {
        before = tree;
        from = kNil;
        return;
    }
    Block& block = m_blocks[tree];
    // The first block below q lies in the left subtree: split there, and this node heads from.
    if (block.left != kNil && m_blocks[block.left].subtreeLowest < q) {
        Index rest = kNil;
        SplitBeforeFirstBelow(block.left, q, before, rest);
        block.left = rest;
        from = tree;
    } else if (block.lowest < q) {
        before = block.left;
        block.left = kNil;
        from = tree;
    } else {
        // Neither the left subtree nor this block holds a priority below q: the node and its left
        // subtree go before, together with the front part of the right subtree.
        Index head = kNil;
        SplitBeforeFirstBelow(block.right, q, head, from);
        block.right = head;
        before = tree;
    }
    Update(tree);
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::RemoveFirst(Index tree, Index& removed) {
    // Detaches the leftmost block into removed and returns the tree without it; tree must not be
    // kNil.
    Block& block = m_blocks[tree];
    if (block.left == kNil) {
        removed = tree;
        const Index right = block.right;
        block.right = kNil;
        return right;
    }
    block.left = RemoveFirst(block.left, removed);
    Update(tree);
    return tree;
}

void CmoxMessagePriorityQueue::UpdateLeftSpine(Index tree) {
    // Recurses first, so each block is updated after its left child, from the head block up to the
    // root.
    if (m_blocks[tree].left != kNil) UpdateLeftSpine(m_blocks[tree].left);
    Update(tree);
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Leftmost(Index tree) const {
    if (tree == kNil) return kNil;
    while (m_blocks[tree].left != kNil) tree = m_blocks[tree].left;
    return tree;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Rightmost(Index tree) const {
    if (tree == kNil) return kNil;
    while (m_blocks[tree].right != kNil) tree = m_blocks[tree].right;
    return tree;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::FindFirstBelow(std::uint32_t q) const {
    for (Index node = m_root; node != kNil && m_blocks[node].subtreeLowest < q;) {
        const Block& block = m_blocks[node];
        if (block.left != kNil && m_blocks[block.left].subtreeLowest < q) {
            node = block.left;
        } else if (block.lowest < q) {
            return node;
        } else {
            node = block.right;
        }
    }
    return kNil;
}
