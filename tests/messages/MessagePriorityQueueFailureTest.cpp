// A Put whose node cannot be allocated: the message is not queued, the caller hears 0 and the
// failure is logged. The allocation failure is injected by replacing the global operator new of
// this test program.

#include <gtest/gtest.h>

#include <cstdlib>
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
    CmoxMessagePriorityQueue queue;
    CmoxMessage first;
    first.SetPriority(3);
    CmoxMessage lost;
    lost.SetPriority(9);
    ASSERT_EQ(queue.Put(&first), 1);

    g_allocationsToFail = 1;
    const int result = queue.Put(&lost);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(queue.GetCount(), 1);
    CmoxMessage* out = nullptr;
    ASSERT_EQ(queue.RemoveTop(out), 1);
    EXPECT_EQ(out, &first);
    EXPECT_EQ(queue.IsEmpty(), 1);

    std::ifstream log(home.korvaHome() / "log" / "KorvaError.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(" 0x20010001 moxMessagePriorityQueue:121 "), std::string::npos) << text.str();
}
