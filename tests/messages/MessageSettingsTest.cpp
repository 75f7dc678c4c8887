// Stored messages and alarm links as an administrator changes them: who may, which recipients a
// name means, and that every change is written whole with its audit entry.

#include <gtest/gtest.h>

#include <memory>

#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/DynamicRecordset.h"
#include "messages/moxAlarmMessageLinkRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageSettings.h"
#include "support/NotificationFixture.h"
#include "support/TestDatabase.h"

namespace {

class MessageSettingsTest : public korva::test::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        CQelApp::GetApp()->SetAppDatabase(&Db());
        m_admin = std::make_unique<CAcsUser>(u"admin", &Db(), CQelAcsSystemOptions(3),
                                             CAcsUser::ConfigurationPermissions());
        m_guest = std::make_unique<CAcsUser>(u"guest", &Db(), CQelAcsSystemOptions(3), std::vector<std::uint32_t>{});
        korva::test::NotificationFixture f(Db());
        const auto ws = f.AddWorkstation(u"WS");
        const auto device = f.AddEmailDevice(u"Mail", ws, u"h", 25);
        m_ann = f.AddRecipient(u"Ann", u"Lee", 3, u"ann@x.org", device);
        m_bob = f.AddRecipient(u"Bob", u"Lee", 3, u"bob@x.org", device);
        m_cy = f.AddRecipient(u"Cy", u"Roe", 3, u"cy@x.org", device);
    }
    void TearDown() override {
        CQelApp::GetApp()->SetAppDatabase(nullptr);
        DataTest::TearDown();
    }
    int Rows(const char16_t* table) {
        CDynamicRecordset set(table, &Db());
        set.AddAllColumnsToSet(table);
        set.Open();
        int n = 0;
        for (; !set.IsEOF(); set.MoveNext()) ++n;
        return n;
    }

    std::unique_ptr<CAcsUser> m_admin, m_guest;
    std::int32_t m_ann = 0, m_bob = 0, m_cy = 0;
};

TEST_P(MessageSettingsTest, NamesMeanOneRecipientsAddresses) {
    CmoxMessageSettings settings(&Db(), m_admin.get());
    EXPECT_EQ(settings.ResolveRecipients(u"ann LEE"), std::vector<std::int32_t>{m_ann});
    EXPECT_EQ(settings.ResolveRecipients(u"Roe"), std::vector<std::int32_t>{m_cy});
    EXPECT_EQ(settings.ResolveRecipients(korva::base::FromUtf8(std::to_string(m_bob))), std::vector<std::int32_t>{m_bob});
    for (const char16_t* bad : {u"Lee", u"Nobody", u"999"})
        EXPECT_THROW(settings.ResolveRecipients(bad), CmoxMessageSettingsException) << korva::base::ToUtf8(bad);
}

TEST_P(MessageSettingsTest, ChangesAreWrittenWholeWithOneAuditEntryEach) {
    CmoxMessageSettings settings(&Db(), m_admin.get());
    CmoxStoredMessage message{0, u"Door", 0, 4, u"Door %2\r\n%1", {m_ann, m_bob, m_ann}};
    const auto id = settings.AddMessage(message);
    EXPECT_EQ(settings.GetMessage(id)->addressIds, (std::vector<std::int32_t>{m_ann, m_bob}));
    settings.AddLink({7, id, 1, 60, 200});
    settings.AddLink({7, id, 1, 30, 100});  // the same link: replaced, not doubled
    ASSERT_EQ(settings.ListLinks(7).size(), 1u);
    EXPECT_EQ(settings.ListLinks(7)[0].priority, 100);

    message = *settings.GetMessage(id);
    message.addressIds = {m_cy};
    settings.ModifyMessage(message);
    EXPECT_EQ(settings.GetMessage(id)->addressIds, std::vector<std::int32_t>{m_cy});
    const int auditBefore = Rows(u"QEL_AUDIT");
    settings.DeleteMessage(id);
    EXPECT_FALSE(settings.GetMessage(id));
    EXPECT_EQ(Rows(u"MOX_MESSAGERECIPIENT"), 0);
    EXPECT_EQ(Rows(u"MOX_ALARMMESSAGELINK"), 0) << "a deleted message takes its links along";
    EXPECT_EQ(Rows(u"QEL_AUDIT"), auditBefore + 1);
    EXPECT_EQ(auditBefore, 4);  // add, link, link replaced, modify
}

TEST_P(MessageSettingsTest, RefusedChangesLeaveNothingBehind) {
    CmoxMessageSettings admin(&Db(), m_admin.get());
    const auto id = admin.AddMessage({0, u"Door", 0, 0, u"x", {m_ann}});
    const int audit = Rows(u"QEL_AUDIT");

    CmoxMessageSettings guest(&Db(), m_guest.get());
    EXPECT_THROW(guest.AddMessage({0, u"New", 0, 0, u"x", {m_ann}}), CmoxMessageSettingsException);
    EXPECT_THROW(guest.ModifyMessage({id, u"Changed", 0, 0, u"x", {}}), CmoxMessageSettingsException);
    EXPECT_THROW(guest.DeleteMessage(id), CmoxMessageSettingsException);
    EXPECT_THROW(guest.AddLink({1, id, 1, 0, 0}), CmoxMessageSettingsException);
    EXPECT_THROW(admin.AddMessage({0, u"Bad", 0, 0, u"%4", {m_ann}}), CmoxMessageSettingsException);
    EXPECT_THROW(admin.ModifyMessage({id, u"Door", 0, 0, u"x", {12345}}), CmoxMessageSettingsException);
    EXPECT_THROW(admin.AddLink({1, id, 4, 0, 0}), CmoxMessageSettingsException);
    EXPECT_THROW(admin.AddLink({1, id, 1, 0, 256}), CmoxMessageSettingsException);

    EXPECT_EQ(Rows(u"MOX_MESSAGE"), 1);
    EXPECT_EQ(admin.GetMessage(id)->description, u"Door");
    EXPECT_EQ(admin.GetMessage(id)->addressIds, std::vector<std::int32_t>{m_ann});
    EXPECT_EQ(Rows(u"MOX_ALARMMESSAGELINK"), 0);
    EXPECT_EQ(Rows(u"QEL_AUDIT"), audit);
}

MOX_INSTANTIATE_DATA_TEST(MessageSettingsTest);

}  // namespace
