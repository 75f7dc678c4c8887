// The host data layer on real SQLite and PostgreSQL databases: schema versions, identifier
// generation (also from two connections at once), settings, workstations, the device set, the
// dynamic record set, and the checks on SQL identifiers.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelExceptionHandler.h"
#include "host/data/DBException.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/QelConfigSet.h"
#include "host/data/QelIDGenerator.h"
#include "host/data/SQLStatement.h"
#include "host/data/Schema.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "platform/InstallationKeys.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "support/TestDatabase.h"

namespace {

using korva::host::data::Schema;
using korva::test::DataTest;

// Collects the what() text of each reported exception. Tests use it to check that a failure was
// reported, or that none was.
class RecordingHandler : public CQelExceptionHandler {
public:
    void HandleException(const std::exception& e, const char16_t*, int) noexcept override {
        messages.push_back(e.what());
    }
    std::vector<std::string> messages;
};

class DataLayerTest : public DataTest {};

// Upgrade is expected to return the version the database had before it ran. At the current
// version, nothing runs and it returns that version.
TEST_P(DataLayerTest, SchemaUpgradesStepByStepAndRefusesNewerDatabases) {
    EXPECT_EQ(Schema::Version(Db()), Schema::CurrentVersion());
    EXPECT_EQ(Schema::Upgrade(Db()), Schema::CurrentVersion());  // nothing to do

    const int current = Schema::CurrentVersion();
    // Copying the shipped scripts and appending extra steps lets the test upgrade past the
    // program's own version.
    std::vector<Schema::Script> scripts(Schema::Scripts().begin(), Schema::Scripts().end());
    const Schema::Script next{current + 1,
                              "CREATE TABLE MOX_TESTUPGRADE (ID INTEGER NOT NULL PRIMARY KEY);\n"
                              "INSERT INTO MOX_TESTUPGRADE (ID) VALUES (1);\n",
                              "CREATE TABLE MOX_TESTUPGRADE (ID INTEGER NOT NULL PRIMARY KEY);\n"
                              "INSERT INTO MOX_TESTUPGRADE (ID) VALUES (1);\n"};
    const Schema::Script broken{current + 2, "CREATE TABLE MOX_BROKEN (ID INTEGER);\nINSERT INTO NOWHERE VALUES (1);\n",
                                "CREATE TABLE MOX_BROKEN (ID INTEGER);\nINSERT INTO NOWHERE VALUES (1);\n"};
    scripts.push_back(next);
    // The return value is still current, the version before the step, while the stored version is
    // now current + 1.
    EXPECT_EQ(Schema::Upgrade(Db(), scripts), current);
    EXPECT_EQ(Schema::Version(Db()), current + 1);

    // A failing step leaves the version and the tables as they were.
    scripts.push_back(broken);
    // The broken step creates a table, then inserts into a missing one. After the throw the
    // version stays at current + 1 and MOX_BROKEN does not exist, so the whole step was undone.
    EXPECT_THROW(Schema::Upgrade(Db(), scripts), CDBException);
    EXPECT_EQ(Schema::Version(Db()), current + 1);
    CDynamicRecordset probe(u"MOX_BROKEN", &Db());
    EXPECT_THROW(probe.AddAllColumnsToSet(u"MOX_BROKEN"), CDBException);

    // This program's scripts end below the database's version.
    EXPECT_THROW(Schema::Upgrade(Db()), CDBException);
}

// A recipient row with key 500 exists, so kind 59 continues at 501 and then 502. Kind 60 starts at
// 1. Kind 18, given 1000, starts there and continues at 1001. An unknown kind, 99, yields 0 and
// exactly one reported message naming it.
TEST_P(DataLayerTest, IdentifiersStartAboveExistingKeysAndNeverRepeat) {
    {
        CmoxRecipientRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_RECIPIENTID = 500;
        set.Update();
    }
    RecordingHandler handler;
    CQelIDGenerator generator(&Db(), CQelAcsSystemOptions(1), &handler);
    EXPECT_EQ(generator.GetNextID(59, -1), 501);
    EXPECT_EQ(generator.GetNextID(59, -1), 502);
    EXPECT_EQ(generator.GetNextID(60, -1), 1);
    EXPECT_EQ(generator.GetNextID(18, 1000), 1000);
    EXPECT_EQ(generator.GetNextID(18), 1001);
    EXPECT_TRUE(handler.messages.empty());

    EXPECT_EQ(generator.GetNextID(99), 0);
    ASSERT_EQ(handler.messages.size(), 1u);
    EXPECT_NE(handler.messages[0].find("99"), std::string::npos);
}

// The set is in Edit on device row 1 while the generator takes an identifier. Update and MoveNext
// must still reach row 2. Kind 58 then continues above device keys 1 to 3 with 4.
TEST_P(DataLayerTest, IdentifiersCanBeTakenWhileASetStandsOnARow) {
    // The e-mail page takes a workstation identifier while its device set is being written.
    CmoxDeviceRecordSet devices(&Db());
    devices.Open();
    for (std::int32_t id : {1, 2, 3}) {
        devices.AddNew();
        devices.m_MOX_DEVICEID = id;
        devices.Update();
    }
    devices.Requery();
    ASSERT_EQ(devices.m_MOX_DEVICEID, 1);
    RecordingHandler handler;
    CQelIDGenerator generator(&Db(), CQelAcsSystemOptions(1), &handler);
    devices.Edit();
    devices.m_DEVICEID_WORKSTATION = generator.GetNextID(18);
    EXPECT_EQ(devices.m_DEVICEID_WORKSTATION, 1);
    devices.Update();
    devices.MoveNext();
    EXPECT_EQ(devices.m_MOX_DEVICEID, 2);
    EXPECT_EQ(generator.GetNextID(58), 4);
    // The streamed front() is evaluated only when the expectation fails, that is, when the vector
    // is not empty.
    EXPECT_TRUE(handler.messages.empty()) << handler.messages.front();
}

// Each thread takes 40 identifiers of kind 58 over its own connection. The 80 results must all be
// distinct, none may be 0, and the highest must be 80, so no value was handed out twice or skipped
// past 80.
TEST_P(DataLayerTest, TwoConnectionsGeneratingAtOnceNeverCollide) {
    constexpr int kPerThread = 40;
    std::vector<std::int32_t> ids[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            // Each thread opens its own connection, so the generators do not share one database
            // object.
            auto db = Database().Connect();
            RecordingHandler handler;
            CQelIDGenerator generator(db.get(), CQelAcsSystemOptions(1), &handler);
            for (int i = 0; i < kPerThread; ++i) ids[t].push_back(generator.GetNextID(58));
            // Failures are added inside the thread, because an ASSERT there would only return from
            // the lambda.
            for (const auto& m : handler.messages) ADD_FAILURE() << m;
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::int32_t> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), 2u * kPerThread);
    EXPECT_EQ(all.count(0), 0u);
    EXPECT_EQ(*all.rbegin(), 2 * kPerThread);
}

