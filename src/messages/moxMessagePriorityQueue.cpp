#include "messages/moxMessagePriorityQueue.h"

#include <exception>

#include "base/WideString.h"
#include "host/app/Logger.h"
#include "messages/moxMessage.h"

IMPLEMENT_DYNAMIC(CmoxMessagePriorityQueue, CObject)

namespace {

constexpr int kPutFailureLine = 121;
constexpr int kRemoveTopFailureLine = 158;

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
    const NodeIndex node = NewNode(message, p);  // may throw; the tree is untouched until it succeeded
    if (m_root == kNil) {
        m_tailPriority = p;
        m_root = node;
    } else if (p > GetPriorityFloor() && p > m_tailPriority) {
        const std::uint32_t ceiling = GetPriorityCeiling();
        const std::uint32_t q = p >= ceiling ? ceiling : p;
        NodeIndex before = kNil;
        NodeIndex from = kNil;
        SplitBeforeFirstBelow(m_root, q, before, from);
        if (from == kNil) {
            // Every queued message is at or above the placement priority: the walk found no place,
            // so the message joins the tail and becomes the tail priority.
            m_root = Merge(before, node);
            m_tailPriority = p;
        } else {
            m_root = Merge(Merge(before, node), from);
        }
    } else {
        m_root = Merge(m_root, node);
        m_tailPriority = p;
    }
    m_count.fetch_add(1, std::memory_order_relaxed);
}

int CmoxMessagePriorityQueue::RemoveTop(CmoxMessage*& message) {
    std::lock_guard guard(m_lock);
    try {
        if (m_root == kNil) return 0;
        NodeIndex removed = kNil;
        m_root = RemoveFirst(m_root, removed);
        m_freeNodes.push_back(removed);  // capacity reserved in NewNode, so this cannot throw
        message = m_nodes[removed].message;
        if (m_count.fetch_sub(1, std::memory_order_relaxed) == 1) m_tailPriority = 0;
        return 1;
    } catch (const std::exception& error) {
        LogQueueFailure(kRemoveTopFailureLine, error);
        return 0;
    }
}

CmoxMessagePriorityQueue::NodeIndex CmoxMessagePriorityQueue::NewNode(CmoxMessage* message, std::uint32_t priority) {
    // xorshift32: cheap, and good enough to keep a treap balanced.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    const Node node{message, priority, priority, m_random, kNil, kNil};
    if (!m_freeNodes.empty()) {
        const NodeIndex index = m_freeNodes.back();
        m_freeNodes.pop_back();
        m_nodes[index] = node;
        return index;
    }
    if (m_nodes.size() >= kNil) throw std::length_error("message queue is full");
    m_freeNodes.reserve(m_nodes.size() + 1);
    m_nodes.push_back(node);
    return static_cast<NodeIndex>(m_nodes.size() - 1);
}

void CmoxMessagePriorityQueue::Update(NodeIndex n) {
    Node& node = m_nodes[n];
    std::uint32_t lowest = node.priority;
    if (node.left != kNil && m_nodes[node.left].minPriority < lowest) lowest = m_nodes[node.left].minPriority;
    if (node.right != kNil && m_nodes[node.right].minPriority < lowest) lowest = m_nodes[node.right].minPriority;
    node.minPriority = lowest;
}

CmoxMessagePriorityQueue::NodeIndex CmoxMessagePriorityQueue::Merge(NodeIndex a, NodeIndex b) {
    if (a == kNil) return b;
    if (b == kNil) return a;
    if (m_nodes[a].heapKey > m_nodes[b].heapKey) {
        m_nodes[a].right = Merge(m_nodes[a].right, b);
        Update(a);
        return a;
    }
    m_nodes[b].left = Merge(a, m_nodes[b].left);
    Update(b);
    return b;
}

void CmoxMessagePriorityQueue::SplitBeforeFirstBelow(NodeIndex tree, std::uint32_t q, NodeIndex& before,
                                                     NodeIndex& from) {
    if (tree == kNil || m_nodes[tree].minPriority >= q) {
        before = tree;
        from = kNil;
        return;
    }
    Node& node = m_nodes[tree];
    if (node.left != kNil && m_nodes[node.left].minPriority < q) {
        NodeIndex rest = kNil;
        SplitBeforeFirstBelow(node.left, q, before, rest);
        node.left = rest;
        Update(tree);
        from = tree;
    } else if (node.priority < q) {
        before = node.left;
        node.left = kNil;
        Update(tree);
        from = tree;
    } else {
        NodeIndex head = kNil;
        SplitBeforeFirstBelow(node.right, q, head, from);
        node.right = head;
        Update(tree);
        before = tree;
    }
}

CmoxMessagePriorityQueue::NodeIndex CmoxMessagePriorityQueue::RemoveFirst(NodeIndex tree, NodeIndex& removed) {
    Node& node = m_nodes[tree];
    if (node.left == kNil) {
        removed = tree;
        return node.right;
    }
    node.left = RemoveFirst(node.left, removed);
    Update(tree);
    return tree;
}
