#pragma once
// The queue's placement rules written as plainly as possible: a list walked from the head. The
// differential test and the benchmark hold the real queue against it.

#include <cstdint>
#include <list>

#include "messages/moxMessage.h"

class ReferenceMessageQueue {
public:
    ReferenceMessageQueue(std::uint32_t floor, std::uint32_t ceiling) : m_floor(floor), m_ceiling(ceiling) {}

    void SetPriorityFloor(std::uint32_t floor) { m_floor = floor; }
    void SetPriorityCeiling(std::uint32_t ceiling) { m_ceiling = ceiling; }
    std::size_t GetCount() const { return m_list.size(); }

    void Put(CmoxMessage* message) {
        const std::uint32_t p = message->GetPriority();
        if (m_list.empty()) {
            m_tail = p;
            m_list.push_back(message);
            return;
        }
        if (p > m_floor && p > m_tail) {
            const std::uint32_t q = p >= m_ceiling ? m_ceiling : p;
            auto it = m_list.begin();
            while (it != m_list.end() && (*it)->GetPriority() >= q) ++it;
            if (it != m_list.end()) {
                m_list.insert(it, message);
                return;
            }
        }
        m_list.push_back(message);
        m_tail = p;
    }

    bool RemoveTop(CmoxMessage*& message) {
        if (m_list.empty()) return false;
        message = m_list.front();
        m_list.pop_front();
        if (m_list.empty()) m_tail = 0;
        return true;
    }

private:
    std::list<CmoxMessage*> m_list;
    std::uint32_t m_floor;
    std::uint32_t m_ceiling;
    std::uint32_t m_tail = 0;
};
