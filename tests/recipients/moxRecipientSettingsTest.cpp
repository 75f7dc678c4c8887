/*
 * Tests the recipient settings layer in two parts. Two static validators return codes and need no
 * database. A parameterised fixture runs Add, Load, Modify, Delete, the permission checks and
 * device lookups against each database that MOX_INSTANTIATE_DATA_TEST provides. The tests read
 * back stored rows, audit texts and whole-table snapshots to see exactly what each call wrote.
 * Stored identifiers come from the database, so expected audit and SQL strings are built from the
 * returned ids with Id rather than written as literals. Failures are provoked through injected
 * failing conditions and exhausted identifier ranges, and those cases compare snapshots taken
 * before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "devices/moxPagingDeviceSettings.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientSettings.h"
#include "support/SettingsTest.h"

namespace {

using Result = CmoxRecipientSettings::Result;
using korva::base::ToUtf8;

// Builds a not-yet-stored address with zero for the first two constructor arguments and the last
// one, so only text, type, device and description vary between tests. A deviceId of 0 is how these
// tests ask for the default device.
CmoxRecipientAddress Address(std::u16string text, moxAddressType type, int deviceId, std::u16string description) {
    return CmoxRecipientAddress(0, 0, std::move(text), type, deviceId, std::move(description), 0);
}

// Formats an identifier as plain decimal digits, the way the audit texts and the SQL strings below
// contain it.
std::string Id(std::int32_t id) { return std::to_string(id); }

}  // namespace

// ValidateNames returns an optional code. It holds 27347 only when all three names are empty or
// whitespace-only, and tabs count as blank. A single non-blank character is enough for no value,
// whether it is in the third name or the first.
TEST(RecipientValidationTest, NamesNeedOneNonBlankCharacter) {
    EXPECT_EQ(CmoxRecipientSettings::ValidateNames(u"", u"", u""), 27347u);
    EXPECT_EQ(CmoxRecipientSettings::ValidateNames(u"  ", u"\t", u" "), 27347u) << "blanks only";
    EXPECT_FALSE(CmoxRecipientSettings::ValidateNames(u"", u"", u"M").has_value());
    EXPECT_FALSE(CmoxRecipientSettings::ValidateNames(u"Lee", u"", u"").has_value());
}

// ValidateAddress returns a list of codes, empty when the fields pass. The fields are type,
// device, description and address, in that order; the valid rows pair type 3 with an e-mail
// address and type 2 with a pager number.
TEST(RecipientValidationTest, AddressReportsEveryFailingCheckInOrder) {
    struct Row {
        const char* name;
        CmoxRecipientAddressFields fields;
        std::vector<std::uint32_t> expected;
    };
    // The order of codes depends on the case, not only on the field. With nothing chosen, 27349
    // comes first. With the unknown type 1 and an empty address, 27355 comes before 27349. A blank
    // description passes but an empty one gives 27353, and device 0 counts as chosen while nullopt
    // gives 27351.
    const Row rows[] = {
        {"valid e-mail", {3, 5, u"Office", u"ann@example.com"}, {}},
        {"valid pager through the default device", {2, 0, u"Pager", u"5551234"}, {}},
        {"blank description passes", {3, 5, u" ", u"a@b.c"}, {}},
        {"nothing chosen or typed", {std::nullopt, std::nullopt, u"", u""}, {27349, 27351, 27353, 27355}},
        {"blank address", {3, 5, u"Office", u"   "}, {27355}},
        {"empty description", {3, 5, u"", u"a@b.c"}, {27353}},
        {"no device", {2, std::nullopt, u"Pager", u"5551234"}, {27351}},
        {"unknown type, empty address", {1, 5, u"Printer", u""}, {27355, 27349}},
    };
    // All rows share one EXPECT, so the streamed row name shows which row failed.
    for (const auto& row : rows) EXPECT_EQ(CmoxRecipientSettings::ValidateAddress(row.fields), row.expected) << row.name;
}

// Fixture for the database tests. It reaches the database, the user, audit texts, snapshots and
// SQL through SettingsTest, and its two helpers create data through the settings classes
// themselves.
class RecipientSettingsTest : public korva::test::SettingsTest {
protected:
    // A paging device of this installation, for addresses that name one.
    std::int32_t PagingDevice(const std::u16string& name) {
        CmoxPagingDeviceSettings devices(&Db(), &User());
        CmoxPagingDeviceRow row;
        // If Add does not report Done, this expectation fails but the test goes on, and row.id is
        // whatever the unfilled row holds.
        EXPECT_EQ(devices.Add({name, u"ALARMSRV", u"/spool"}, &row), CmoxPagingDeviceSettings::Result::Done);
        return row.id;
    }
    // Stores one recipient with two new addresses: an e-mail through device 0 and a pager through
    // deviceId. It returns the identifier that Add reports. AddNonDBAddress hands out temporary
    // keys -1 and then -2 in the order the addresses are added.
    std::int32_t AddAnnLee(CmoxRecipientSettings& settings, std::int32_t deviceId) {
        CmoxRecipient ann(u"Lee", u"Ann", u"M");
        EXPECT_EQ(ann.AddNonDBAddress(Address(u"ann@example.com", moxAddressEmail, 0, u"Office")), -1);
        EXPECT_EQ(ann.AddNonDBAddress(Address(u"5551234", moxAddressPaging, deviceId, u"Pager")), -2);
        std::int32_t id = 0;
        EXPECT_EQ(settings.Add(ann, &id), Result::Done);
        return id;
    }
};

TEST_P(RecipientSettingsTest, AddStoresTheAddressesUnderFreshIdentifiers) {
    const std::int32_t pager = PagingDevice(u"North");
    CmoxRecipientSettings settings(&Db(), &User());
    // Counted after PagingDevice, so the three entries AddAnnLee causes can be indexed from here,
    // whatever the device setup logged.
    const std::size_t auditBefore = AuditTexts().size();
    const std::int32_t id = AddAnnLee(settings, pager);
    ASSERT_GT(id, 0);

    CmoxRecipient loaded;
    ASSERT_TRUE(settings.Load(id, loaded));
    EXPECT_EQ(loaded.GetLastName(), u"Lee");
    // After Load, both addresses are stored ones, and none is left under a temporary key.
    ASSERT_EQ(loaded.GetDBAddressCount(), 2);
    EXPECT_EQ(loaded.GetNonDBAddressCount(), 0);

    // -1 was added first and gets the lower identifier; device 0 is stored as NULL.
    CmoxRecipientAddressRecordSet rows(&Db());
    // The test reads the e-mail row first and then requires the pager row's identifier to be the
    // higher one.
    rows.SetRecipientIDFilter(id);
    rows.Open();
    ASSERT_FALSE(rows.IsEOF());
    const std::int32_t email = rows.m_MOX_RECIPIENTADDRESSID;
    EXPECT_EQ(rows.m_ADDRESS, u"ann@example.com");
    EXPECT_TRUE(rows.IsFieldNull(&rows.m_MOX_DEVICEID));
    rows.MoveNext();
    ASSERT_FALSE(rows.IsEOF());
    const std::int32_t page = rows.m_MOX_RECIPIENTADDRESSID;
    EXPECT_GT(page, email);
    EXPECT_EQ(rows.m_MOX_DEVICEID, pager);
    rows.Close();

    const auto audit = AuditTexts();
    // One audit entry for the recipient and then one per address, in the order the addresses were
    // added. An address entry holds its id, then 0, the recipient id, the address, type, device,
    // description and a final 0.
    ASSERT_EQ(audit.size(), auditBefore + 3);
    EXPECT_EQ(ToUtf8(audit[auditBefore]), "Lee,Ann M)");
    EXPECT_EQ(ToUtf8(audit[auditBefore + 1]), Id(email) + ": 0, " + Id(id) + ", ann@example.com, 3, 0, Office, 0");
    EXPECT_EQ(ToUtf8(audit[auditBefore + 2]),
              Id(page) + ": 0, " + Id(id) + ", 5551234, 2, " + Id(pager) + ", Pager, 0");

    // An id of 0 gives a fixed label and a known id gives the device's name. An unknown id, such
    // as 4711, gives an empty string rather than an error.
    EXPECT_EQ(settings.GetDeviceName(0), u"(Default)");
    EXPECT_EQ(settings.GetDeviceName(pager), u"North");
    EXPECT_EQ(settings.GetDeviceName(4711), u"");
}

TEST_P(RecipientSettingsTest, ModifyRemovesAddsAndUpdatesOnlyWhatChanged) {
    const std::int32_t pager = PagingDevice(u"North");
    CmoxRecipientSettings settings(&Db(), &User());
    const std::int32_t id = AddAnnLee(settings, pager);
    CmoxRecipient ann;
    ASSERT_TRUE(settings.Load(id, ann));
    std::vector<std::int32_t> keys;
    // Walks the position-based iteration until the position comes back null, collecting each
    // stored key. Sorting puts the e-mail key first because it was stored first.
    for (POSITION p = ann.GetStartAddressPosition(); p != nullptr;) {
        int key = 0;
        CmoxRecipientAddress address;
        ann.GetNextAddressAssoc(p, key, address);
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    const std::int32_t email = keys[0], page = keys[1];
    // Two stored messages name the e-mail address, one the pager address.
    Execute("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) VALUES (1, " + Id(email) + ")");
    Execute("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) VALUES (2, " + Id(email) + ")");
    Execute("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) VALUES (2, " + Id(page) + ")");
    // One message row pointing at an address is enough to put it in use. The temporary-style key
    // -1 gives false.
    EXPECT_TRUE(settings.IsAddressInUse(email));
    EXPECT_FALSE(settings.IsAddressInUse(-1));

    const std::size_t auditBefore = AuditTexts().size();
    ann.SetFirstName(u"Anna");
    // Removing one stored address and adding a new one makes Modify delete one row and insert one.
    // The pager address is left untouched.
    ASSERT_TRUE(ann.RemoveAddress(email));
    ann.AddNonDBAddress(Address(u"anna@example.com", moxAddressEmail, 0, u"Home"));
    ASSERT_EQ(settings.Modify(id, ann), Result::Done);

    CmoxRecipient after;
    ASSERT_TRUE(settings.Load(id, after));
    EXPECT_EQ(after.GetFirstName(), u"Anna");
    EXPECT_EQ(after.GetTotalAddressCount(), 2);
    CmoxRecipientAddress kept;
    EXPECT_TRUE(after.LookupAddress(page, kept));
    EXPECT_FALSE(after.LookupAddress(email, kept));

    const auto audit = AuditTexts();
    ASSERT_EQ(audit.size(), auditBefore + 3) << "no entry for the unchanged pager address";
    // A name change is audited as the old text, " to ", then the new text. The removed address's
    // entry repeats its old values. The new address is matched by substring because its identifier
    // is not known here.
    EXPECT_EQ(ToUtf8(audit[auditBefore]), "Lee,Ann M to Lee,Anna M");
    EXPECT_EQ(ToUtf8(audit[auditBefore + 1]), Id(email) + ": 0, " + Id(id) + ", ann@example.com, 3, 0, Office, 0");
    EXPECT_NE(ToUtf8(audit[auditBefore + 2]).find(": 0, " + Id(id) + ", anna@example.com, 3, 0, Home, 0"),
              std::string::npos);

    // The removed address's message rows went with it; the pager's stayed.
    std::vector<std::string> messageRows;
    // Snapshot rows are table-prefixed strings with "|" between the values, and rfind at position
    // 0 acts as a starts-with test.
    for (const auto& row : Snapshot())
        if (row.rfind("MOX_MESSAGERECIPIENT|", 0) == 0) messageRows.push_back(row);
    EXPECT_EQ(messageRows, std::vector<std::string>{"MOX_MESSAGERECIPIENT|2|" + Id(page)});

    // A changed address writes the old and new values.
    CmoxRecipientAddress pagerAddress;
    ASSERT_TRUE(after.LookupAddress(page, pagerAddress));
    pagerAddress.SetAddress(u"5559999");
    pagerAddress.SetDeviceID(0);
    // ModifyDBAddress takes an unsigned key, hence the cast. A changed address is audited as
    // old/new pairs for address, device and description, and device 0 is stored as NULL again.
    after.ModifyDBAddress(static_cast<unsigned>(page), pagerAddress);
    ASSERT_EQ(settings.Modify(id, after), Result::Done);
    EXPECT_EQ(ToUtf8(AuditTexts().back()),
              Id(page) + ": (5551234, 5559999), (" + Id(pager) + ", 0), (Pager, Pager)");
    CmoxRecipientAddressRecordSet rows(&Db());
    rows.SetIDFilter(page);
    rows.Open();
    EXPECT_TRUE(rows.IsFieldNull(&rows.m_MOX_DEVICEID));
}

TEST_P(RecipientSettingsTest, DeleteTakesTheAddressesAndTheirMessageRows) {
    CmoxRecipientSettings settings(&Db(), &User());
    // Device 0 is used here, so no paging device has to exist.
    const std::int32_t id = AddAnnLee(settings, 0);
    CmoxRecipient other(u"Kim");
    other.AddNonDBAddress(Address(u"kim@example.com", moxAddressEmail, 0, u"Office"));
    std::int32_t otherId = 0;
    ASSERT_EQ(settings.Add(other, &otherId), Result::Done);
    // Inserts one message row per stored address of both recipients, three in all. The counts
    // after the delete can then show that only the deleted recipient's rows went.
    Execute("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) "
            "SELECT 1, MOX_RECIPIENTADDRESSID FROM MOX_RECIPIENTADDRESS");
    const std::size_t auditBefore = AuditTexts().size();

    ASSERT_EQ(settings.Delete(id), Result::Done);
    // Deleting an id that is already gone reports NotFound rather than Done or an exception.
    EXPECT_EQ(settings.Delete(id), Result::NotFound);
    CmoxRecipient gone;
    EXPECT_FALSE(settings.Load(id, gone));
    const auto audit = AuditTexts();
    // Three entries are expected, the recipient and then its two addresses; only the e-mail entry
    // is checked, by substring.
    ASSERT_EQ(audit.size(), auditBefore + 3);
    EXPECT_EQ(ToUtf8(audit[auditBefore]), "Lee, Ann M (" + Id(id) + ")") << "the recipient first";
    EXPECT_NE(ToUtf8(audit[auditBefore + 1]).find(", ann@example.com, 3, 0, Office, 0"), std::string::npos);

    // Only Kim's rows are left.
    std::size_t addresses = 0, messages = 0;
    for (const auto& row : Snapshot()) {
        addresses += row.rfind("MOX_RECIPIENTADDRESS|", 0) == 0;
        messages += row.rfind("MOX_MESSAGERECIPIENT|", 0) == 0;
    }
    EXPECT_EQ(addresses, 1u);
    EXPECT_EQ(messages, 1u);
    // List still returns the other recipient.
    EXPECT_EQ(settings.List().size(), 1u);
}

TEST_P(RecipientSettingsTest, AnotherInstallationsRecipientIsListedButNotChanged) {
    CmoxRecipientSettings settings(&Db(), &User());
    const std::int32_t own = AddAnnLee(settings, 0);
    const std::int32_t foreign = AddAnnLee(settings, 0);
    // A QEL_DBID other than kInstallation marks the row as another installation's. List still
    // includes it, while CanModify and CanDelete refuse it.
    Execute("UPDATE MOX_RECIPIENT SET QEL_DBID = 8 WHERE MOX_RECIPIENTID = " + Id(foreign));
    EXPECT_EQ(settings.List().size(), 2u);
    EXPECT_TRUE(settings.CanModify(own));
    EXPECT_FALSE(settings.CanModify(foreign));
    EXPECT_FALSE(settings.CanDelete(foreign));
    EXPECT_TRUE(settings.CanDelete(4711)) << "a recipient gone meanwhile";
    // Moves every row to this installation, so the CanModify check that follows runs against a row
    // that is now this installation's own.
    Execute("UPDATE MOX_RECIPIENT SET QEL_DBID = " + std::to_string(kInstallation));
    EXPECT_FALSE(settings.CanModify(foreign)) << "the answer is kept for the page's life";

    // Marks the row as foreign again before the snapshot, so the refusals below happen while the
    // stored row is also foreign.
    Execute("UPDATE MOX_RECIPIENT SET QEL_DBID = 8 WHERE MOX_RECIPIENTID = " + Id(foreign));
    const auto before = Snapshot();
    CmoxRecipient edited(u"X");
    // A refusal comes back as NotPermitted rather than an exception, and the unchanged snapshot
    // shows that nothing was partly written.
    EXPECT_EQ(settings.Modify(foreign, edited), Result::NotPermitted);
    EXPECT_EQ(settings.Delete(foreign), Result::NotPermitted);
    EXPECT_EQ(Snapshot(), before);

    // UserWith with an empty list gives a user who may not modify even this installation's
    // recipient, and whose Add is refused without writing.
    auto reader = UserWith({});
    CmoxRecipientSettings limited(&Db(), reader.get());
    EXPECT_FALSE(limited.CanModify(own));
    EXPECT_EQ(limited.Add(edited), Result::NotPermitted);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(RecipientSettingsTest, AFailureInsideAnOperationLeavesTheTablesAsTheyWere) {
    CmoxRecipientSettings settings(&Db(), &User());
    const std::int32_t id = AddAnnLee(settings, 0);
    Execute("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) "
            "SELECT 1, MOX_RECIPIENTADDRESSID FROM MOX_RECIPIENTADDRESS");
    // The snapshot includes the message rows, so each failing operation below must restore those
    // as well.
    const auto before = Snapshot();

    // Add: the recipient row and its first address are written before the second address fails.
    InjectFailure("MOX_RECIPIENTADDRESS", "INSERT", "NEW.ADDRESS = 'fail@example.com'");
    CmoxRecipient kim(u"Kim");
    kim.AddNonDBAddress(Address(u"kim@example.com", moxAddressEmail, 0, u"Office"));
    kim.AddNonDBAddress(Address(u"fail@example.com", moxAddressEmail, 0, u"Home"));
    EXPECT_THROW(settings.Add(kim), CDBException);
    EXPECT_EQ(Snapshot(), before);

    // Modify: names, a removed address with its message rows, then the new address fails.
    CmoxRecipient ann;
    ASSERT_TRUE(settings.Load(id, ann));
    ann.SetLastName(u"Li");
    POSITION p = ann.GetStartAddressPosition();
    int key = 0;
    CmoxRecipientAddress first;
    ann.GetNextAddressAssoc(p, key, first);
    ann.RemoveAddress(key);
    // This uses the same address text as in the Add case, so the insert failure injected above,
    // still in force, makes Modify throw after the name change and the removal.
    ann.AddNonDBAddress(Address(u"fail@example.com", moxAddressEmail, 0, u"Home"));
    EXPECT_THROW(settings.Modify(id, ann), CDBException);
    EXPECT_EQ(Snapshot(), before);

    // Delete: the recipient row and the first message rows go before an address refuses.
    InjectFailure("MOX_RECIPIENTADDRESS", "DELETE", "OLD.ADDRESS = '5551234'");
    EXPECT_THROW(settings.Delete(id), CDBException);
    EXPECT_EQ(Snapshot(), before);
    CmoxRecipient still;
    // Load still finds the recipient after the failed Delete.
    EXPECT_TRUE(settings.Load(id, still));
}

TEST_P(RecipientSettingsTest, NoIdentifierWritesNothing) {
    CmoxRecipientSettings settings(&Db(), &User());
    const std::int32_t id = AddAnnLee(settings, 0);
    const auto before = Snapshot();
    // Once 60 is exhausted, Add with an address and Modify that adds an address both report
    // NoIdentifier. The name change made to the loaded recipient is not written either.
    ExhaustIdentifiers(60);
    CmoxRecipient kim(u"Kim");
    kim.AddNonDBAddress(Address(u"kim@example.com", moxAddressEmail, 0, u"Office"));
    EXPECT_EQ(settings.Add(kim), Result::NoIdentifier);
    CmoxRecipient ann;
    ASSERT_TRUE(settings.Load(id, ann));
    ann.SetLastName(u"Li");
    ann.AddNonDBAddress(Address(u"new@example.com", moxAddressEmail, 0, u"New"));
    EXPECT_EQ(settings.Modify(id, ann), Result::NoIdentifier);
    // Exhausting 59 as well makes even an Add without addresses report NoIdentifier.
    ExhaustIdentifiers(59);
    EXPECT_EQ(settings.Add(CmoxRecipient(u"Kim")), Result::NoIdentifier);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(RecipientSettingsTest, DevicesOfferedForAnAddressAreThisInstallationsOfItsType) {
    const std::int32_t north = PagingDevice(u"North");
    const std::int32_t south = PagingDevice(u"South");
    // Moves South to another installation. ListDevices then offers only North for paging and
    // nothing for e-mail, since no e-mail device exists.
    Execute("UPDATE MOX_DEVICE SET QEL_DBID = 8 WHERE MOX_DEVICEID = " + Id(south));
    CmoxRecipientSettings settings(&Db(), &User());
    const auto pagers = settings.ListDevices(moxAddressPaging);
    ASSERT_EQ(pagers.size(), 1u);
    EXPECT_EQ(pagers[0].id, north);
    EXPECT_TRUE(settings.ListDevices(moxAddressEmail).empty());
}

// Runs every TEST_P above once per database the macro provides.
MOX_INSTANTIATE_DATA_TEST(RecipientSettingsTest);
