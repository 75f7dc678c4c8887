// Alarm events on real databases: the notifications one event makes, and every way an event
// can be refused, each leaving the outbox untouched.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "server/moxAlarmEvent.h"
#include "server/moxOutbox.h"
#include "support/NotificationFixture.h"
#include "support/TestDatabase.h"

namespace {

constexpr std::time_t kWhen = 1797136529;  // 2026-12-13 04:35:29 UTC

// Fixture that builds one workstation with an e-mail device and a paging device, a recipient
// address on each, and two messages. Door is linked to alarm 7 on the raised code with time-out 60
// and priority 200. Note is linked on raised with priority 10 and on cleared with priority 5.
class AlarmEventTest : public korva::test::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // Nothing is built when the base setup has skipped the test.
        if (IsSkipped()) return;
        korva::test::NotificationFixture f(Db());
        const auto ws = f.AddWorkstation(u"ALARMSRV");
        m_mail = f.AddEmailDevice(u"Mail", ws, u"127.0.0.1", 25);
        m_pager = f.AddPagingDevice(u"Pager", ws, u"/var/spool/pager");
        m_ann = f.AddRecipient(u"Ann", u"Lee", 3, u"ann@site.example.com", m_mail);
        m_bob = f.AddRecipient(u"Bob", u"Roe", 2, u"5551234", m_pager);
        // %1, %2 and %3 are filled by FillInserts with the event text, the alarm number and the
        // event time, as the expected data below shows.
        m_door = f.AddMessage(u"Door", u"Door %2 forced\r\n%1 at %3", {m_ann, m_bob});
        m_note = f.AddMessage(u"Note", u"Note\r\n%1", {m_ann});
        f.Link(7, m_door, moxSendWhenRaised, 60, 200);
        f.Link(7, m_note, moxSendWhenRaised, 0, 10);
        f.Link(7, m_note, moxSendWhenCleared, 0, 5);
    }

    // Sums every status that Counts reports, so a row written in any state is caught.
    std::int64_t OutboxRows() {
        const auto c = CmoxOutbox(Db()).Counts();
        return c.queued + c.sending + c.sent + c.failed + c.timedOut;
    }

    std::int32_t m_mail = 0, m_pager = 0, m_ann = 0, m_bob = 0, m_door = 0, m_note = 0;
};

TEST_P(AlarmEventTest, OneEventQueuesANotificationPerLinkAndAddressWithInsertsFilled) {
    // Fixing TZ and calling tzset makes %3 come out in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    // The 3 passed here comes back as qelDBID on every row.
    CmoxAlarmEvent event(Db(), 3);
    const auto written = event.Raise(7, moxSendWhenRaised, u"Hall B", kWhen);
    // Door has two recipients and Note has one, which gives three rows. The cleared Note link does
    // not count for a raised event.
    ASSERT_EQ(written.size(), 3u);

    const auto rows = CmoxOutbox(Db()).List(moxOutboxQueued, 10);
    ASSERT_EQ(rows.size(), 3u);
    int doorRows = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row.eventId, written[0].eventId);
        EXPECT_EQ(row.alarmId, 7);
        EXPECT_EQ(row.workstation, u"ALARMSRV");
        // Times are in milliseconds. createdAt is kWhen times 1000, and the Door deadline is kWhen
        // plus its 60-second time-out, times 1000.
        EXPECT_EQ(row.createdAt, std::int64_t{kWhen} * 1000);
        EXPECT_EQ(row.qelDBID, 3);
        if (row.messageId == m_door) {
            ++doorRows;
            EXPECT_EQ(row.data, u"Door 7 forced\r\nHall B at 2026-12-13T04:35:29");
            EXPECT_EQ(row.priority, 200);
            EXPECT_EQ(row.deadline, (std::int64_t{kWhen} + 60) * 1000);
            const bool pager = row.recipientAddressId == m_bob;
            EXPECT_EQ(row.addressType, pager ? 2 : 3);
            EXPECT_EQ(row.deviceId, pager ? m_pager : m_mail);
            EXPECT_EQ(row.address, pager ? u"5551234" : u"ann@site.example.com");
            EXPECT_EQ(row.recipient, pager ? u"Bob Roe" : u"Ann Lee");
        } else {
            EXPECT_EQ(row.data, u"Note\r\nHall B");
            EXPECT_EQ(row.priority, 10);
            EXPECT_EQ(row.deadline, 0) << "time-out 0 never times out";
        }
    }
    EXPECT_EQ(doorRows, 2);

    // Another code of the same alarm takes only its own links.
    EXPECT_EQ(event.Raise(7, moxSendWhenCleared, u"", kWhen).size(), 1u);
}

