// The device-workstation join on real SQLite and PostgreSQL databases.

#include "devices/moxDeviceWorkstationJoinSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "devices/moxDevice.h"
#include "host/data/DBException.h"
#include "support/TestDatabase.h"

namespace {

using korva::test::DataTest;

// Writers for the test rows: single-table sets over the two tables.
class WorkstationRows : public CMultiFilterRecordset {
public:
    explicit WorkstationRows(CQelDatabase* db) : CMultiFilterRecordset(db) { m_nFields = 2; }
    std::u16string GetDefaultSQL() const override { return u"WRKSTATION"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, u"ID", m_ID);
        RFX_TextU(pFX, u"NAME", m_NAME);
        CMultiFilterRecordset::DoFieldExchange(pFX);
    }
    std::int32_t m_ID = 0;
    std::u16string m_NAME;
};

struct DeviceRow {
    std::int32_t id = 0;
    std::u16string name;
    std::int32_t workstation = 0;
    std::int32_t type = 0;
    int portType = 0, portNum = 0;
    std::int32_t baudRate = 0;
    int byteSize = 0, parity = 0, stopBits = 0;
    std::u16string spoolerDir, host, userName;
    std::vector<unsigned char> password;  // empty: NULL
    std::u16string senderAddress, senderName, profileName;
};

class DeviceRows : public CMultiFilterRecordset {
public:
    explicit DeviceRows(CQelDatabase* db) : CMultiFilterRecordset(db) { m_nFields = 17; }
    std::u16string GetDefaultSQL() const override { return u"MOX_DEVICE"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, u"MOX_DEVICEID", r.id);
        RFX_TextU(pFX, u"NAME", r.name);
        RFX_Long(pFX, u"DEVICEID_WORKSTATION", r.workstation);
        RFX_Long(pFX, u"MOX_DEVICETYPE", r.type);
        RFX_Int(pFX, u"PORTTYPE", r.portType);
        RFX_Int(pFX, u"PORTNUM", r.portNum);
        RFX_Long(pFX, u"BAUDRATE", r.baudRate);
        RFX_Int(pFX, u"BYTESIZE", r.byteSize);
        RFX_Int(pFX, u"PARITY", r.parity);
        RFX_Int(pFX, u"STOPBITS", r.stopBits);
        RFX_TextU(pFX, u"SPOOLERDIR", r.spoolerDir, 2000);
        RFX_TextU(pFX, u"HOST", r.host);
        RFX_TextU(pFX, u"USERNAME", r.userName);
        RFX_Binary(pFX, u"PASSWORD", m_password, 255);
        RFX_TextU(pFX, u"SENDERADDRESS", r.senderAddress);
        RFX_TextU(pFX, u"SENDERNAME", r.senderName);
        RFX_TextU(pFX, u"PROFILENAME", r.profileName);
        CMultiFilterRecordset::DoFieldExchange(pFX);
    }
    DeviceRow r;
    CByteArray m_password;
};

class DeviceJoinSetTest : public DataTest {
protected:
    void AddWorkstation(std::int32_t id, const std::u16string& name) {
        WorkstationRows set(&Db());
        set.Open();
        set.AddNew();
        set.m_ID = id;
        set.m_NAME = name;
        set.Update();
    }

    void AddDevice(const DeviceRow& row) {
        DeviceRows set(&Db());
        set.Open();
        set.AddNew();
        set.r = row;
        set.m_password.SetSize(static_cast<std::ptrdiff_t>(row.password.size()));
        for (std::size_t i = 0; i < row.password.size(); ++i) set.m_password[static_cast<std::ptrdiff_t>(i)] = row.password[i];
        if (row.password.empty()) set.SetFieldNull(&set.m_password);
        set.Update();
    }

    static std::vector<std::int32_t> DeviceIDs(CmoxDeviceWorkstationJoinSet& set) {
        std::vector<std::int32_t> ids;
        set.AppendJoinFilter();
        set.Open();
        for (; !set.IsEOF(); set.MoveNext()) ids.push_back(set.m_MOX_DEVICEID);
        set.Close();
        return ids;
    }

