#include <gtest/gtest.h>

#include <ctime>

#include "messages/moxMessage.h"

namespace {

COleDateTime SecondsAgo(std::time_t seconds) { return COleDateTime(std::time(nullptr) - seconds); }

}  // namespace

TEST(MessageTest, Defaults) {
    const CmoxMessage m;
    EXPECT_EQ(m.GetDescription(), u"");
    EXPECT_EQ(m.GetDataType(), moxDataText);
    EXPECT_EQ(m.GetData(), u"");
    EXPECT_EQ(m.GetSentTime().m_dt, 0.0);
    EXPECT_EQ(m.GetSentTime().GetStatus(), COleDateTime::valid);
    EXPECT_EQ(m.GetTimeout(), 0u);
    EXPECT_EQ(m.GetPriority(), 0u);
    EXPECT_EQ(m.QelDBID(), 0);
    EXPECT_EQ(m.GetRecipientAddress().GetAddressType(), moxAddressEmail);
    EXPECT_TRUE(m.IsKindOf(RUNTIME_CLASS(CmoxMessage)));
}

TEST(MessageTest, CopiesAreDeepAndCarryEveryField) {
    CmoxMessage source;
    source.SetDescription(u"door forced");
    source.SetData(u"Alarm\r\nDoor 4 forced open");
    source.SetPriority(200);
    source.SetTimeout(60);
    source.SetQelDBID(7);
    source.SetSentTime(COleDateTime(2026, 12, 13, 9, 41, 7));
    source.SetRecipientAddress(CmoxRecipientAddress(1, 4, u"ops@example.org", moxAddressEmail, 9, u"Ops", 0));
    CmoxMessage copy(source);
    CmoxMessage assigned;
    assigned = source;
    for (const CmoxMessage* m : {&copy, &assigned}) {
        EXPECT_EQ(m->GetDescription(), u"door forced");
        EXPECT_EQ(m->GetData(), source.GetData());
        EXPECT_EQ(m->GetPriority(), 200u);
        EXPECT_EQ(m->GetTimeout(), 60u);
        EXPECT_EQ(m->QelDBID(), 7);
        EXPECT_EQ(m->GetSentTime(), source.GetSentTime());
        EXPECT_EQ(m->GetRecipientAddress().GetAddress(), u"ops@example.org");
        EXPECT_EQ(m->GetRecipientAddress().GetDeviceID(), 9);
    }
    source.SetData(u"changed");
    EXPECT_EQ(copy.GetData(), u"Alarm\r\nDoor 4 forced open");
    CmoxMessage& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetDescription(), u"door forced");
}

TEST(MessageTest, HasTimedOut) {
    struct Row {
        const char* name;
        std::uint32_t timeout;
        COleDateTime sent;
        int want;
    };
    const Row rows[] = {
        {"default sent time, 60 s", 60, COleDateTime(), 1},
        {"timeout 0 never times out", 0, COleDateTime(), 0},
        {"timeout 0, sent long ago", 0, SecondsAgo(1000000), 0},
        {"well within the time-out", 600, SecondsAgo(10), 0},
        {"two seconds past the deadline", 60, SecondsAgo(62), 1},
        {"largest time-out", 4294967295u, SecondsAgo(86400), 0},
        {"largest time-out from day 0", 4294967295u, COleDateTime(), 0},
        {"sent in the future", 5, SecondsAgo(-3600), 0},
    };
    for (const auto& row : rows) {
        CmoxMessage m;
        m.SetTimeout(row.timeout);
        m.SetSentTime(row.sent);
        EXPECT_EQ(m.HasTimedOut(), row.want) << row.name;
    }
}

TEST(MessageTest, DeadlineOnTheCurrentSecondIsNotYetTimedOut) {
    // Retry across a second boundary so that "now" is the same second for setup and check.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t now = std::time(nullptr);
        CmoxMessage exact;
        exact.SetTimeout(30);
        exact.SetSentTime(COleDateTime(now - 30));
        CmoxMessage late;
        late.SetTimeout(30);
        late.SetSentTime(COleDateTime(now - 31));
        const int exactResult = exact.HasTimedOut();
        const int lateResult = late.HasTimedOut();
        if (std::time(nullptr) != now) continue;
        EXPECT_EQ(exactResult, 0);
        EXPECT_EQ(lateResult, 1);
        return;
    }
    FAIL() << "the clock never held still for a whole check";
}