// Both new addresses use device 0. The later e-mail device on OTHERSRV must not be chosen: the
// rows expect the fixture's devices and the ALARMSRV workstation.
TEST_P(AlarmEventTest, AnAddressWithTheDefaultDeviceGoesThroughTheInstallationsFirstDeviceOfItsType) {
    korva::test::NotificationFixture f(Db());
    f.AddEmailDevice(u"Second mail", f.AddWorkstation(u"OTHERSRV"), u"127.0.0.2", 25);
    const auto mail = f.AddRecipient(u"De", u"Fault", 3, u"df@site.example.com", 0);
    const auto page = f.AddRecipient(u"Pa", u"Ger", 2, u"5550000", 0);
    f.Link(20, f.AddMessage(u"Default", u"x", {mail, page}), moxSendWhenRaised, 0, 0);

    const auto written = CmoxAlarmEvent(Db(), 0).Raise(20, moxSendWhenRaised, u"", kWhen);
    ASSERT_EQ(written.size(), 2u);
    for (const auto& row : written) {
        const bool pager = row.recipientAddressId == page;
        EXPECT_EQ(row.deviceId, pager ? m_pager : m_mail);
        EXPECT_EQ(row.workstation, u"ALARMSRV");
        EXPECT_EQ(row.recipient, pager ? u"Pa Ger" : u"De Fault");
        EXPECT_EQ(row.address, pager ? u"5550000" : u"df@site.example.com");
    }
}

TEST_P(AlarmEventTest, RefusedEventsSayWhatIsMissingAndWriteNothing) {
    struct Row {
        const char* name;
        std::function<std::int32_t(korva::test::NotificationFixture&)> setUp;  // returns the alarm
        std::int32_t sendWhen;
        const char* says;
    };
    const Row rows[] = {
        {"unknown alarm", [](auto&) { return 99; }, moxSendWhenRaised, "alarm 99 has no linked message"},
        {"no link for the code", [](auto&) { return 7; }, moxSendWhenAcknowledged,
         "no message linked for 'acknowledged'"},
        {"linked message missing",
         [](auto& f) {
             f.Link(8, 999, moxSendWhenRaised, 0, 0);
             return 8;
         },
         moxSendWhenRaised, "message 999, which does not exist"},
        {"message without recipients",
         [](auto& f) {
             f.Link(9, f.AddMessage(u"Empty", u"x", {}), moxSendWhenRaised, 0, 0);
             return 9;
         },
         moxSendWhenRaised, "'Empty' has no recipients"},
        {"address without device",
         [](auto& f) {
             f.Link(10, f.AddMessage(u"M", u"x", {f.AddRecipient(u"No", u"Device", 3, u"nd@x.org", 0)}),
                    moxSendWhenRaised, 0, 0);
             return 10;
         },
         moxSendWhenRaised, "goes through the default device, and this installation has no e-mail device"},
        {"device without workstation",
         [](auto& f) {
             const auto device = f.AddEmailDevice(u"Orphan", 4242, u"h", 25);
             f.Link(11, f.AddMessage(u"M", u"x", {f.AddRecipient(u"Or", u"Phan", 3, u"o@x.org", device)}),
                    moxSendWhenRaised, 0, 0);
             return 11;
         },
         moxSendWhenRaised, "device 'Orphan', which has no workstation"},
        {"one good link and one bad: all or none",
         [this](auto& f) {
             f.Link(12, m_door, moxSendWhenRaised, 0, 0);
             f.Link(12, f.AddMessage(u"Nobody", u"x", {}), moxSendWhenRaised, 0, 0);
             return 12;
         },
         moxSendWhenRaised, "'Nobody' has no recipients"},
    };
    // Each row builds its data with a new fixture on the same database, so data accumulates. The
    // alarms 8 to 12 are distinct so that earlier links do not interfere.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korva::test::NotificationFixture f(Db());
        const std::int32_t alarm = row.setUp(f);
        try {
            // Raised for an installation with no device of its own: nothing can serve an address
            // that goes through the default device.
            CmoxAlarmEvent(Db(), 5).Raise(alarm, row.sendWhen, u"text", kWhen);
            ADD_FAILURE() << "raised";
        } catch (const CmoxAlarmEventException& e) {
            // Only a fragment of the message is matched, and the full text is printed when it is
            // missing.
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
        // This is checked after every row, including the case with one good link, so a refused
        // event writes no row at all.
        EXPECT_EQ(OutboxRows(), 0);
    }
}

// Asia/Kolkata is five and a half hours ahead of UTC, so %3 gives 10:05:29 where UTC gives
// 04:35:29. %% yields one percent sign, %1 may repeat, and %4 throws CException. TZ is reset to
// UTC so later tests are not affected.
TEST(AlarmEventInsertsTest, FillsTheThreeInsertsAndRefusesOthers) {
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    EXPECT_EQ(CmoxAlarmEvent::FillInserts(u"%2: %1 (%3) 100%% %1", u"Door", 42, kWhen),
              u"42: Door (2026-12-13T10:05:29) 100% Door");
    EXPECT_EQ(CmoxAlarmEvent::FillInserts(u"plain", u"", 0, kWhen), u"plain");
    EXPECT_THROW(CmoxAlarmEvent::FillInserts(u"%4", u"", 0, kWhen), CException);
    setenv("TZ", "UTC", 1);
    tzset();
}

MOX_INSTANTIATE_DATA_TEST(AlarmEventTest);

}  // namespace
