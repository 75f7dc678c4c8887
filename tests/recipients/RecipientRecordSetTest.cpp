// The recipient record sets on real SQLite and PostgreSQL databases, and through them the
// record-set base: round trips, NULLs, filters, writes by key, and the failures it reports.

#include <gtest/gtest.h>

#include "base/WideString.h"
#include "host/data/DBException.h"
#include "host/data/moxDeviceRecordSet.h"
#include "recipients/moxRecipientAddressDeviceJoinSet.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientRecordSet.h"
#include "support/TestDatabase.h"

namespace {

using korva::test::DataTest;

// Parameterized fixture instantiated at the end of the file; every record set reaches its database
// through Db(), and the helpers write rows through the record sets themselves.
class RecipientSetTest : public DataTest {
protected:
    // Inserts one recipient with AddNew, field assignments and Update, then closes the set.
    // qelDbId defaults to 1, which the round-trip test checks on read-back.
    void AddRecipient(std::int32_t id, const std::u16string& last, const std::u16string& first = u"",
                      const std::u16string& mid = u"", int qelDbId = 1) {
        CmoxRecipientRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_RECIPIENTID = id;
        set.m_LASTNAME = last;
        set.m_FIRSTNAME = first;
        set.m_MIDNAME = mid;
        set.m_QEL_DBID = qelDbId;
        set.Update();
        set.Close();
    }

    // The address type is always 3, and a device of 0 is written as NULL through SetFieldNull
    // rather than as the number 0, which the NULL tests rely on.
    void AddAddress(std::int32_t id, std::int32_t recipient, const std::u16string& address, std::int32_t device) {
        CmoxRecipientAddressRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_RECIPIENTADDRESSID = id;
        set.m_MOX_RECIPIENTID = recipient;
        set.m_ADDRESS = address;
        set.m_ADDRESSTYPE = 3;
        set.m_MOX_DEVICEID = device;
        if (device == 0) set.SetFieldNull(&set.m_MOX_DEVICEID);
        set.Update();
    }

