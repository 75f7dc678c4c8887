// The recipient selection's database work on real SQLite and PostgreSQL databases: which stored
// addresses are offered, how a chosen one finds its server, and how a script names one.

#include <gtest/gtest.h>

#include <algorithm>

#include "MOXResources.h"
#include "base/WideString.h"
#include "SampleRecipients.h"
#include "support/TestDatabase.h"
#include "ui/compose/moxRecipientSelection.h"

namespace {

using Check = CmoxRecipientSelection::ServerCheck;

using korva::test::DataTest;

class RecipientSelectionTest : public DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        m_previous = korva::resources::SetLanguage(korva::resources::Language::English);
        korva::test::StoreSampleRecipients(&Db());
        m_data.SetConnectString(u"ODBC;" + Database().ConnectString());
    }
    void TearDown() override {
        korva::resources::SetLanguage(m_previous);
        DataTest::TearDown();
    }

    // The ids are kept in the order of the rows.
    static std::vector<std::int32_t> Ids(const std::vector<CmoxSelectableAddress>& rows) {
        std::vector<std::int32_t> ids;
        for (const auto& row : rows) ids.push_back(row.id);
        return ids;
    }
    // Used where the database does not fix the row order, so that only the set of ids is compared.
    static std::vector<std::int32_t> Sorted(std::vector<std::int32_t> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    CmoxSelectRecipientsData m_data;
    korva::resources::Language m_previous{};
};

TEST_P(RecipientSelectionTest, OffersTheAddressesOfEachTypeInTheDataOrder) {
    *m_data.GetAddressTypes() = {moxAddressEmail};
    CmoxRecipientSelection selection(m_data);
    // With no installation setting stored, every e-mail address is offered, including 1003 of
    // installation 2.
    EXPECT_EQ(Sorted(Ids(selection.ReadAddresses())), (std::vector<std::int32_t>{1000, 1002, 1003, 1004, 1005}));

    // Type by type, in the data's order; a type listed twice lists its addresses twice.
    *m_data.GetAddressTypes() = {moxAddressPaging, moxAddressEmail, moxAddressPaging};
    const auto rows = selection.ReadAddresses();
    // The rows are 1001, then the five e-mail addresses, then 1001 again. Only the order within a
    // type is left to the database.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.front().id, 1001);
    EXPECT_EQ(rows.front().type, moxAddressPaging);
    EXPECT_EQ(rows.back().id, 1001);
    EXPECT_EQ(Sorted(Ids({rows.begin() + 1, rows.end() - 1})), (std::vector<std::int32_t>{1000, 1002, 1003, 1004, 1005}));

    // The texts are trimmed, the middle name on the right only.
    const auto ann = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == 1000; });
    ASSERT_NE(ann, rows.end());
    EXPECT_EQ(ann->lastName, u"Lee");
    EXPECT_EQ(ann->firstName, u"Ann");
    EXPECT_EQ(ann->midName, u" M");
    EXPECT_EQ(ann->description, u"Office");
    EXPECT_EQ(ann->address, u"ann@site.example");
    // The recipient id is that of the owning recipient, 100, and not the address id.
    EXPECT_EQ(ann->recipientId, 100);
    EXPECT_EQ(ann->type, moxAddressEmail);

    *m_data.GetAddressTypes() = {};
    // An empty type list offers nothing, rather than every type.
    EXPECT_TRUE(selection.ReadAddresses().empty());
}

TEST_P(RecipientSelectionTest, SystemSettingOneRestrictsToOneInstallation) {
    *m_data.GetAddressTypes() = {moxAddressEmail};
    korva::test::StoredRecipients(&Db()).SetSystemSetting(CmoxRecipientSelection::kInstallationSetting, 2);
    CmoxRecipientSelection selection(m_data);
    // The setting is changed after the selection object was built, so each ReadAddresses call
    // reads it anew. At 2, only the address of recipient 102, stored for installation 2, is
    // offered.
    EXPECT_EQ(Ids(selection.ReadAddresses()), (std::vector<std::int32_t>{1003}));
    korva::test::StoredRecipients(&Db()).SetSystemSetting(CmoxRecipientSelection::kInstallationSetting, 1);
    // At 1, every other e-mail address is offered and 1003 is not.
    EXPECT_EQ(Sorted(Ids(selection.ReadAddresses())), (std::vector<std::int32_t>{1000, 1002, 1004, 1005}));
}