// Setting 1 reads as 0. The missing setting 77 returns false and leaves value at -5. With the
// third argument true, the same lookup throws CDBException.
TEST_P(DataLayerTest, SystemSettingsReadAsNumbers) {
    CQelConfigSet config(&Db());
    std::int32_t value = -5;
    EXPECT_TRUE(config.GetValue(1, value, false));
    EXPECT_EQ(value, 0);
    value = -5;
    EXPECT_FALSE(config.GetValue(77, value, false));
    EXPECT_EQ(value, -5);
    EXPECT_THROW(config.GetValue(77, value, true), CDBException);
}

// Filters are set before Open. No workstation has identifier 4, so the set opens at EOF.
TEST_P(DataLayerTest, WorkstationsAreFoundByNameAndIdentifier) {
    {
        CWorkstationSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_ID = 3;
        set.m_NAME = u"OPS-1";
        set.m_QEL_DBID = 9;
        set.Update();
    }
    CWorkstationSet byName(&Db());
    byName.SetNameFilter(u"OPS-1");
    byName.Open();
    ASSERT_FALSE(byName.IsEOF());
    EXPECT_EQ(byName.m_ID, 3);
    EXPECT_EQ(byName.m_QEL_DBID, 9);
    CWorkstationSet byId(&Db());
    byId.SetIDFilter(4);
    byId.Open();
    EXPECT_TRUE(byId.IsEOF());
}