    // Opens the set, collects every recipient ID in row order and closes it again, so a caller can
    // change filters and reuse the same set.
    std::vector<std::int32_t> RecipientIDs(CmoxRecipientRecordSet& set) {
        std::vector<std::int32_t> ids;
        set.Open();
        for (; !set.IsEOF(); set.MoveNext()) ids.push_back(set.m_MOX_RECIPIENTID);
        set.Close();
        return ids;
    }
};

TEST_P(RecipientSetTest, NewSetsHaveTheirDefaultsAndBindTheirColumns) {
    CmoxRecipientRecordSet recipients(&Db());
    // m_nFields is the count of bound columns, 5 here and 8 for addresses; the default SQL is the
    // bare table name.
    EXPECT_EQ(recipients.m_nFields, 5);
    EXPECT_EQ(recipients.m_MOX_RECIPIENTID, 0);
    EXPECT_EQ(recipients.m_QEL_DBID, 0);
    EXPECT_TRUE(recipients.m_LASTNAME.empty() && recipients.m_FIRSTNAME.empty() && recipients.m_MIDNAME.empty());
    EXPECT_EQ(recipients.GetDefaultSQL(), u"MOX_RECIPIENT");
    EXPECT_EQ(recipients.GetDefaultConnect(), u"ODBC;DSN=Korva;");
    EXPECT_EQ(recipients.m_bJoin, 0);

    CmoxRecipientAddressRecordSet addresses(&Db());
    EXPECT_EQ(addresses.m_nFields, 8);
    EXPECT_EQ(addresses.GetDefaultSQL(), u"MOX_RECIPIENTADDRESS");
    EXPECT_EQ(addresses.m_MOX_DEVICEID, 0);
    EXPECT_TRUE(addresses.m_ADDRESS.empty() && addresses.m_DESCRIPTION.empty());

    // An empty table is at its end at once.
    recipients.Open();
    // On an empty result both EOF and BOF hold, and moving past the end throws instead of staying
    // put.
    EXPECT_TRUE(recipients.IsEOF());
    EXPECT_TRUE(recipients.IsBOF());
    EXPECT_THROW(recipients.MoveNext(), CDBException);
}

// Each name goes into all three text columns, and the read-back loop relies on rows returning in
// insertion order, IDs 1 to 6. The 255-unit string is the longest that fits.
TEST_P(RecipientSetTest, TextRoundTripsExactly) {
    const std::u16string names[] = {
        u"",
        u"O'Brien \"quoted\"; DROP TABLE MOX_RECIPIENT; --",
        u"M\u00fcller-\u00c5ngstr\u00f6m \u00df \u20ac",
        u"\U0001F6A8 alarm \U0001D11E",  // astral characters (surrogate pairs)
        std::u16string(255, u'x'),
        u"trailing blanks   ",
    };
    std::int32_t id = 1;
    for (const auto& name : names) AddRecipient(id++, name, name, name);

    CmoxRecipientRecordSet set(&Db());
    set.Open();
    for (const auto& name : names) {
        ASSERT_FALSE(set.IsEOF());
        EXPECT_EQ(set.m_LASTNAME, name);
        EXPECT_EQ(set.m_FIRSTNAME, name);
        EXPECT_EQ(set.m_MIDNAME, name);
        EXPECT_EQ(set.m_QEL_DBID, 1);
        set.MoveNext();
    }
    EXPECT_TRUE(set.IsEOF());
}

// Filter values are bound as parameters, shown by the "?" text in the next test, so quotes and SQL
// fragments compare as plain text: the SQL-looking string matches only row 2, and "Smith' --"
// matches nothing.
TEST_P(RecipientSetTest, TextFiltersMatchLiterallyNeverAsSql) {
    AddRecipient(1, u"O'Brien");
    AddRecipient(2, u"' OR '1'='1");
    AddRecipient(3, u"Smith");
    AddRecipient(4, u"\U0001F6A8");
    struct Case {
        const char16_t* filter;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {u"O'Brien", {1}},
        {u"' OR '1'='1", {2}},
        {u"Smith' --", {}},
        {u"\U0001F6A8", {4}},
        {u"%", {}},  // equality: a wildcard is only a character
    };
    for (const auto& c : cases) {
        CmoxRecipientRecordSet set(&Db());
        set.SetLastNameFilter(c.filter);
        EXPECT_EQ(RecipientIDs(set), c.expected) << korva::base::ToUtf8(c.filter);
    }
    CmoxRecipientRecordSet like(&Db());
    // paramLike switches the comparison to LIKE, where % is a wildcard, so "O'%" matches only
    // O'Brien.
    like.SetLastNameFilter(u"O'%", CMultiFilterRecordset::paramLike);
    EXPECT_EQ(RecipientIDs(like), std::vector<std::int32_t>{1});
}

TEST_P(RecipientSetTest, FiltersCombineAndChangeBeforeRequery) {
    for (std::int32_t id = 1; id <= 6; ++id) AddRecipient(id, id % 2 ? u"Odd" : u"Even");
    CmoxRecipientRecordSet set(&Db());
    // Filters are joined with AND in the order they are set, each adding one parameter. With IDs 1
    // to 6 and the odd IDs named Odd, ID > 2 AND Odd leaves 3 and 5.
    set.SetIDFilter(2, CMultiFilterRecordset::paramGreater);
    set.SetLastNameFilter(u"Odd");
    EXPECT_EQ(set.m_strFilter, u"MOX_RECIPIENTID > ? AND LASTNAME = ?");
    EXPECT_EQ(set.m_nParams, 2);
    EXPECT_EQ(RecipientIDs(set), (std::vector<std::int32_t>{3, 5}));

    // ChangeFilterInt replaces the value of an existing filter on that column and returns false
    // when the column has none. The new bound, ID > 4, applies at the next Open and leaves only 5.
    EXPECT_TRUE(set.ChangeFilterInt(u"MOX_RECIPIENTID", 4));
    EXPECT_FALSE(set.ChangeFilterInt(u"QEL_DBID", 4));
    EXPECT_EQ(RecipientIDs(set), std::vector<std::int32_t>{5});
}

TEST_P(RecipientSetTest, EditUpdateAndDeleteAddressTheRowByItsKey) {
    AddRecipient(10, u"First");
    AddRecipient(20, u"Second");
    AddRecipient(30, u"Third");
    {
        CmoxRecipientRecordSet set(&Db());
        set.SetIDFilter(20);
        set.Open();
        ASSERT_FALSE(set.IsEOF());
        // Edit then Update writes the current row by its key, and Update returns 1 here. A second
        // Edit on the same row must still work after the first Update.
        set.Edit();
        set.m_LASTNAME = u"Zweite";
        set.m_QEL_DBID = 7;
        EXPECT_EQ(set.Update(), 1);
        // A second change of the same row after the first.
        set.Edit();
        set.m_FIRSTNAME = u"Anna";
        set.Update();
    }
    {
        CmoxRecipientRecordSet set(&Db());
        set.Open();
        ASSERT_EQ(set.m_MOX_RECIPIENTID, 10);
        // Delete marks the current row deleted, and the set stays on it until MoveNext; the next
        // row shows both edits to row 20.
        set.Delete();
        EXPECT_TRUE(set.IsDeleted());
        set.MoveNext();
        EXPECT_EQ(set.m_MOX_RECIPIENTID, 20);
        EXPECT_EQ(set.m_LASTNAME, u"Zweite");
        EXPECT_EQ(set.m_FIRSTNAME, u"Anna");
        EXPECT_EQ(set.m_QEL_DBID, 7);
        set.MoveNext();
        EXPECT_EQ(set.m_LASTNAME, u"Third");
    }
    CmoxRecipientRecordSet all(&Db());
    EXPECT_EQ(RecipientIDs(all), (std::vector<std::int32_t>{20, 30}));
}

// Update after AddNew leaves the set on its previous row with that row's values. The new row joins
// the result only after Requery, which starts again at the first row.
TEST_P(RecipientSetTest, NewRowsAppearAfterRequeryAndTheCurrentRowIsKept) {
    AddRecipient(1, u"One");
    CmoxRecipientRecordSet set(&Db());
    set.Open();
    set.AddNew();
    set.m_MOX_RECIPIENTID = 2;
    set.m_LASTNAME = u"Two";
    set.Update();
    // The set still stands on the row it stood on, with that row's values.
    EXPECT_EQ(set.m_MOX_RECIPIENTID, 1);
    EXPECT_EQ(set.m_LASTNAME, u"One");
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
    set.Requery();
    set.MoveNext();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_LASTNAME, u"Two");
}

