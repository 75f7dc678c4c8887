/*
 * Tests CqelByteArray as a buffer that holds a UTF-16 string as little-endian code units followed
 * by a zero unit. AsString reads that buffer back. SetWithBytes replaces the content and checks
 * its arguments, and copying and assigning duplicate the buffer.
 */
#include "devices/qelByteArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/Exception.h"

namespace {

// GetData is null for an empty array, so the helper returns an empty vector instead of building
// one from a null range.
std::vector<BYTE> Bytes(const CqelByteArray& array) {
    const BYTE* data = array.GetData();
    return data ? std::vector<BYTE>(data, data + array.GetSize()) : std::vector<BYTE>{};
}

struct LayoutCase {
    const char* name;
    std::u16string text;
    std::vector<BYTE> bytes;
};

// 2n + 2 bytes: little-endian code units and a zero code unit.
TEST(qelByteArray, StringLayoutIsLittleEndianWithTerminator) {
    // u"AB" gives 2·2+2 = 6 bytes. The surrogate pair is two code units, D83D and DE00, each
    // stored low byte first.
    const LayoutCase cases[] = {
        {"empty", u"", {0, 0}},
        {"ascii", u"AB", {0x41, 0, 0x42, 0, 0, 0}},
        {"euro", u"\u20AC", {0xAC, 0x20, 0, 0}},
        {"surrogate pair", u"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CqelByteArray array(c.text);
        EXPECT_EQ(Bytes(array), c.bytes);
        EXPECT_EQ(array.AsString(), c.text);

        CqelByteArray assigned;
        assigned = c.text;
        EXPECT_EQ(Bytes(assigned), c.bytes);
    }
}

TEST(qelByteArray, AsStringStopsAtFirstZeroOrAtTheEnd) {
    const BYTE embedded[] = {0x41, 0, 0, 0, 0x42, 0};
    // The zero unit in bytes 2 and 3 ends the text after "A", even though 0x42 follows.
    EXPECT_EQ(CqelByteArray(embedded, 6).AsString(), u"A");
    // No terminator: every whole code unit; the odd byte is ignored.
    const BYTE unterminated[] = {0x41, 0, 0x42, 0, 0x43};
    EXPECT_EQ(CqelByteArray(unterminated, 5).AsString(), u"AB");
}

TEST(qelByteArray, EmptyArrayHasNoDataAndNoText) {
    CqelByteArray empty;
    EXPECT_EQ(empty.AsBYTEArray(), nullptr);
    EXPECT_EQ(empty.AsString(), u"");
    CqelByteArray emptied(u"text");
    emptied.SetWithBytes(nullptr, 0);
    EXPECT_EQ(emptied.AsBYTEArray(), nullptr);
}

TEST(qelByteArray, SetWithBytesReplacesTheContent) {
    CqelByteArray array(u"a longer text");
    const BYTE bytes[] = {1, 2, 3};
    array.SetWithBytes(bytes, 3);
    EXPECT_EQ(Bytes(array), (std::vector<BYTE>{1, 2, 3}));

    // From its own content: the tail moves to the front.
    array.SetWithBytes(array.GetData() + 1, 2);
    EXPECT_EQ(Bytes(array), (std::vector<BYTE>{2, 3}));

    // A negative count, or a null source with a nonzero count, throws and keeps the previous
    // bytes.
    EXPECT_THROW(array.SetWithBytes(bytes, -1), CInvalidArgException);
    EXPECT_THROW(array.SetWithBytes(nullptr, 2), CInvalidArgException);
    EXPECT_EQ(Bytes(array), (std::vector<BYTE>{2, 3}));
}

TEST(qelByteArray, CopiesAndAssignmentsAreDeep) {
    CqelByteArray original(u"AB");
    CqelByteArray copy(original);
    original.SetWithString(u"XYZ");
    EXPECT_EQ(copy.AsString(), u"AB");

    copy = original;
    EXPECT_EQ(copy.AsString(), u"XYZ");
    CqelByteArray& self = copy;
    copy = self;
    EXPECT_EQ(copy.AsString(), u"XYZ");
    // "XYZ" takes 3·2+2 = 8 bytes, and assigning the array to itself keeps them.
    EXPECT_EQ(copy.GetSize(), 8);
}

}  // namespace