    // Two workstations; a paging device on the first, an e-mail device on the second that
    // differs from the first in every column, and a device whose workstation row is missing.
    void AddDevices() {
        AddWorkstation(1, u"WS-ONE");
        AddWorkstation(2, u"WS-TWO");
        DeviceRow paging;
        paging.id = 10;
        paging.name = u"Pager";
        paging.workstation = 1;
        paging.type = moxDevicePaging;
        paging.spoolerDir = u"/var/spool/pager";
        paging.profileName = u"day";
        AddDevice(paging);
        AddDevice(Mail());
        DeviceRow orphan = paging;
        orphan.id = 12;
        orphan.name = u"Orphan";
        orphan.workstation = 99;
        AddDevice(orphan);
    }

    static DeviceRow Mail() {
        DeviceRow mail;
        mail.id = 11;
        mail.name = u"Mail \u00FC";
        mail.workstation = 2;
        mail.type = moxDeviceEmail;
        mail.portType = 1;
        mail.portNum = 3;
        mail.baudRate = 19200;
        mail.byteSize = 7;
        mail.parity = 2;
        mail.stopBits = 1;
        mail.spoolerDir = u"/var/spool/mail";
        mail.host = u"smtp.example.org";
        mail.userName = u"alarm";
        mail.password = {0xAA, 0xBB};
        mail.senderAddress = u"alarm@example.org";
        mail.senderName = u"Alarm Desk";
        mail.profileName = u"night";
        return mail;
    }
};

TEST_P(DeviceJoinSetTest, NewSetIsAnEmptyJoinOfSeventeenColumns) {
    CmoxDeviceWorkstationJoinSet set(&Db());
    EXPECT_EQ(set.m_nFields, 17);
    EXPECT_EQ(set.m_bJoin, 1);
    EXPECT_EQ(set.GetDefaultSQL(), u"MOX_DEVICE, WRKSTATION");
    EXPECT_EQ(set.GetDefaultConnect(), u"ODBC;DSN=Korva;");
    const std::int32_t numbers[] = {set.m_MOX_DEVICEID, set.m_DEVICEID_WORKSTATION, set.m_MOX_DEVICETYPE,
                                    set.m_PORTTYPE,     set.m_PORTNUM,              set.m_BAUDRATE,
                                    set.m_BYTESIZE,     set.m_PARITY,               set.m_STOPBITS};
    for (const auto n : numbers) EXPECT_EQ(n, 0);
    const std::u16string* texts[] = {&set.m_NAME,     &set.m_SPOOLERDIR,    &set.m_WRKSTATION_NAME, &set.m_HOST,
                                     &set.m_USERNAME, &set.m_SENDERADDRESS, &set.m_SENDERNAME};
    for (const auto* t : texts) EXPECT_TRUE(t->empty());
    EXPECT_TRUE(set.m_PASSWORD.IsEmpty());
}

TEST_P(DeviceJoinSetTest, JoinConditionFollowsTheFilters) {
    CmoxDeviceWorkstationJoinSet plain(&Db());
    plain.AppendJoinFilter();
    EXPECT_EQ(plain.m_strFilter, u"(MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID)");

    CmoxDeviceWorkstationJoinSet filtered(&Db());
    filtered.SetDeviceTypeFilter(moxDevicePaging);
    const std::u16string filter = filtered.m_strFilter;
    ASSERT_FALSE(filter.empty());
    filtered.AppendJoinFilter();
    EXPECT_EQ(filtered.m_strFilter, filter + u" AND (MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID)");
}