// A second connection deletes the row under the open set. Edit is still accepted, but Update fails
// with the SQLSTATE checked below, and a later Delete fails too.
TEST_P(RecipientSetTest, ChangesToARowDeletedMeanwhileAreReported) {
    AddRecipient(1, u"Gone");
    CmoxRecipientRecordSet set(&Db());
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    {
        auto other = Database().Connect();
        CmoxRecipientRecordSet deleter(other.get());
        deleter.Open();
        deleter.Delete();
    }
    set.Edit();
    set.m_LASTNAME = u"Changed";
    try {
        set.Update();
        FAIL() << "Update of a deleted row succeeded";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetSqlState(), u"01001");
    }
    EXPECT_THROW(set.Delete(), CDBException);
}

// On read, the member holds 0 for both NULL and a real 0, so only IsFieldNull tells them apart.
TEST_P(RecipientSetTest, ADeviceOfZeroIsStoredAsNullAndReadBackAsZero) {
    AddRecipient(1, u"R");
    AddAddress(100, 1, u"a@example.com", 0);
    AddAddress(101, 1, u"b@example.com", 42);
    {
        // After AddNew a member left at 0 goes to the column's default, which is NULL here.
        CmoxRecipientAddressRecordSet set(&Db());
        set.Open();
        set.AddNew();
        set.m_MOX_RECIPIENTADDRESSID = 102;
        set.m_MOX_RECIPIENTID = 1;
        set.Update();
    }
    CmoxRecipientAddressRecordSet set(&Db());
    set.SetRecipientIDFilter(1);
    set.Open();
    ASSERT_EQ(set.m_MOX_RECIPIENTADDRESSID, 100);
    EXPECT_EQ(set.m_MOX_DEVICEID, 0);
    EXPECT_TRUE(set.IsFieldNull(&set.m_MOX_DEVICEID));
    EXPECT_FALSE(set.IsFieldNull(&set.m_ADDRESSTYPE));
    set.MoveNext();
    EXPECT_EQ(set.m_MOX_DEVICEID, 42);
    EXPECT_FALSE(set.IsFieldNull(&set.m_MOX_DEVICEID));
    set.MoveNext();
    EXPECT_TRUE(set.IsFieldNull(&set.m_MOX_DEVICEID));
    EXPECT_FALSE(set.IsFieldNull(&set.m_ISDEFAULT));  // numeric columns default to 0, not NULL
    EXPECT_EQ(set.m_ISDEFAULT, 0);

    // Rows with a NULL device do not match a device filter of 0.
    CmoxRecipientAddressRecordSet byDevice(&Db());
    byDevice.SetDeviceIDFilter(0);
    byDevice.Open();
    EXPECT_TRUE(byDevice.IsEOF());
    // The ISDEFAULT filter of 0 does match, because that column holds a real 0.
    CmoxRecipientAddressRecordSet notDefault(&Db());
    notDefault.SetIsDefaultFilter(0);
    notDefault.Open();
    EXPECT_FALSE(notDefault.IsEOF());
}

