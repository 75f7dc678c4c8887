// The message record sets on real SQLite and PostgreSQL databases: the bindings of MOX_MESSAGE,
// the composite keys of the link tables, and the message-recipient-workstation join.

#include <gtest/gtest.h>

#include "host/data/DBException.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "messages/moxAlarmMessageLinkRecordSet.h"
#include "messages/moxMessageRecipientRecordSet.h"
#include "messages/moxMessageRecipientWorkstationJoinSet.h"
#include "messages/moxMessageRecordSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "support/TestDatabase.h"

namespace {

using korva::test::DataTest;

// Concatenates piece times times. A count of zero or less gives an empty string.
std::u16string Repeat(std::u16string_view piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The fixture is parameterized by DataTest, so each TEST_P runs once per database instantiated
// below. Db() is the open connection for that run.
class MessageSetTest : public DataTest {
protected:
    // Inserts one MOX_MESSAGE row through the usual Open, AddNew, assign and Update sequence.
    // Description, data type and message type are fixed, so filters can find the row by type 5.
    void AddMessage(std::int32_t id, const std::u16string& data, int qelDbId) {
        CmoxMessageRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_MESSAGEID = id;
        set.m_DESCRIPTION = u"Fire alarm \u00e4";
        set.m_MOX_DATATYPE = 0;
        set.m_MOX_MESSAGETYPE = 5;
        set.m_MOX_DATA = data;
        set.m_QEL_DBID = qelDbId;
        set.Update();
    }

    // Inserts one MOX_MESSAGERECIPIENT link row keyed by both IDs.
    void AddLink(std::int32_t messageID, std::int32_t addressID) {
        CmoxMessageRecipientRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_MESSAGEID = messageID;
        set.m_MOX_RECIPIENTADDRESSID = addressID;
        set.Update();
    }

    // Reads every link row in the order the record set returns them.
    std::vector<std::pair<std::int32_t, std::int32_t>> Links() {
        std::vector<std::pair<std::int32_t, std::int32_t>> links;
        CmoxMessageRecipientRecordSet set(&Db());
        set.Open();
        for (; !set.IsEOF(); set.MoveNext()) links.emplace_back(set.m_MOX_MESSAGEID, set.m_MOX_RECIPIENTADDRESSID);
        return links;
    }
};

TEST_P(MessageSetTest, MessageDataHoldsEightThousandCharacters) {
    CmoxMessageRecordSet fresh(&Db());
    EXPECT_EQ(fresh.m_nFields, 6);
    EXPECT_EQ(fresh.GetDefaultSQL(), u"MOX_MESSAGE");

    // The prefix has 11 code points: 8 letters and spaces, one emoji and \r\n. 7989 repeats bring
    // the total to 8000. Every emoji takes two UTF-16 units, so the string is longer in code
    // units.
    const std::u16string data = u"Subject \U0001F525\r\n" + Repeat(u"\U0001F6A8", 7989);  // 8000 code points
    AddMessage(1, data, 32767);
    CmoxMessageRecordSet set(&Db());
    set.SetMessageTypeFilter(5);
    set.SetQelDBIDFilter(32767);
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_MOX_DATA, data);
    EXPECT_EQ(set.m_DESCRIPTION, u"Fire alarm \u00e4");
    EXPECT_EQ(set.m_QEL_DBID, 32767);

    set.Edit();
    set.m_MOX_DATA += u"x";
    // One more character makes 8001, which the database refuses. CancelUpdate ends the failed edit
    // before the next Edit.
    EXPECT_THROW(set.Update(), CDBException);
    set.CancelUpdate();
    set.Edit();
    set.m_MOX_DATA = u"short";
    set.m_QEL_DBID = 40000;  // bound as a small integer: refused, not wrapped
    try {
        set.Update();
        FAIL() << "40000 was stored through a small-integer binding";
    } catch (const CDBException& e) {
        // 22003 is the standard SQLSTATE for a numeric value out of range. 32767, stored earlier,
        // is the largest 16-bit signed value.
        EXPECT_EQ(e.GetSqlState(), u"22003");
    }
}

TEST_P(MessageSetTest, RecipientLinksAreAddressedByBothKeyColumns) {
    AddLink(1, 10);
    AddLink(1, 11);
    AddLink(2, 10);
    {
        CmoxMessageRecipientRecordSet set(&Db());
        set.SetMessageIDFilter(1);
        // Filtering on both key columns selects only (1,11). The expected list shows the edit
        // changed that row alone.
        set.SetRecipientAddressIDFilter(11);
        set.Open();
        ASSERT_FALSE(set.IsEOF());
        set.Edit();
        set.m_MOX_RECIPIENTADDRESSID = 12;
        set.Update();
    }
    {
        CmoxMessageRecipientRecordSet set(&Db());
        // Address 10 matches (1,10) and (2,10). The first row is asserted to be message 1, so
        // Delete removes (1,10) and (2,10) remains.
        set.SetRecipientAddressIDFilter(10);
        set.Open();
        ASSERT_EQ(set.m_MOX_MESSAGEID, 1);
        set.Delete();
    }
    EXPECT_EQ(Links(), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 12}, {2, 10}}));
}

