// The data objects handed to the create-message and recipient-selection dialogs.

#include <gtest/gtest.h>

#include "MOXResources.h"
#include "ui/compose/moxCreateMessageData.h"
#include "ui/compose/moxSelectRecipientsData.h"

namespace {

using korva::resources::LoadString;

// Every numeric field defaults to -1, and the texts default to the English captions.
TEST(CreateMessageDataTest, DefaultsAndFullConstructorOrder) {
    const CmoxCreateMessageData defaults;
    EXPECT_STREQ(defaults.GetRuntimeClass()->m_lpszClassName, "CmoxCreateMessageData");
    EXPECT_EQ(defaults.GetConnectString(), u"");
    EXPECT_EQ(defaults.GetMessage(), u"");
    EXPECT_EQ(defaults.GetTransThreshold(), -1);
    EXPECT_EQ(defaults.GetTransTimeThreshold(), -1);
    EXPECT_EQ(defaults.GetTransTimeThresholdType(), -1);
    EXPECT_EQ(defaults.GetMaxSize(), -1);
    EXPECT_EQ(defaults.GetPriority(), -1);
    EXPECT_EQ(defaults.GetTimeout(), -1);
    EXPECT_EQ(defaults.GetParentWnd(), nullptr);
    EXPECT_EQ(defaults.GetTitle(), u"Create Message");
    EXPECT_EQ(defaults.GetOKCaption(), u"OK");
    EXPECT_EQ(defaults.GetCancelCaption(), u"Cancel");
    EXPECT_EQ(defaults.GetShowNumCharacters(), 1);
    EXPECT_EQ(defaults.GetDataType(), moxDataText);

    // Distinct values in every position, so a swapped pair of arguments shows.
    auto* parent = reinterpret_cast<QWidget*>(0x1000);
    // The arguments are, in order: connect string, message, transmission threshold 3, maximum size
    // 160, priority 200, timeout 900, parent, title, OK caption, cancel caption and show-count 0.
    // The parent pointer is only compared, never dereferenced.
    CmoxCreateMessageData full(u"ODBC;DSN=Korva;", u"text", 3, 160, 200, 900, parent, u"Title", u"Send", u"Close", 0);
    EXPECT_EQ(full.GetConnectString(), u"ODBC;DSN=Korva;");
    EXPECT_EQ(full.GetMessage(), u"text");
    EXPECT_EQ(full.GetTransThreshold(), 3);
    EXPECT_EQ(full.GetMaxSize(), 160);
    EXPECT_EQ(full.GetPriority(), 200);
    EXPECT_EQ(full.GetTimeout(), 900);
    EXPECT_EQ(full.GetParentWnd(), parent);
    EXPECT_EQ(full.GetTitle(), u"Title");
    EXPECT_EQ(full.GetOKCaption(), u"Send");
    EXPECT_EQ(full.GetCancelCaption(), u"Close");
    EXPECT_EQ(full.GetShowNumCharacters(), 0);
    // The full constructor does not take the time thresholds or the data type, so they keep their
    // defaults.
    EXPECT_EQ(full.GetTransTimeThreshold(), -1);
    EXPECT_EQ(full.GetTransTimeThresholdType(), -1);
    EXPECT_EQ(full.GetDataType(), moxDataText);

    full.SetTransTimeThreshold(7);
    full.SetTransTimeThresholdType(8);
    // The setter keeps a value outside the named enumerators exactly as given, and the getter
    // returns 5.
    full.SetDataType(static_cast<moxDataType>(5));
    EXPECT_EQ(full.GetTransTimeThreshold(), 7);
    EXPECT_EQ(full.GetTransTimeThresholdType(), 8);
    EXPECT_EQ(full.GetDataType(), 5);
}

// Titles come from the resources in the current language, so each test runs in English and
// TearDown restores the language it found.
class SelectRecipientsDataTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = korva::resources::SetLanguage(korva::resources::Language::English); }
    void TearDown() override { korva::resources::SetLanguage(m_previous); }

private:
    korva::resources::Language m_previous{};
};