TEST_P(RecipientSelectionTest, AddressesChosenBeforeArePreselected) {
    *m_data.GetAddressTypes() = {moxAddressEmail};
    m_data.GetRecipientAddresses()->emplace_back(1005, u"ALARMSRV", u"Tom Lee");
    CmoxRecipientSelection selection(m_data);
    // Only the earlier choice, 1005, is marked as selected; no other row is.
    for (const auto& row : selection.ReadAddresses()) EXPECT_EQ(row.selected, row.id == 1005) << row.id;
}

TEST_P(RecipientSelectionTest, DisplayableTextFollowsShowAddresses) {
    *m_data.GetAddressTypes() = {moxAddressEmail};
    CmoxRecipientSelection selection(m_data);
    const auto rows = selection.ReadAddresses();
    const auto ann = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.id == 1000; });
    ASSERT_NE(ann, rows.end());
    EXPECT_EQ(selection.DisplayableText(*ann), u"Ann M Lee, Office <ann@site.example>");
    m_data.SetShowAddresses(0);
    // ShowAddresses is read when DisplayableText is called, not when the rows were read. Without
    // addresses, the part in angle brackets is dropped.
    EXPECT_EQ(selection.DisplayableText(*ann), u"Ann M Lee, Office");
}

TEST_P(RecipientSelectionTest, ChosenAddressesNeedAServer) {
    m_data.GetRecipientAddresses()->emplace_back(1005, u"", u"chosen earlier");
    CmoxRecipientSelection selection(m_data);
    const std::vector<CmoxRecipientAddressData> picked = {
        {1002, u"", u"Bo Chan <bo@site.example>"},    // no device
        {1000, u"", u"Ann M Lee, Office"},            // mail device on ALARMSRV
        {1004, u"", u"Bo Chan <bo2@site.example>"},   // device whose workstation is gone
        {1001, u"", u"Ann M Lee, Pager"},             // pager device on PAGESRV
        {4711, u"", u"deleted meanwhile"},            // no such address
    };
    // Choose replaces the earlier choice, so 1005 is gone afterwards. Kept addresses get the
    // server found in the database, while their description stays as passed in. Types are not
    // checked here, so the pager address 1001 is accepted.
    const auto leftOut = selection.Choose(picked);

    const auto& chosen = *m_data.GetRecipientAddresses();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].GetId(), 1000);
    EXPECT_EQ(chosen[0].GetServerName(), u"ALARMSRV");
    EXPECT_EQ(chosen[0].GetDisplayableDescription(), u"Ann M Lee, Office");
    EXPECT_EQ(chosen[1].GetId(), 1001);
    EXPECT_EQ(chosen[1].GetServerName(), u"PAGESRV");

    // Left-out addresses come back in the order they were picked. Each has no server for a
    // different reason: no device, a device whose workstation is missing, or no stored address at
    // all.
    ASSERT_EQ(leftOut.size(), 3u);
    EXPECT_EQ(leftOut[0].GetId(), 1002);
    EXPECT_EQ(leftOut[1].GetId(), 1004);
    EXPECT_EQ(leftOut[2].GetId(), 4711);
    const std::u16string text = CmoxRecipientSelection::NoServerText(leftOut[0]);
    EXPECT_NE(text.find(u"Bo Chan <bo@site.example>"), std::u16string::npos);
    // NoServerText puts the description where the "%1" placeholder was, leaving no placeholder
    // behind.
    EXPECT_EQ(text.find(u"%1"), std::u16string::npos);
}