// The password holds the 255 byte values 0 to 254 and must return byte for byte, and the
// 2000-character SPOOLERDIR must return whole. Growing the password to 256 bytes makes Update
// throw. CancelUpdate then discards the edit.
TEST_P(DataLayerTest, DeviceRowsKeepEveryColumnAndTheBinaryPassword) {
    CByteArray password;
    password.SetSize(255);
    for (int i = 0; i < 255; ++i) password[i] = static_cast<BYTE>(i);
    {
        CmoxDeviceRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_DEVICEID = 1;
        set.m_NAME = u"Mail";
        set.m_DEVICEID_WORKSTATION = 3;
        set.m_MOX_DEVICETYPE = 3;
        set.m_PORTTYPE = 1;
        set.m_PORTNUM = 25;
        set.m_BAUDRATE = 115200;
        set.m_BYTESIZE = 8;
        set.m_PARITY = 2;
        set.m_STOPBITS = 1;
        set.m_SPOOLERDIR = std::u16string(2000, u'd');
        set.m_HOST = u"smtp.example.com";
        set.m_USERNAME = u"alarm";
        set.m_PASSWORD = password;
        set.m_SENDERADDRESS = u"alarm@example.com";
        set.m_SENDERNAME = u"Alarm \u00dcbersicht";
        set.m_PROFILENAME = u"profile";
        set.m_QEL_DBID = 4;
        set.m_DEVICEFLAG = 1;
        set.Update();
        // A second device without a password: the column stays NULL.
        set.AddNew();
        set.m_MOX_DEVICEID = 2;
        set.m_MOX_DEVICETYPE = 2;
        set.Update();
    }
    CmoxDeviceRecordSet set(&Db());
    // Device type 3 with QEL_DBID 4 selects only the first row; the second row has type 2.
    set.SetDeviceTypeFilter(3);
    set.SetQelDBIDFilter(4);
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_NAME, u"Mail");
    EXPECT_EQ(set.m_DEVICEID_WORKSTATION, 3);
    EXPECT_EQ(set.m_PORTTYPE, 1);
    EXPECT_EQ(set.m_PORTNUM, 25);
    EXPECT_EQ(set.m_BAUDRATE, 115200);
    EXPECT_EQ(set.m_BYTESIZE, 8);
    EXPECT_EQ(set.m_PARITY, 2);
    EXPECT_EQ(set.m_STOPBITS, 1);
    EXPECT_EQ(set.m_SPOOLERDIR, std::u16string(2000, u'd'));
    EXPECT_EQ(set.m_HOST, u"smtp.example.com");
    EXPECT_EQ(set.m_USERNAME, u"alarm");
    EXPECT_TRUE(set.m_PASSWORD == password);
    EXPECT_EQ(set.m_SENDERADDRESS, u"alarm@example.com");
    EXPECT_EQ(set.m_SENDERNAME, u"Alarm \u00dcbersicht");
    EXPECT_EQ(set.m_PROFILENAME, u"profile");
    EXPECT_EQ(set.m_DEVICEFLAG, 1);

    set.Edit();
    set.m_PASSWORD.SetSize(256);
    EXPECT_THROW(set.Update(), CDBException);
    set.CancelUpdate();

    // Row 2 set no password, so the column is NULL and the member reads back empty.
    CmoxDeviceRecordSet paging(&Db());
    paging.SetIDFilter(2);
    paging.Open();
    ASSERT_FALSE(paging.IsEOF());
    EXPECT_TRUE(paging.IsFieldNull(&paging.m_PASSWORD));
    EXPECT_EQ(paging.m_PASSWORD.GetSize(), 0);
}

// The installation keys are created first because SetPassword encrypts with them.
TEST_P(DataLayerTest, PasswordsAreStoredEncryptedAndReadInClear) {
    korva::crypto::CreateInstallationKeys(korva::crypto::InstallationKeys::DefaultFile());
    const std::u16string password = u"p\u00e4ss w\u00f6rd \U0001F511";
    {
        CmoxDeviceRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_DEVICEID = 1;
        set.SetPassword(password);
        // The test expects 130 stored bytes for this 12-unit text, 250 for 112 characters, and a
        // throw for 113 characters, which would go over 255 bytes.
        EXPECT_EQ(set.m_PASSWORD.GetSize(), 130);
        // The stored bytes are not the text in any form.
        const std::u16string asText(reinterpret_cast<const char16_t*>(set.m_PASSWORD.GetData()), 65);
        EXPECT_EQ(asText.find(u"p\u00e4ss"), std::u16string::npos);
        set.Update();
        set.AddNew();
        set.m_MOX_DEVICEID = 2;
        set.SetPassword(u"to be cleared");
        // Setting an empty password after a non-empty one leaves the column NULL, not an empty
        // value.
        set.SetPassword(u"");
        EXPECT_TRUE(set.IsFieldNull(&set.m_PASSWORD));
        set.Update();
        set.AddNew();
        set.m_MOX_DEVICEID = 3;
        EXPECT_THROW(set.SetPassword(std::u16string(113, u'x')), CDBException);  // over 255 bytes encrypted
        set.SetPassword(std::u16string(112, u'x'));
        EXPECT_EQ(set.m_PASSWORD.GetSize(), 250);
        set.Update();
    }
    CmoxDeviceRecordSet set(&Db());
    set.Open();
    EXPECT_EQ(set.GetPassword(), password);
    set.MoveNext();
    EXPECT_TRUE(set.IsFieldNull(&set.m_PASSWORD));
    EXPECT_EQ(set.GetPassword(), u"");
    set.MoveNext();
    EXPECT_EQ(set.GetPassword(), std::u16string(112, u'x'));
    // Bytes that do not decrypt read as no password.
    set.m_PASSWORD.SetSize(130);
    EXPECT_EQ(set.GetPassword(), u"");
}

