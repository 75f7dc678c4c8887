/*
 * Tests CmoxRecipientAddress as a value type (defaults, copy, assignment) and the static text
 * composer of CmoxRecipientAddressData.
 */
#include <gtest/gtest.h>

#include "recipients/moxRecipientAddress.h"

TEST(RecipientAddressTest, DefaultsCopiesAndSelfAssignment) {
    const CmoxRecipientAddress empty;
    EXPECT_EQ(empty.GetAddressType(), moxAddressEmail);
    EXPECT_EQ(empty.GetDeviceID(), 0);
    EXPECT_EQ(empty.GetAddress(), u"");
    EXPECT_EQ(empty.GetDescription(), u"");
    EXPECT_EQ(empty.GetIsDevice(), 0);
    EXPECT_EQ(empty.GetIsDefault(), 0);
    EXPECT_EQ(empty.GetRecipientID(), 0);

    // The arguments fill IsDevice, RecipientID, address, type, DeviceID, description and IsDefault
    // in that order, and the loop checks that both copy construction and assignment carry all
    // seven.
    const CmoxRecipientAddress full(1, 42, u"5551234", moxAddressPaging, 17, u"Pager", 1);
    CmoxRecipientAddress assigned;
    assigned = full;
    for (const CmoxRecipientAddress& a : {CmoxRecipientAddress(full), assigned}) {
        EXPECT_EQ(a.GetIsDevice(), 1);
        EXPECT_EQ(a.GetRecipientID(), 42);
        EXPECT_EQ(a.GetAddress(), u"5551234");
        EXPECT_EQ(a.GetAddressType(), moxAddressPaging);
        EXPECT_EQ(a.GetDeviceID(), 17);
        EXPECT_EQ(a.GetDescription(), u"Pager");
        EXPECT_EQ(a.GetIsDefault(), 1);
    }
    // Self-assignment through a reference must leave the value intact.
    CmoxRecipientAddress& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.GetAddress(), u"5551234");
}

TEST(RecipientAddressTest, DisplayableDescriptionComposition) {
    struct Row {
        const char* name;
        std::u16string first, middle, last, description, address;
        int withAddress;
        std::u16string want;
    };
    // The rows fix the format: first name, middle name if not empty, last name, then ",
    // description" if the description is non-empty and " <address>" if the flag is set. Empty
    // first or last names keep their separating space; for example "Ann" + " " + "" + ", Desk"
    // gives "Ann , Desk". A blank description is not trimmed.
    const Row rows[] = {
        {"full", u"Ann", u"", u"Lee", u"Office", u"ann.lee", 1, u"Ann Lee, Office <ann.lee>"},
        {"without address", u"Ann", u"", u"Lee", u"Office", u"ann.lee", 0, u"Ann Lee, Office"},
        {"middle name", u"Ann", u"Marie", u"Lee", u"", u"a@b", 1, u"Ann Marie Lee <a@b>"},
        {"empty first name", u"", u"", u"Lee", u"", u"", 0, u" Lee"},
        {"empty last name", u"Ann", u"", u"", u"Desk", u"", 0, u"Ann , Desk"},
        {"empty address with flag", u"Ann", u"", u"Lee", u"", u"", 1, u"Ann Lee <>"},
        {"blank description counts", u"Ann", u"", u"Lee", u"  ", u"", 0, u"Ann Lee,   "},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(CmoxRecipientAddressData::GetDisplayableDescription(r.first, r.middle, r.last, r.description,
                                                                      r.address, r.withAddress),
                  r.want)
            << r.name;
    }
    // SetDisplayableDescription stores the same composition. The object converts to its first
    // constructor argument, 12.
    CmoxRecipientAddressData data(12, u"SERVER1", u"");
    data.SetDisplayableDescription(u"Ann", u"", u"Lee", u"", u"x", 1);
    EXPECT_EQ(data.GetDisplayableDescription(), u"Ann Lee <x>");
    EXPECT_EQ(static_cast<int>(data), 12);
    EXPECT_EQ(data.GetServerName(), u"SERVER1");
}
