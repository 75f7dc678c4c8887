#include "messages/moxMessagePriorityQueue.h"

#include <exception>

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
    const std::uint32_t p = message->GetPriority();
    // Allocate first: when that throws, the queue is unchanged.
    ReserveOneMore(m_runs);
    m_freeRuns.reserve(m_runs.capacity());
    const Index entry = NewEntry(message);
    if (m_root == kNil) {
        m_tailPriority = p;
        m_root = NewRun(p, entry);
    } else if (p > GetPriorityFloor() && p > m_tailPriority) {
        const std::uint32_t ceiling = GetPriorityCeiling();
        const std::uint32_t q = p >= ceiling ? ceiling : p;
        Index previous = kNil;
        const Index firstBelow = FindFirstBelow(q, previous);
        if (firstBelow == kNil) {
            // Every queued message is at or above the placement priority: the walk found no place,
            // so the message joins the tail and becomes the tail priority.
            AppendRunAtTail(p, entry);
            m_tailPriority = p;
        } else if (previous != kNil && m_runs[previous].priority == p) {
            AppendToRun(previous, entry);
        } else {
            Index before = kNil;
            Index from = kNil;
            SplitBeforeFirstBelow(m_root, q, before, from);
            m_root = Merge(Merge(before, NewRun(p, entry)), from);
        }
    } else {
        AppendRunAtTail(p, entry);
        m_tailPriority = p;
    }
    m_count.fetch_add(1, std::memory_order_relaxed);
}

int CmoxMessagePriorityQueue::RemoveTop(CmoxMessage*& message) {
    std::lock_guard guard(m_lock);
    try {
        if (m_root == kNil) return 0;
        // Nothing below allocates: the free lists were reserved when the entries were made.
        const Index run = Leftmost(m_root);
        const Index entry = m_runs[run].head;
        m_runs[run].head = m_entries[entry].next;
        m_freeEntries.push_back(entry);
        if (m_runs[run].head == kNil) {
            Index removed = kNil;
            m_root = RemoveFirst(m_root, removed);
            m_freeRuns.push_back(removed);
        }
        message = m_entries[entry].message;
        if (m_count.fetch_sub(1, std::memory_order_relaxed) == 1) m_tailPriority = 0;
        return 1;
    } catch (const std::exception& error) {
        LogQueueFailure(kRemoveTopFailureLine, error);
        return 0;
    }
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::NewEntry(CmoxMessage* message) {
    const Entry entry{message, kNil};
    if (!m_freeEntries.empty()) {
        const Index index = m_freeEntries.back();
        m_freeEntries.pop_back();
        m_entries[index] = entry;
        return index;
    }
    if (m_entries.size() >= kNil) throw std::length_error("message queue is full");
    ReserveOneMore(m_entries);
    m_freeEntries.reserve(m_entries.capacity());
    m_entries.push_back(entry);
    return static_cast<Index>(m_entries.size() - 1);
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::NewRun(std::uint32_t priority, Index entry) {
    // xorshift32: cheap, and good enough to keep a treap balanced.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    const Run run{priority, priority, m_random, kNil, kNil, entry, entry};
    if (!m_freeRuns.empty()) {
        const Index index = m_freeRuns.back();
        m_freeRuns.pop_back();
        m_runs[index] = run;
        return index;
    }
    m_runs.push_back(run);  // capacity reserved in PutUnlocked
    return static_cast<Index>(m_runs.size() - 1);
}

void CmoxMessagePriorityQueue::AppendToRun(Index run, Index entry) {
    m_entries[m_runs[run].tail].next = entry;
    m_runs[run].tail = entry;
}

void CmoxMessagePriorityQueue::AppendRunAtTail(std::uint32_t priority, Index entry) {
    const Index last = Rightmost(m_root);
    if (last != kNil && m_runs[last].priority == priority) {
        AppendToRun(last, entry);
    } else {
        m_root = Merge(m_root, NewRun(priority, entry));
    }
}

void CmoxMessagePriorityQueue::Update(Index n) {
    Run& run = m_runs[n];
    std::uint32_t lowest = run.priority;
    if (run.left != kNil && m_runs[run.left].minPriority < lowest) lowest = m_runs[run.left].minPriority;
    if (run.right != kNil && m_runs[run.right].minPriority < lowest) lowest = m_runs[run.right].minPriority;
    run.minPriority = lowest;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Merge(Index a, Index b) {
    if (a == kNil) return b;
    if (b == kNil) return a;
    if (m_runs[a].heapKey > m_runs[b].heapKey) {
        m_runs[a].right = Merge(m_runs[a].right, b);
        Update(a);
        return a;
    }
    m_runs[b].left = Merge(a, m_runs[b].left);
    Update(b);
    return b;
}

void CmoxMessagePriorityQueue::SplitBeforeFirstBelow(Index tree, std::uint32_t q, Index& before, Index& from) {
    if (tree == kNil || m_runs[tree].minPriority >= q) {
        before = tree;
        from = kNil;
        return;
    }
    Run& run = m_runs[tree];
    if (run.left != kNil && m_runs[run.left].minPriority < q) {
        Index rest = kNil;
        SplitBeforeFirstBelow(run.left, q, before, rest);
        run.left = rest;
        from = tree;
    } else if (run.priority < q) {
        before = run.left;
        run.left = kNil;
        from = tree;
    } else {
        Index head = kNil;
        SplitBeforeFirstBelow(run.right, q, head, from);
        run.right = head;
        before = tree;
    }
    Update(tree);
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::RemoveFirst(Index tree, Index& removed) {
    Run& run = m_runs[tree];
    if (run.left == kNil) {
        removed = tree;
        return run.right;
    }
    run.left = RemoveFirst(run.left, removed);
    Update(tree);
    return tree;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Leftmost(Index tree) const {
    if (tree == kNil) return kNil;
    while (m_runs[tree].left != kNil) tree = m_runs[tree].left;
    return tree;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::Rightmost(Index tree) const {
    if (tree == kNil) return kNil;
    while (m_runs[tree].right != kNil) tree = m_runs[tree].right;
    return tree;
}

CmoxMessagePriorityQueue::Index CmoxMessagePriorityQueue::FindFirstBelow(std::uint32_t q, Index& previous) const {
    Index lastPassed = kNil;  // the last run we passed on the way down: everything up to it is >= q
    for (Index node = m_root; node != kNil && m_runs[node].minPriority < q;) {
        const Run& run = m_runs[node];
        if (run.left != kNil && m_runs[run.left].minPriority < q) {
            node = run.left;
        } else if (run.priority < q) {
            previous = run.left != kNil ? Rightmost(run.left) : lastPassed;
            return node;
        } else {
            lastPassed = node;
            node = run.right;
        }
    }
    return kNil;
}