TEST_F(SelectRecipientsDataTest, TitlesAndConstructorOrder) {
    const CmoxSelectRecipientsData defaults;
    EXPECT_STREQ(defaults.GetRuntimeClass()->m_lpszClassName, "CmoxSelectRecipientsData");
    EXPECT_EQ(defaults.GetConnectString(), u"");
    EXPECT_TRUE(defaults.GetAddressTypes()->empty());
    EXPECT_TRUE(defaults.GetRecipientAddresses()->empty());
    EXPECT_EQ(defaults.GetAllowMultiple(), 0);
    EXPECT_EQ(defaults.GetShowAddresses(), 1);
    EXPECT_EQ(defaults.GetTitle(), LoadString(27414));
    // The two resource strings must be non-empty and different, or the title checks below would
    // pass whatever title the constructor chose.
    ASSERT_FALSE(LoadString(27414).empty());
    ASSERT_NE(LoadString(27414), LoadString(27415));

    const CmoxSelectRecipientsData::AddressTypeArray types{moxAddressEmail, moxAddressPaging};
    const CmoxSelectRecipientsData::RecipientAddressArray chosen{{7, u"WS", u"Ann Lee"}};
    // show addresses 0, allow multiple 1: the empty title becomes the plural one.
    CmoxSelectRecipientsData several(u"DSN=X;", types, chosen, 0, 1, u"");
    EXPECT_EQ(several.GetShowAddresses(), 0);
    EXPECT_EQ(several.GetAllowMultiple(), 1);
    EXPECT_EQ(several.GetTitle(), LoadString(27415));
    EXPECT_EQ(*several.GetAddressTypes(), types);
    ASSERT_EQ(several.GetRecipientAddresses()->size(), 1u);
    // The chosen address was built as (id 7, server "WS", description "Ann Lee"), so the server
    // name is the second value.
    EXPECT_EQ(several.GetRecipientAddresses()->front().GetServerName(), u"WS");

    // With an empty title and only one allowed (allow multiple 0), the title is the singular
    // resource string.
    EXPECT_EQ(CmoxSelectRecipientsData(u"", types, chosen, 1, 0, u"").GetTitle(), LoadString(27414));
    // A non-empty title is kept as given, even when several are allowed.
    EXPECT_EQ(CmoxSelectRecipientsData(u"", types, chosen, 1, 1, u"Pick").GetTitle(), u"Pick");

    // The arrays are the object's own: changing through the getter changes the object, not the
    // caller's array it was built from.
    several.GetAddressTypes()->push_back(moxAddressEmail);
    // Two types from the constructor plus the one pushed through the getter make 3.
    EXPECT_EQ(several.GetAddressTypes()->size(), 3u);
    EXPECT_EQ(types.size(), 2u);
}

TEST_F(SelectRecipientsDataTest, ChosenAddressesLookupAndDescriptions) {
    CmoxSelectRecipientsData data;
    // An empty list gives an empty description and no id found, not even 0.
    EXPECT_EQ(data.GetDisplayableAddressDescriptions(), u"");
    EXPECT_EQ(data.IsIDInAddressList(0), 0);

    data.GetRecipientAddresses()->emplace_back(5, u"", u"Ann Lee");
    EXPECT_EQ(data.GetDisplayableAddressDescriptions(), u"Ann Lee");
    data.GetRecipientAddresses()->emplace_back(9, u"", u"Bo Chan, Pager");
    data.GetRecipientAddresses()->emplace_back(12, u"", u"Cy Dee");
    // Descriptions are joined with "; " in list order; a single entry has no separator, and a
    // comma inside a description stays as it is.
    EXPECT_EQ(data.GetDisplayableAddressDescriptions(), u"Ann Lee; Bo Chan, Pager; Cy Dee");
    EXPECT_EQ(data.IsIDInAddressList(5), 1);
    EXPECT_EQ(data.IsIDInAddressList(12), 1);
    EXPECT_EQ(data.IsIDInAddressList(6), 0);

    // SetRecipientAddresses replaces the whole list, so id 5 is no longer found.
    data.SetRecipientAddresses({});
    EXPECT_EQ(data.IsIDInAddressList(5), 0);
}

}  // namespace
