/*
 * Tests the address map and address list behind CmoxRecipient. The map keeps stored entries under
 * the keys it is given and hands out negative provisional keys for unsaved entries, counting each
 * kind separately. The tests pin down key allocation, replacement, lookup, removal, hash table
 * sizing and iteration through a recipient. The list holds pointers it does not own, except
 * through the Transfer calls, which take the object over.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "base/Exception.h"
#include "recipients/moxRecipient.h"
#include "recipients/moxRecipientAddressList.h"
#include "recipients/moxRecipientAddressMap.h"

namespace {

// Builds an email address in which only the text differs from the defaults, so tests can tell
// entries apart by GetAddress alone.
CmoxRecipientAddress Address(const std::u16string& text) {
    return CmoxRecipientAddress(0, 0, text, moxAddressEmail, 0, u"", 0);
}

// Walks the addresses with the position protocol: GetNextAddressAssoc fills key and value and
// advances pos until it becomes null. The emplace check fails the test if any key comes back
// twice, so the returned map shows that each entry was seen once.
std::map<int, std::u16string> Contents(const CmoxRecipient& recipient) {
    std::map<int, std::u16string> out;
    for (POSITION pos = recipient.GetStartAddressPosition(); pos != nullptr;) {
        int key = 0;
        CmoxRecipientAddress a;
        recipient.GetNextAddressAssoc(pos, key, a);
        EXPECT_TRUE(out.emplace(key, a.GetAddress()).second) << "key visited twice: " << key;
    }
    return out;
}

}  // namespace

// Provisional keys count down from -1, and a removed key is not reused: after -2 is freed, the
// next key is still -3. Only RemoveAll resets the counter, so the next key is -1 again.
TEST(RecipientAddressMapTest, ProvisionalKeysAreHandedOutOnce) {
    CmoxRecipientAddressMap map;
    EXPECT_EQ(map.AddNonDBAddress(Address(u"a")), -1);
    EXPECT_EQ(map.AddNonDBAddress(Address(u"b")), -2);
    EXPECT_TRUE(map.Remove(-2));
    EXPECT_FALSE(map.Remove(-2));
    EXPECT_EQ(map.GetNextNonDBKey(), -3);
    EXPECT_EQ(map.AddNonDBAddress(Address(u"c")), -3);
    map.RemoveAll();
    EXPECT_EQ(map.GetTotalCount(), 0);
    EXPECT_EQ(map.AddNonDBAddress(Address(u"d")), -1);
}

TEST(RecipientAddressMapTest, StoredAndUnsavedEntries) {
    CmoxRecipientAddressMap map;
    map.AddDBAddress(40, Address(u"first"));
    map.AddDBAddress(40, Address(u"second"));  // replaces
    EXPECT_EQ(map.GetTotalCount(), 1);

    // ModifyDBAddress returns 0 whether or not the key exists, so its result cannot detect a miss;
    // a missing key is not inserted, as the unchanged count shows.
    EXPECT_EQ(map.ModifyDBAddress(41, Address(u"absent")), 0);
    EXPECT_EQ(map.GetTotalCount(), 1);
    EXPECT_EQ(map.ModifyDBAddress(40, Address(u"third")), 0);

    const int key = map.AddNonDBAddress(Address(u"new"));
    EXPECT_EQ(map.ModifyNonDBAddress(40, Address(u"ignored")), 0);  // positive key: ignored even when present
    EXPECT_EQ(map.ModifyNonDBAddress(key, Address(u"newer")), 0);

    // The sentinel text checks that Lookup leaves its output untouched on a miss.
    CmoxRecipientAddress out = Address(u"untouched");
    EXPECT_FALSE(map.Lookup(99, out));
    EXPECT_EQ(out.GetAddress(), u"untouched");
    ASSERT_TRUE(map.Lookup(40, out));
    EXPECT_EQ(out.GetAddress(), u"third");
    ASSERT_TRUE(map.Lookup(key, out));
    EXPECT_EQ(out.GetAddress(), u"newer");
}

// Stored and provisional entries are counted separately, and Remove accepts either kind of key and
// lowers the matching count; the total is their sum, 1 + 1 = 2 here.
TEST(RecipientAddressMapTest, CountsFollowRemovals) {
    CmoxRecipientAddressMap map;
    map.AddDBAddress(5, Address(u"stored"));
    map.AddDBAddress(6, Address(u"stored too"));
    const int a = map.AddNonDBAddress(Address(u"a"));
    map.AddNonDBAddress(Address(u"b"));
    EXPECT_EQ(map.GetDBCount(), 2);
    EXPECT_EQ(map.GetNonDBCount(), 2);
    map.Remove(a);
    map.Remove(5);
    EXPECT_EQ(map.GetDBCount(), 1);
    EXPECT_EQ(map.GetNonDBCount(), 1);
    EXPECT_EQ(map.GetTotalCount(), 2);
}

// Keys 37, 74, up to 2220, plus 25 negative keys give 85 entries, so iteration must cross both key
// kinds without skipping or repeating any. HasAddresses reports 0 or 1, not a count.
TEST(RecipientAddressMapTest, IterationVisitsEveryEntryOnce) {
    CmoxRecipient recipient(u"Lee", u"Ann", u"");
    EXPECT_EQ(recipient.GetStartAddressPosition(), nullptr);
    EXPECT_EQ(recipient.HasAddresses(), 0);
    std::map<int, std::u16string> want;
    for (int id = 1; id <= 60; ++id) {
        recipient.AddDBAddress(static_cast<unsigned>(id * 37), Address(u"db"));
        want[id * 37] = u"db";
    }
    for (int i = 0; i < 25; ++i) want[recipient.AddNonDBAddress(Address(u"new"))] = u"new";
    EXPECT_EQ(recipient.HasAddresses(), 1);
    EXPECT_EQ(Contents(recipient), want);
    EXPECT_EQ(recipient.GetTotalAddressCount(), 85);

    POSITION none = nullptr;
    int key = 0;
    CmoxRecipientAddress a;
    EXPECT_THROW(recipient.GetNextAddressAssoc(none, key, a), CInvalidArgException);
}

// The table starts at 17 buckets and can be resized while empty; once an entry exists,
// InitHashTable throws.
TEST(RecipientAddressMapTest, HashTableSize) {
    CmoxRecipientAddressMap map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    map.InitHashTable(101);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
    map.AddDBAddress(1, Address(u"x"));
    EXPECT_THROW(map.InitHashTable(7), CInvalidArgException);
}

// AddTail(b), AddHead(a), then InsertAfter at b's position give the order a, b, c. A copy copies
// the pointers, so destroying it leaves the stack objects intact, and self-assignment keeps all
// three.
TEST(RecipientAddressListTest, CopiesShareTheAddresses) {
    CmoxRecipientAddress a = Address(u"a"), b = Address(u"b"), c = Address(u"c");
    CmoxRecipientAddressList list;
    list.AddTail(&b);
    list.AddHead(&a);
    POSITION pb = list.GetTailPosition();
    list.InsertAfter(pb, &c);
    {
        CmoxRecipientAddressList copy(list);
        EXPECT_EQ(copy.GetCount(), 3);
        EXPECT_EQ(copy.GetHead(), &a);
        EXPECT_EQ(copy.GetTail(), &c);
        copy = copy;
        EXPECT_EQ(copy.GetCount(), 3);
    }
    EXPECT_EQ(a.GetAddress(), u"a");
    POSITION pos = list.GetHeadPosition();
    std::u16string order;
    while (pos != nullptr) order += list.GetNext(pos)->GetAddress();
    EXPECT_EQ(order, u"abc");
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.RemoveTail(), &c);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(RecipientAddressListTest, TransferTakesOverTheAddress) {
    CmoxRecipientAddressList list;
    list.TransferAddTail(new CmoxRecipientAddress(Address(u"owned")));
    // An insertion at a null position fails: the address is destroyed, not leaked.
    EXPECT_THROW(list.TransferInsertAfter(nullptr, new CmoxRecipientAddress(Address(u"lost"))), CInvalidArgException);
    EXPECT_EQ(list.GetCount(), 1);
    // RemoveHead hands the pointer back, and the transferred object is the caller's to delete.
    delete list.RemoveHead();
}