// Edit can put a value into a NULL column, and SetFieldNull after Edit writes NULL back. Each step
// opens a new set filtered on ID 100 to read what was stored.
TEST_P(RecipientSetTest, EditCanClearAndSetTheDevice) {
    AddAddress(100, 1, u"a@example.com", 0);
    {
        CmoxRecipientAddressRecordSet set(&Db());
        set.SetIDFilter(100);
        set.Open();
        set.Edit();
        set.m_MOX_DEVICEID = 9;
        set.Update();
    }
    {
        CmoxRecipientAddressRecordSet set(&Db());
        set.SetIDFilter(100);
        set.Open();
        EXPECT_EQ(set.m_MOX_DEVICEID, 9);
        set.Edit();
        set.SetFieldNull(&set.m_MOX_DEVICEID);
        set.Update();
    }
    CmoxRecipientAddressRecordSet set(&Db());
    set.SetIDFilter(100);
    set.Open();
    EXPECT_TRUE(set.IsFieldNull(&set.m_MOX_DEVICEID));
}

TEST_P(RecipientSetTest, ValuesBeyondTheBindingAreRefusedNotCut) {
    CmoxRecipientRecordSet set(&Db());
    set.Open();
    set.AddNew();
    set.m_MOX_RECIPIENTID = 1;
    // 256 units is one more than the binding holds, so Update must throw rather than truncate the
    // value.
    set.m_LASTNAME = std::u16string(256, u'x');
    try {
        set.Update();
        FAIL() << "a 256-character name was stored";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetSqlState(), u"22001");
    }
    // 255 astral characters are 510 UTF-16 units and still fit.
    std::u16string astral;
    for (int i = 0; i < 255; ++i) astral += u"\U0001F600";
    set.m_LASTNAME = astral;
    // The failed Update leaves the pending AddNew in place, so this Update inserts the row without
    // a second AddNew; Requery then shows it as the first row.
    set.Update();
    set.Requery();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_LASTNAME, astral);
}

TEST_P(RecipientSetTest, SequenceErrorsAreReported) {
    CmoxRecipientRecordSet set(&Db());
    EXPECT_THROW(set.AddNew(), CDBException);  // not open
    set.Open();
    EXPECT_THROW(set.Update(), CDBException);  // no AddNew or Edit
    EXPECT_THROW(set.Edit(), CDBException);    // no current row
    EXPECT_THROW(set.Delete(), CDBException);

    // Opening with the readOnly option makes CanUpdate false and AddNew throw; a forward-only open
    // refuses AddNew as well.
    CmoxRecipientRecordSet readOnly(&Db());
    readOnly.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
    EXPECT_FALSE(readOnly.CanUpdate());
    EXPECT_THROW(readOnly.AddNew(), CDBException);
    CmoxRecipientRecordSet forward(&Db());
    forward.OpenForwardOnly();
    EXPECT_THROW(forward.AddNew(), CDBException);
}