TEST_P(MessageSetTest, AlarmLinksKeepTheirValuesPerKey) {
    struct Row {
        std::int32_t alarm, message, sendWhen, timeout, priority;
    } rows[] = {{7, 1, 0, 60, 5}, {7, 1, 1, 120, 9}, {8, 1, 0, 30, 1}};
    for (const auto& r : rows) {
        CmoxAlarmMessageLinkRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_ALARMID = r.alarm;
        set.m_MOX_MESSAGEID = r.message;
        set.m_SENDWHEN = r.sendWhen;
        set.m_MOX_TIMEOUT = r.timeout;
        set.m_MOX_PRIORITY = r.priority;
        set.Update();
    }
    {
        CmoxAlarmMessageLinkRecordSet set(&Db());
        // Alarm 7 has two rows with message 1, told apart by SENDWHEN. Filtering on SENDWHEN 1
        // picks the row with priority 9.
        set.SetAlarmIDFilter(7);
        set.SetSendWhenFilter(1);
        set.Open();
        ASSERT_FALSE(set.IsEOF());
        set.Edit();
        set.m_MOX_PRIORITY = 10;
        set.Update();
    }
    CmoxAlarmMessageLinkRecordSet set(&Db());
    set.SetMessageIDFilter(1);
    // Message 1 has priorities 5, 10 and 1 after the edit, so ">= 5" yields 5 and 10. The
    // unchanged 5 shows the sendWhen 0 row kept its value.
    set.SetPriorityFilter(5, CMultiFilterRecordset::paramGreaterOrEqual);
    set.Open();
    std::vector<std::int32_t> priorities;
    for (; !set.IsEOF(); set.MoveNext()) priorities.push_back(set.m_MOX_PRIORITY);
    EXPECT_EQ(priorities, (std::vector<std::int32_t>{5, 10}));
}

// Runs without a database: only the filter text and the set's static shape are checked.
TEST(MessageJoinSetTest, AppendJoinFilterExtendsTheFilterText) {
    const std::u16string join =
        u"(MOX_MESSAGERECIPIENT.MOX_RECIPIENTADDRESSID = MOX_RECIPIENTADDRESS.MOX_RECIPIENTADDRESSID AND "
        u"MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID AND MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID "
        u"AND MOX_RECIPIENTADDRESS.MOX_RECIPIENTID = MOX_RECIPIENT.MOX_RECIPIENTID)";
    CmoxMessageRecipientWorkstationJoinSet bare;
    bare.AppendJoinFilter();
    EXPECT_EQ(bare.m_strFilter, join);
    // A second call appends the join condition again, joined by " AND ".
    bare.AppendJoinFilter();
    EXPECT_EQ(bare.m_strFilter, join + u" AND " + join);

    CmoxMessageRecipientWorkstationJoinSet filtered;
    filtered.SetMessageIDFilter(3);
    filtered.AppendJoinFilter();
    // An existing message filter is kept in front, with its value bound as a parameter.
    EXPECT_EQ(filtered.m_strFilter, u"MOX_MESSAGERECIPIENT.MOX_MESSAGEID = ? AND " + join);
    EXPECT_EQ(filtered.GetDefaultSQL(), u"MOX_MESSAGERECIPIENT,MOX_RECIPIENTADDRESS, MOX_DEVICE, WRKSTATION, MOX_RECIPIENT");
    EXPECT_EQ(filtered.m_nFields, 10);
    EXPECT_EQ(filtered.m_bJoin, 1);
}

