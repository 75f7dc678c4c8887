// The device-workstation join on real SQLite and PostgreSQL databases.

#include "devices/moxDeviceWorkstationJoinSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "devices/moxDevice.h"
#include "host/data/DBException.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "platform/Crypto.h"
#include "platform/InstallationKeys.h"
#include "support/TestDatabase.h"

namespace {

using korva::crypto::InstallationKeys;
using korva::test::DataTest;

// Password encryption keys for the test process's installation, made once.
void EnsureInstallationKeys() {
    korva::test::TestHome();
    // The function-local static runs the lambda only on the first call in the process, so the keys
    // are created once. TestHome is still called on every call.
    static const bool made = [] {
        korva::crypto::CreateInstallationKeys(InstallationKeys::DefaultFile(), true);
        return true;
    }();
    (void)made;
}

// Builds a password of the given length by cycling through 'a' to 'z'. For example, length 28
// gives the alphabet followed by "ab".
std::u16string Password(std::size_t length) {
    std::u16string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

// What an older installation stored: the layout without its two header bytes. Now and then
// such a value also decrypts under the other key length and is ambiguous (it reads as empty);
// the fixture takes one that is not.
CByteArray Headerless(const std::u16string& password, std::uint32_t bits) {
    // Each attempt encrypts again and gets a different ciphertext. Retrying up to 50 times gives a
    // value that decrypts without its header a fair chance to turn up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        korva::crypto::Crypto writer;
        EXPECT_TRUE(writer.SetSessionKey(InstallationKeys::Load(InstallationKeys::ConfiguredFile()).SimpleBlob(), bits));
        korva::crypto::ByteArray data;
        EXPECT_TRUE(writer.EncryptString(password, data, 50));
        // Dropping the first two bytes leaves the layout without its header.
        data.erase(data.begin(), data.begin() + 2);
        std::u16string clear;
        // A default-constructed Crypto does the check decryption, so the value must decrypt
        // without the session key set above.
        if (!korva::crypto::Crypto().DecryptToString(data, clear)) continue;
        CByteArray stored;
        stored.SetSize(static_cast<std::ptrdiff_t>(data.size()));
        std::copy(data.begin(), data.end(), stored.GetData());
        return stored;
    }
    ADD_FAILURE() << "no headerless value under " << bits << " bits decrypts";
    return {};
}

// One MOX_DEVICE row as the fixture writes it. Every column has its own field so that a test can
// vary each one.
struct DeviceRow {
    std::int32_t id = 0;
    std::u16string name;
    std::int32_t workstation = 0;
    std::int32_t type = 0;
    int portType = 0, portNum = 0;
    std::int32_t baudRate = 0;
    int byteSize = 0, parity = 0, stopBits = 0;
    std::u16string spoolerDir, host, userName;
    CByteArray password;  // empty: NULL
    std::u16string senderAddress, senderName, profileName;
};

CByteArray Bytes(std::initializer_list<BYTE> bytes) {
    CByteArray array;
    array.SetSize(static_cast<std::ptrdiff_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), array.GetData());
    return array;
}

// A parameterized data test. Each TEST_P runs against every database given by
// MOX_INSTANTIATE_DATA_TEST at the end of the file.
class DeviceJoinSetTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        // The keys are only made for instantiations that are not skipped.
        if (!IsSkipped()) EnsureInstallationKeys();
    }

    void AddWorkstation(std::int32_t id, const std::u16string& name) {
        CWorkstationSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_ID = id;
        set.m_NAME = name;
        set.Update();
    }

    void AddDevice(const DeviceRow& row) {
        CmoxDeviceRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_DEVICEID = row.id;
        set.m_NAME = row.name;
        set.m_DEVICEID_WORKSTATION = row.workstation;
        set.m_MOX_DEVICETYPE = row.type;
        set.m_PORTTYPE = row.portType;
        set.m_PORTNUM = row.portNum;
        set.m_BAUDRATE = row.baudRate;
        set.m_BYTESIZE = row.byteSize;
        set.m_PARITY = row.parity;
        set.m_STOPBITS = row.stopBits;
        set.m_SPOOLERDIR = row.spoolerDir;
        set.m_HOST = row.host;
        set.m_USERNAME = row.userName;
        set.m_PASSWORD = row.password;
        // An empty byte array is written as SQL NULL, not as a zero-length value. The password
        // test later checks IsFieldNull against IsEmpty.
        if (row.password.IsEmpty()) set.SetFieldNull(&set.m_PASSWORD);
        set.m_SENDERADDRESS = row.senderAddress;
        set.m_SENDERNAME = row.senderName;
        set.m_PROFILENAME = row.profileName;
        set.Update();
    }

    // Any filters must be set before this call: AppendJoinFilter adds the join condition after
    // them, and Open reads the combined filter. Returns the device IDs in the order the set yields
    // them, then closes the set.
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
        // The orphan copies the paging row but points at workstation 99. No such row exists, so
        // the join drops it.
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
        mail.password = Bytes({0xAA, 0xBB});
        mail.senderAddress = u"alarm@example.org";
        mail.senderName = u"Alarm Desk";
        mail.profileName = u"night";
        return mail;
    }
};