TEST_P(RecipientSelectionTest, ADatabaseThatCannotBeOpenedListsNothingAndChoosesNothing) {
    m_data.SetConnectString(u"ODBC;DSN=NoSuchDataSource;");
    *m_data.GetAddressTypes() = {moxAddressEmail};
    CmoxRecipientSelection selection(m_data);
    EXPECT_TRUE(selection.ReadAddresses().empty());
    // Every picked address comes back as left out, and the chosen list stays empty.
    EXPECT_EQ(selection.Choose({{1000, u"", u"Ann"}}).size(), 1u);
    EXPECT_TRUE(m_data.GetRecipientAddresses()->empty());
    std::vector<CmoxSelectableAddress> resolved;
    std::u16string error;
    // Resolving reports the failure in `error` instead of returning an empty success.
    EXPECT_FALSE(selection.ResolveStoredAddresses({1000}, {}, Check::Required, resolved, error));
    EXPECT_NE(error.find(u"cannot be opened"), std::u16string::npos);
}

TEST_P(RecipientSelectionTest, ScriptsNameStoredAddressesByIdentifierOrRecipient) {
    *m_data.GetAddressTypes() = {moxAddressEmail};
    CmoxRecipientSelection selection(m_data);
    struct Row {
        std::vector<std::int32_t> ids;
        std::vector<std::u16string> names;
        std::vector<std::int32_t> resolved;  // empty: refused
        std::u16string errorPart;
    } const rows[] = {
        {{1000}, {}, {1000}, u""},
        {{}, {u"ann lee"}, {1000}, u""},  // the pager address is not of the asked type
        {{}, {u" Ann M Lee "}, {1000}, u""},
        {{1005}, {u"Tom Lee", u"Ann Lee"}, {1005, 1000}, u""},  // named twice, sent once
        {{}, {u"Lee"}, {}, u"2 recipients"},                      // Ann and Tom
        {{}, {u"Nobody"}, {}, u"\"Nobody\""},
        {{1001}, {}, {}, u"1001"},                                // a pager address
        {{1002}, {}, {}, u"Bo Chan"},                             // no server: the 27323 text
        {{}, {u"Bo Chan"}, {}, u"Bo Chan"},
    };
    for (const Row& row : rows) {
        std::vector<CmoxSelectableAddress> resolved;
        std::u16string error;
        // Every row runs against the same selection object. A success replaces the chosen list,
        // which is why its size equals that row's resolved count.
        const bool ok = selection.ResolveStoredAddresses(row.ids, row.names, Check::Required, resolved, error);
        EXPECT_EQ(ok, !row.resolved.empty()) << korva::base::ToUtf8(error);
        if (ok) {
            EXPECT_EQ(Ids(resolved), row.resolved);
            ASSERT_EQ(m_data.GetRecipientAddresses()->size(), row.resolved.size());
            // Every resolved address in the table uses device 10, so the first chosen one is on
            // ALARMSRV.
            EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetServerName(), u"ALARMSRV");
        } else {
            EXPECT_NE(error.find(row.errorPart), std::u16string::npos) << korva::base::ToUtf8(error);
        }
    }

    // A caller that delivers through the installation's own device takes an address without a server.
    std::vector<CmoxSelectableAddress> resolved;
    std::u16string error;
    // NotNeeded accepts 1002, which has no device, and 1004, whose workstation is missing. 1002 is
    // named both by id and by name and is listed once.
    EXPECT_TRUE(selection.ResolveStoredAddresses({1002}, {u"Bo Chan"}, Check::NotNeeded, resolved, error))
        << korva::base::ToUtf8(error);
    EXPECT_EQ(Ids(resolved), (std::vector<std::int32_t>{1002, 1004}));  // both of his e-mail addresses
}

MOX_INSTANTIATE_DATA_TEST(RecipientSelectionTest);

}  // namespace