// Two recipients (1 Niemi, 2 Koski) and three addresses: 10 e-mail and 11 pager of Niemi, 12
// e-mail of Koski, named addr0 to addr2.
void AddRecipientsWithAddresses(CQelDatabase& db) {
    CmoxRecipientRecordSet recipients(&db);
    recipients.Open();
    for (std::int32_t id : {1, 2}) {
        recipients.AddNew();
        recipients.m_MOX_RECIPIENTID = id;
        recipients.m_LASTNAME = id == 1 ? u"Niemi" : u"Koski";
        recipients.m_QEL_DBID = id;
        recipients.Update();
    }
    CmoxRecipientAddressRecordSet addresses(&db);
    addresses.Open();
    for (std::int32_t id : {10, 11, 12}) {
        addresses.AddNew();
        addresses.m_MOX_RECIPIENTADDRESSID = id;
        addresses.m_MOX_RECIPIENTID = id == 12 ? 2 : 1;
        addresses.m_ADDRESSTYPE = id == 11 ? 2 : 3;
        // Identifiers 10 to 12 become addr0 to addr2 through the digit id - 10.
        addresses.m_ADDRESS = u"addr" + std::u16string(1, static_cast<char16_t>(u'0' + id - 10));
        addresses.Update();
    }
}

// The rows of a recipient-address join as "LASTNAME:ADDRESS:ADDRESSTYPE".
std::vector<std::u16string> JoinedRows(CDynamicRecordset& set) {
    // JoinedRows reads the set up to EOF, so a Requery is needed before reading it again. The type
    // digit is built by adding to '0', which only works for types 0 to 9.
    std::vector<std::u16string> found;
    for (; !set.IsEOF(); set.MoveNext())
        found.push_back(set.GetColDataString(u"MOX_RECIPIENT", u"LASTNAME") + u":" +
                        set.GetColDataString(u"MOX_RECIPIENTADDRESS", u"ADDRESS") + u":" +
                        std::u16string(1, static_cast<char16_t>(
                                              u'0' + set.GetColDataLong(u"MOX_RECIPIENTADDRESS", u"ADDRESSTYPE"))));
    return found;
}

// The test checks this "table.column" form against ConcatenateTableAndColumn before using it as a
// filter name.
const std::u16string kAddressTypeColumn = u"MOX_RECIPIENTADDRESS.ADDRESSTYPE";

// 13 fields means the columns of both tables were added. The filter value -1 matches no address
// type, so the first open is empty. ChangeFilterInt replaces the value, and Requery applies it.
// Asking for an unknown column throws CInvalidArgException.
TEST_P(DataLayerTest, DynamicSetJoinsTablesAndRequeriesWithAChangedFilter) {
    AddRecipientsWithAddresses(Db());
    EXPECT_EQ(CSQLStatement::ConcatenateTableAndColumn(u"MOX_RECIPIENTADDRESS", u"ADDRESSTYPE"), kAddressTypeColumn);
    CDynamicRecordset set(u"MOX_RECIPIENT", &Db());
    set.SetupJoin(u"MOX_RECIPIENT", u"MOX_RECIPIENTID", u"MOX_RECIPIENTADDRESS", u"MOX_RECIPIENTID", 0);
    set.AddAllColumnsToSet(u"MOX_RECIPIENT");
    set.AddAllColumnsToSet(u"MOX_RECIPIENTADDRESS");
    EXPECT_EQ(set.m_nFields, 13);
    set.AddFilterInt(kAddressTypeColumn, -1);
    set.OpenForwardOnly();
    EXPECT_TRUE(set.IsEOF());

    auto rows = [&](int type) {
        set.ChangeFilterInt(kAddressTypeColumn, type);
        set.Requery();
        return JoinedRows(set);
    };
    EXPECT_EQ(rows(3), (std::vector<std::u16string>{u"Niemi:addr0:3", u"Koski:addr2:3"}));
    EXPECT_EQ(rows(2), (std::vector<std::u16string>{u"Niemi:addr1:2"}));
    EXPECT_THROW(set.GetColDataString(u"MOX_RECIPIENT", u"NOPE"), CInvalidArgException);
}