TEST_P(DeviceJoinSetTest, NewSetIsAnEmptyJoinOfSeventeenColumns) {
    CmoxDeviceWorkstationJoinSet set(&Db());
    // Seventeen bound columns: the device columns plus the workstation name taken from WRKSTATION.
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
    // With no other filter, the join condition alone becomes the filter, in parentheses.
    EXPECT_EQ(plain.m_strFilter, u"(MOX_DEVICE.DEVICEID_WORKSTATION=WRKSTATION.ID)");

    CmoxDeviceWorkstationJoinSet filtered(&Db());
    filtered.SetDeviceTypeFilter(moxDevicePaging);
    const std::u16string filter = filtered.m_strFilter;
    ASSERT_FALSE(filter.empty());
    filtered.AppendJoinFilter();
    // An existing filter is kept, and the join condition is joined to it with AND.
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
    // A snapshot opened read-only reads the mail row, ID 11, because of the ID filter set before
    // AppendJoinFilter.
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
    // The ID filter matches exactly one row, so the set ends after it.
    EXPECT_TRUE(set.IsEOF());
    set.Close();

    // A join is read, never written.
    CmoxDeviceWorkstationJoinSet writer(&Db());
    writer.AppendJoinFilter();
    writer.Open();
    // Edit throws CDBException on a set opened over the join.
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
    // Each filter runs on a fresh set. Reusing one set would keep the earlier filters in force.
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
    // The paging device is on WS-ONE, so the two conditions, combined with AND, match no row.
    EXPECT_TRUE(DeviceIDs(both).empty());
    Set greater(&Db());
    greater.SetDeviceIDFilter(10, CMultiFilterRecordset::paramGreater);
    // paramGreater turns the condition into ID > 10. Device 12 would also qualify but is dropped
    // by the join, leaving 11.
    EXPECT_EQ(DeviceIDs(greater), (std::vector<std::int32_t>{11}));
    // A null text filter compares with the empty text.
    Set noHost(&Db());
    noHost.SetHostFilter(nullptr);
    // The paging device, 10, has an empty host and so matches. The mail device has a host, and the
    // orphan is outside the join.
    EXPECT_EQ(DeviceIDs(noHost), (std::vector<std::int32_t>{10}));
}

// What is stored for a password, and that it reads back, without a database.
TEST(DeviceJoinSetPassword, EncryptedLayoutHasOneLengthUpTo52Characters) {
    EnsureInstallationKeys();
    // Pairs of password length and stored size. Up to 52 characters the size stays at 130 bytes.
    // Past that it grows in 8-byte steps: 53 gives 138, 60 gives 146, and 112 gives 250.
    const std::pair<std::size_t, std::ptrdiff_t> cases[] = {{1, 130}, {52, 130}, {53, 138}, {60, 146}, {112, 250}};
    for (const auto& [length, bytes] : cases) {
        SCOPED_TRACE(length);
        CmoxDeviceWorkstationJoinSet set;
        set.SetPassword(Password(length));
        ASSERT_EQ(set.m_PASSWORD.GetSize(), bytes);
        // The two header bytes that begin every value SetPassword stores.
        EXPECT_EQ(set.m_PASSWORD[0], 0x24);
        EXPECT_EQ(set.m_PASSWORD[1], 0x7F);
        EXPECT_FALSE(set.IsFieldNull(&set.m_PASSWORD));
        EXPECT_EQ(set.GetPassword(), Password(length));

        const CByteArray first = set.m_PASSWORD;
        set.SetPassword(Password(length));
        // The same clear text encrypts to different bytes on each call, so stored values can only
        // be checked by decrypting them, never by byte comparison.
        EXPECT_FALSE(set.m_PASSWORD == first);  // a fresh confounder each time
    }

    CmoxDeviceWorkstationJoinSet set;
    set.SetPassword(u"päss 😀");
    EXPECT_EQ(set.GetPassword(), u"p\u00E4ss \U0001F600");
    set.SetPassword(u"");
    EXPECT_TRUE(set.m_PASSWORD.IsEmpty());
    // An empty password stores nothing and marks the column NULL, like the NULL rows that
    // AddDevice writes.
    EXPECT_TRUE(set.IsFieldNull(&set.m_PASSWORD));
    EXPECT_EQ(set.GetPassword(), u"");
}

