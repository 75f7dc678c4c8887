// A Put whose node cannot be allocated: the message is not queued, the caller hears 0 and the
// failure is logged. The allocation failure is injected by replacing the global operator new of
// this test program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <new>
#include <sstream>

#include "messages/moxMessage.h"
#include "messages/moxMessagePriorityQueue.h"
#include "support/TempHome.h"

namespace {
thread_local int g_allocationsToFail = 0;
}

void* operator new(std::size_t size) {
    if (g_allocationsToFail > 0) {
        --g_allocationsToFail;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(MessagePriorityQueueFailureTest, FailedPutReturnsZeroAndIsLogged) {
    korva::test::TempHome home;
    CmoxMessagePriorityQueue queue(5, 255);  // below the floor: a plain FIFO
    CmoxMessage first;
    first.SetPriority(3);
    ASSERT_EQ(queue.Put(&first), 1);

    // The queue grows its storage in steps, so not every Put allocates: keep putting (alternating
    // priorities under the floor, so each message starts a run of its own) until one needs memory
    // and gets none.
    std::deque<CmoxMessage> messages;
    CmoxMessage* lost = nullptr;
    std::int32_t queued = 1;
    while (lost == nullptr && queued < 100000) {
        CmoxMessage& next = messages.emplace_back();
        next.SetPriority(queued % 2 == 0 ? 1 : 2);
        g_allocationsToFail = 1;
        const int result = queue.Put(&next);
        g_allocationsToFail = 0;
        if (result == 0) {
            lost = &next;
        } else {
            ++queued;
        }
    }
    ASSERT_NE(lost, nullptr) << "no Put ever needed memory";
    EXPECT_EQ(queue.GetCount(), queued);
    CmoxMessage* out = nullptr;
    std::int32_t drained = 0;
    while (queue.RemoveTop(out) == 1) {
        EXPECT_NE(out, lost);
        ++drained;
    }
    EXPECT_EQ(drained, queued);
    EXPECT_EQ(out, &messages[messages.size() - 2]);  // the last message that was queued
    EXPECT_EQ(queue.IsEmpty(), 1);

    std::ifstream log(home.korvaHome() / "log" / "KorvaError.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(" 0x20010001 moxMessagePriorityQueue:121 "), std::string::npos) << text.str();
}