TEST_P(DeviceJoinSetTest, DevicesComeWithTheirWorkstationAndEveryColumnInPlace) {
    AddDevices();
    CmoxDeviceWorkstationJoinSet all(&Db());
    // The device without a workstation row is not part of the join.
    EXPECT_EQ(DeviceIDs(all), (std::vector<std::int32_t>{10, 11}));

    // As the recipient selection reads one device: a read-only snapshot by identifier.
    CmoxDeviceWorkstationJoinSet set(&Db());
    set.SetDeviceIDFilter(11);
    set.AppendJoinFilter();
    ASSERT_TRUE(set.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly));
    ASSERT_FALSE(set.IsEOF());
    const DeviceRow mail = Mail();
    EXPECT_EQ(set.m_MOX_DEVICEID, 11);
    EXPECT_EQ(set.m_NAME, mail.name);
    EXPECT_EQ(set.m_DEVICEID_WORKSTATION, 2);
    EXPECT_EQ(set.m_MOX_DEVICETYPE, moxDeviceEmail);
    EXPECT_EQ(set.m_PORTTYPE, 1);
    EXPECT_EQ(set.m_PORTNUM, 3);
    EXPECT_EQ(set.m_BAUDRATE, 19200);
    EXPECT_EQ(set.m_BYTESIZE, 7);
    EXPECT_EQ(set.m_PARITY, 2);
    EXPECT_EQ(set.m_STOPBITS, 1);
    EXPECT_EQ(set.m_SPOOLERDIR, mail.spoolerDir);
    EXPECT_EQ(set.m_WRKSTATION_NAME, u"WS-TWO");
    EXPECT_EQ(set.m_HOST, mail.host);
    EXPECT_EQ(set.m_USERNAME, mail.userName);
    ASSERT_EQ(set.m_PASSWORD.GetSize(), 2);
    EXPECT_EQ(set.m_PASSWORD[0], 0xAA);
    EXPECT_EQ(set.m_PASSWORD[1], 0xBB);
    EXPECT_EQ(set.m_SENDERADDRESS, mail.senderAddress);
    EXPECT_EQ(set.m_SENDERNAME, mail.senderName);
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
    set.Close();

    // A join is read, never written.
    CmoxDeviceWorkstationJoinSet writer(&Db());
    writer.AppendJoinFilter();
    writer.Open();
    EXPECT_THROW(writer.Edit(), CDBException);
}

// Each filter matches the e-mail device by the value of its own column, which the paging device
// does not share.
TEST_P(DeviceJoinSetTest, EveryFilterSelectsByItsColumn) {
    AddDevices();
    using Set = CmoxDeviceWorkstationJoinSet;
    const std::pair<const char*, std::function<void(Set&)>> filters[] = {
        {"device id", [](Set& s) { s.SetDeviceIDFilter(11); }},
        {"device name", [](Set& s) { s.SetDeviceNameFilter(u"Mail \u00FC"); }},
        {"workstation id", [](Set& s) { s.SetWorkstationIDFilter(2); }},
        {"device type", [](Set& s) { s.SetDeviceTypeFilter(moxDeviceEmail); }},
        {"port type", [](Set& s) { s.SetPortTypeFilter(1); }},
        {"port number", [](Set& s) { s.SetPortNumFilter(3); }},
        {"baud rate", [](Set& s) { s.SetBaudRateFilter(19200); }},
        {"byte size", [](Set& s) { s.SetByteSizeFilter(7); }},
        {"parity", [](Set& s) { s.SetParityFilter(2); }},
        {"stop bits", [](Set& s) { s.SetStopBitsFilter(1); }},
        {"spooler dir", [](Set& s) { s.SetSpoolerDirFilter(u"/var/spool/mail"); }},
        {"profile name", [](Set& s) { s.SetProfileNameFilter(u"night"); }},
        {"workstation name", [](Set& s) { s.SetWorkstationNameFilter(u"WS-TWO"); }},
        {"host", [](Set& s) { s.SetHostFilter(u"smtp.example.org"); }},
        {"user name", [](Set& s) { s.SetUserNameFilter(u"alarm"); }},
        {"sender address", [](Set& s) { s.SetSenderAddressFilter(u"alarm@example.org"); }},
        {"sender name", [](Set& s) { s.SetSenderNameFilter(u"Alarm Desk"); }},
    };
    for (const auto& [name, setFilter] : filters) {
        SCOPED_TRACE(name);
        Set set(&Db());
        setFilter(set);
        EXPECT_EQ(DeviceIDs(set), (std::vector<std::int32_t>{11}));
    }

    // Conditions hold together; a comparison operator other than equality.
    Set both(&Db());
    both.SetDeviceTypeFilter(moxDevicePaging);
    both.SetWorkstationNameFilter(u"WS-TWO");
    EXPECT_TRUE(DeviceIDs(both).empty());
    Set greater(&Db());
    greater.SetDeviceIDFilter(10, CMultiFilterRecordset::paramGreater);
    EXPECT_EQ(DeviceIDs(greater), (std::vector<std::int32_t>{11}));
    // A null text filter compares with the empty text.
    Set noHost(&Db());
    noHost.SetHostFilter(nullptr);
    EXPECT_EQ(DeviceIDs(noHost), (std::vector<std::int32_t>{10}));
}

MOX_INSTANTIATE_DATA_TEST(DeviceJoinSetTest);

}  // namespace