class MessageJoinTest : public MessageSetTest {
protected:
    void SetUp() override {
        MessageSetTest::SetUp();
        // When the base SetUp skipped the test, no rows are inserted.
        if (IsSkipped()) return;
        CWorkstationSet workstations(&Db());
        workstations.Open();
        workstations.AddNew();
        workstations.m_ID = 1;
        workstations.m_NAME = u"SERVER-\u00c4";
        workstations.Update();

        CmoxDeviceRecordSet devices(&Db());
        devices.Open();
        // Device 101 points at workstation 99, for which no row exists.
        for (const auto& [id, workstation] : {std::pair{100, 1}, std::pair{101, 99}}) {  // 101: no workstation row
            devices.AddNew();
            devices.m_MOX_DEVICEID = id;
            devices.m_DEVICEID_WORKSTATION = workstation;
            devices.m_MOX_DEVICETYPE = 3;
            devices.Update();
        }
        CmoxRecipientRecordSet recipients(&Db());
        recipients.Open();
        recipients.AddNew();
        recipients.m_MOX_RECIPIENTID = 1;
        recipients.m_LASTNAME = u"Virtanen";
        recipients.m_FIRSTNAME = u"Aino";
        recipients.m_MIDNAME = u"M";
        recipients.Update();

        struct Address {
            std::int32_t id, recipient, device;
        } addresses[] = {{10, 1, 100}, {11, 1, 0}, {12, 1, 101}, {13, 2, 100}};  // 11 no device, 13 no recipient
        CmoxRecipientAddressRecordSet set(&Db());
        set.Open();
        for (const auto& a : addresses) {
            set.AddNew();
            set.m_MOX_RECIPIENTADDRESSID = a.id;
            set.m_MOX_RECIPIENTID = a.recipient;
            set.m_ADDRESS = u"a" + std::u16string(1, static_cast<char16_t>(u'0' + a.id % 10)) + u"@example.com";
            set.m_ADDRESSTYPE = 3;
            set.m_DESCRIPTION = u"work";
            set.m_MOX_DEVICEID = a.device;
            set.Update();
            // Every address is linked to message 7. Only address 10 has a device, that device's
            // workstation and a recipient.
            AddLink(7, a.id);
        }
        // A second message linked to address 10 checks that the message filter excludes other
        // messages.
        AddLink(8, 10);
    }
};

// The join for message 7 must yield exactly address 10, with columns drawn from all five tables.
TEST_P(MessageJoinTest, ListsOnlyAddressesWithDeviceWorkstationAndRecipient) {
    CmoxMessageRecipientWorkstationJoinSet set(&Db());
    set.SetMessageIDFilter(7);
    set.AppendJoinFilter();
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_MOX_MESSAGEID, 7);
    EXPECT_EQ(set.m_MOX_RECIPIENTADDRESSID, 10);
    EXPECT_EQ(set.m_ADDRESSTYPE, 3);
    EXPECT_EQ(set.m_ADDRESS, u"a0@example.com");
    EXPECT_EQ(set.m_DESCRIPTION, u"work");
    EXPECT_EQ(set.m_MOX_RECIPIENTID, 1);
    EXPECT_EQ(set.m_WRKSTATION_NAME, u"SERVER-\u00c4");
    EXPECT_EQ(set.m_LASTNAME, u"Virtanen");
    EXPECT_EQ(set.m_FIRSTNAME, u"Aino");
    EXPECT_EQ(set.m_MIDNAME, u"M");
    // Join rows cannot be updated: CanUpdate is false and Edit throws.
    EXPECT_FALSE(set.CanUpdate());
    EXPECT_THROW(set.Edit(), CDBException);
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
}

MOX_INSTANTIATE_DATA_TEST(MessageSetTest);
MOX_INSTANTIATE_DATA_TEST(MessageJoinTest);

}  // namespace