// AddFilterInt rejects a column that is not a plain identifier, a comparison code it does not know
// and a bad fourth argument, and each rejected call leaves m_strFilter empty.
TEST_P(RecipientSetTest, FilterColumnsMustBeIdentifiers) {
    CmoxRecipientRecordSet set(&Db());
    EXPECT_THROW(set.AddFilterInt(u"QEL_DBID = 1 OR 1", 1), CInvalidArgException);
    EXPECT_THROW(set.AddFilterInt(u"QEL_DBID", 1, 99), CInvalidArgException);
    EXPECT_THROW(set.AddFilterInt(u"QEL_DBID", 1, CMultiFilterRecordset::paramEqual, 1), CInvalidArgException);
    EXPECT_TRUE(set.m_strFilter.empty());
}

// No database is needed, because AppendJoinFilter only edits the filter text. It appends the join
// condition alone, or after " AND " when filters are already set, so the test calls it after the
// other filters.
TEST(RecipientJoinSetTest, AppendJoinFilterExtendsTheFilterText) {
    CmoxRecipientAddressDeviceJoinSet bare;
    bare.AppendJoinFilter();
    EXPECT_EQ(bare.m_strFilter, u"(MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID)");
    CmoxRecipientAddressDeviceJoinSet filtered;
    filtered.SetDeviceTypeFilter(3);
    filtered.AppendJoinFilter();
    EXPECT_EQ(filtered.m_strFilter,
              u"MOX_DEVICE.MOX_DEVICETYPE = ? AND (MOX_RECIPIENTADDRESS.MOX_DEVICEID=MOX_DEVICE.MOX_DEVICEID)");
    EXPECT_EQ(filtered.GetDefaultSQL(), u"MOX_RECIPIENTADDRESS, MOX_DEVICE");
    // The join set binds 10 columns across the two tables, and m_bJoin marks it as a join.
    EXPECT_EQ(filtered.m_nFields, 10);
    EXPECT_EQ(filtered.m_bJoin, 1);
    EXPECT_EQ(filtered.m_MOX_DEVICETYPE, 0);
    EXPECT_TRUE(filtered.m_DEVICE_NAME.empty());
}

// The join is an equality on device ID, so address 100 with its NULL device drops out, and the
// recipient filter removes 102, leaving only 101. AddNew on the join set throws.
TEST_P(RecipientSetTest, TheDeviceJoinDropsAddressesWithoutDevice) {
    {
        CmoxDeviceRecordSet devices(&Db());
        devices.Open();
        devices.AddNew();
        devices.m_MOX_DEVICEID = 42;
        devices.m_NAME = u"Mail \u00e9";
        devices.m_MOX_DEVICETYPE = 3;
        devices.Update();
    }
    AddAddress(100, 1, u"no-device@example.com", 0);
    AddAddress(101, 1, u"o'neil@example.com", 42);
    AddAddress(102, 2, u"other@example.com", 42);
    CmoxRecipientAddressDeviceJoinSet set(&Db());
    set.SetRecipientIDFilter(1);
    set.SetDeviceNameFilter(u"Mail \u00e9");
    set.AppendJoinFilter();
    set.Open();
    ASSERT_FALSE(set.IsEOF());
    EXPECT_EQ(set.m_MOX_RECIPIENTADDRESSID, 101);
    EXPECT_EQ(set.m_ADDRESS, u"o'neil@example.com");
    EXPECT_EQ(set.m_MOX_DEVICEID, 42);
    EXPECT_EQ(set.m_DEVICE_NAME, u"Mail \u00e9");
    EXPECT_EQ(set.m_MOX_DEVICETYPE, 3);
    EXPECT_EQ(set.m_ADDRESSTYPE, 3);
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
    EXPECT_THROW(set.AddNew(), CDBException);
}

// Registers every TEST_P case of the fixture with the parameters this macro supplies.
MOX_INSTANTIATE_DATA_TEST(RecipientSetTest);

}  // namespace