// 113 characters would need 258 bytes: refused, instead of a cut ciphertext that never decrypts.
TEST(DeviceJoinSetPassword, PasswordTooLongForTheColumnIsRefused) {
    EnsureInstallationKeys();
    CmoxDeviceWorkstationJoinSet set;
    set.SetPassword(u"kept");
    const CByteArray before = set.m_PASSWORD;
    try {
        set.SetPassword(Password(113));
        FAIL() << "a 113-character password was accepted";
    } catch (const korva::crypto::CCryptoException& e) {
        EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
    }
    // The refused call leaves the earlier value in place, byte for byte.
    EXPECT_TRUE(set.m_PASSWORD == before);
    EXPECT_EQ(set.GetPassword(), u"kept");
}

TEST(DeviceJoinSetPassword, WithoutTheInstallationKeysNothingIsEncryptedOrRevealed) {
    EnsureInstallationKeys();
    CmoxDeviceWorkstationJoinSet set;
    set.SetPassword(u"secret");
    const CByteArray stored = set.m_PASSWORD;

    const auto keyFile = InstallationKeys::ConfiguredFile();
    const auto aside = keyFile.string() + ".aside";
    // Moves the configured key file aside, so that neither encryption nor decryption can find the
    // keys.
    std::filesystem::rename(keyFile, aside);
    // EXPECT rather than ASSERT keeps the rename back below reachable even when a check fails.
    EXPECT_THROW(set.SetPassword(u"other"), korva::crypto::CCryptoException);
    EXPECT_TRUE(set.m_PASSWORD == stored);
    // Without the keys, GetPassword gives the empty text instead of throwing.
    EXPECT_EQ(set.GetPassword(), u"");
    std::filesystem::rename(aside, keyFile);
    EXPECT_EQ(set.GetPassword(), u"secret");
}

// Passwords as rows hold them: encrypted now, NULL, at the column's limit, written by an older
// installation without the header, or damaged.
TEST_P(DeviceJoinSetTest, StoredPasswordsReadBackInClear) {
    AddWorkstation(1, u"WS-ONE");
    const auto encrypted = [](const std::u16string& password) {
        CmoxDeviceWorkstationJoinSet writer;
        writer.SetPassword(password);
        return writer.m_PASSWORD;
    };
    struct Stored {
        std::int32_t id;
        CByteArray bytes;
        std::u16string expected;
    };
    // Rows 23 and 24 stand for older values encrypted under 40-bit and 128-bit keys. Row 25 holds
    // bytes that were never encrypted and are expected to read back as empty text.
    const Stored rows[] = {
        {20, encrypted(u"S3cret \u00FC"), u"S3cret \u00FC"},
        {21, CByteArray(), u""},
        {22, encrypted(Password(112)), Password(112)},
        {23, Headerless(u"legacy 40", 40), u"legacy 40"},
        {24, Headerless(u"legacy 128", 128), u"legacy 128"},
        {25, Bytes({1, 2, 3, 4, 5, 6, 7, 8}), u""},
    };
    for (const auto& row : rows) {
        DeviceRow device;
        device.id = row.id;
        device.workstation = 1;
        device.type = moxDeviceEmail;
        device.password = row.bytes;
        AddDevice(device);
    }

    CmoxDeviceWorkstationJoinSet set(&Db());
    set.AppendJoinFilter();
    set.Open();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_FALSE(set.IsEOF());
        // The loop expects the rows back in the order they were inserted, 20 to 25. Each
        // comparison stops at the first row out of place.
        ASSERT_EQ(set.m_MOX_DEVICEID, row.id);
        EXPECT_TRUE(set.m_PASSWORD == row.bytes);
        EXPECT_EQ(set.IsFieldNull(&set.m_PASSWORD), row.bytes.IsEmpty());
        EXPECT_EQ(set.GetPassword(), row.expected);
        set.MoveNext();
    }
    EXPECT_TRUE(set.IsEOF());
}

// Generates the DeviceJoinSetTest instances for each database the macro covers.
MOX_INSTANTIATE_DATA_TEST(DeviceJoinSetTest);

}  // namespace