// The set's own table may be the second of the join; filters added after Open take part in the
// next Requery, as m_strFilter shows them.
TEST_P(DataLayerTest, DynamicSetJoinsItsOwnTableSecondAndRequeriesWithLaterFilters) {
    AddRecipientsWithAddresses(Db());
    CDynamicRecordset set(u"MOX_RECIPIENTADDRESS", &Db());
    set.SetupJoin(u"MOX_RECIPIENT", u"MOX_RECIPIENTID", u"MOX_RECIPIENTADDRESS", u"MOX_RECIPIENTID", 0);
    // The default SQL lists the set's own table first, although the join names it second.
    EXPECT_EQ(set.GetDefaultSQL(), u"MOX_RECIPIENTADDRESS, MOX_RECIPIENT");
    set.AddAllColumnsToSet(u"MOX_RECIPIENTADDRESS");
    set.AddAllColumnsToSet(u"MOX_RECIPIENT");
    ASSERT_TRUE(set.OpenForwardOnly());
    // With no filter, all three addresses come back in address order, each joined to its
    // recipient.
    EXPECT_EQ(JoinedRows(set), (std::vector<std::u16string>{u"Niemi:addr0:3", u"Niemi:addr1:2", u"Koski:addr2:3"}));

    set.AddFilterInt(kAddressTypeColumn, 3);
    set.Requery();
    EXPECT_EQ(JoinedRows(set), (std::vector<std::u16string>{u"Niemi:addr0:3", u"Koski:addr2:3"}));
    set.AddFilterText(u"MOX_RECIPIENT.LASTNAME", u"Koski");
    set.Requery();
    EXPECT_EQ(JoinedRows(set), (std::vector<std::u16string>{u"Koski:addr2:3"}));
}

MOX_INSTANTIATE_DATA_TEST(DataLayerTest);

// Each validator throws CInvalidArgException on rejection. Table lists accept comma-separated
// names with or without a space. Column lists also accept table.column and a DESC ordering. Empty
// text, a trailing comma, a quote, a semicolon, a leading digit, a third name part and a non-ASCII
// letter are refused by every validator.
TEST(SQLStatementTest, OnlyIdentifiersPass) {
    struct Case {
        const char16_t* text;
        bool identifier;
        bool tableList;
        bool columnList;
    } cases[] = {
        {u"MOX_DEVICE", true, true, true},
        {u"MOX_DEVICE.NAME", true, false, true},
        {u"MOX_DEVICE, WRKSTATION", false, true, true},
        {u"MOX_DEVICE,WRKSTATION", false, true, true},
        {u"NAME DESC, ID", false, false, true},
        {u"NAME DROP", false, false, false},
        {u"1ABC", false, false, false},
        {u"A.B.C", false, false, false},
        {u"NAME; DROP TABLE X", false, false, false},
        {u"NAME'", false, false, false},
        {u"", false, false, false},
        {u"MOX_DEVICE,", false, false, false},
        {u"N\u00c4ME", false, false, false},
    };
    for (const auto& c : cases) {
        // Turns a validator's exception into false, so the three checks can be compared with the
        // expected flags.
        auto passes = [&](void (*check)(std::u16string_view)) {
            try {
                check(c.text);
                return true;
            } catch (const CInvalidArgException&) {
                return false;
            }
        };
        EXPECT_EQ(passes(&CSQLStatement::ValidateIdentifier), c.identifier) << korva::base::ToUtf8(c.text);
        EXPECT_EQ(passes(&CSQLStatement::ValidateTableList), c.tableList) << korva::base::ToUtf8(c.text);
        EXPECT_EQ(passes(&CSQLStatement::ValidateColumnList), c.columnList) << korva::base::ToUtf8(c.text);
    }
}

}  // namespace
