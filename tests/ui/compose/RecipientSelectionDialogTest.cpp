// The recipient selection dialog, and the create-message dialog's To button that opens it, as
// real widgets offscreen over real SQLite and PostgreSQL databases.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "ComposeDialogDriver.h"
#include "MOXImages.h"
#include "MOXResources.h"
#include "SampleRecipients.h"
#include "host/ui/QelListCtl.h"
#include "support/UiTest.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

using korva::test::Click;
using korva::test::Control;
using korva::test::RunDialog;

constexpr int kList = 27397;

class RecipientSelectionDialogTest : public korva::test::UiDataTest {
protected:
    // When the base class skips the test, nothing is switched or stored. TearDown checks IsSkipped
    // for the same reason, so it restores only a language that SetUp saved. Every test starts with
    // English texts, the sample recipients, e-mail addresses only and multiple selection on, and
    // changes these before it builds a dialog.
    void SetUp() override {
        UiDataTest::SetUp();
        if (IsSkipped()) return;
        m_language = korva::resources::SetLanguage(korva::resources::Language::English);
        korva::test::StoreSampleRecipients(&Db());
        // The selection data reaches the test database through its own connect string with an
        // "ODBC;" prefix in front.
        m_data.SetConnectString(u"ODBC;" + Database().ConnectString());
        *m_data.GetAddressTypes() = {moxAddressEmail};
        m_data.SetAllowMultiple(1);
    }
    void TearDown() override {
        if (!IsSkipped()) korva::resources::SetLanguage(m_language);
        UiDataTest::TearDown();
    }

    static CQelListCtl* List(const QWidget& dialog) { return Control<CQelListCtl>(dialog, kList); }
    // The list row of address `id`.
    static int Row(const CQelListCtl* list, int id) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemData(row) == id) return row;
        }
        ADD_FAILURE() << "no row for address " << id;
        return -1;
    }
    // Every row is deselected first, so afterwards exactly `ids` is selected; an empty list leaves
    // no row selected.
    static void Select(CQelListCtl* list, std::initializer_list<int> ids) {
        for (int row = 0; row < list->GetItemCount(); ++row) list->SelectItem(row, false);
        for (int id : ids) list->SelectItem(Row(list, id));
    }

    CmoxSelectRecipientsData m_data;
    korva::resources::Language m_language{};
};

TEST_P(RecipientSelectionDialogTest, ListsTheAddressesSortedWithThoseChosenBeforeSelected) {
    m_data.GetRecipientAddresses()->emplace_back(1005, u"ALARMSRV", u"Tom Lee");
    m_data.SetTitle(u"Notify");
    CmoxRecipientSelectionDialog dialog(m_data);
    const int result = RunDialog(dialog, [&](CQelDialog& shown) {
        EXPECT_EQ(shown.windowTitle(), "Notify");
        CQelListCtl* list = List(shown);
        ASSERT_EQ(list->GetColumnCount(), 5);
        EXPECT_EQ(list->headerItem()->text(0), "Last name");
        EXPECT_EQ(list->headerItem()->text(4), "Address");
        // Five e-mail addresses (1000 and 1002 to 1005) are sorted by last name as Chan, Chan,
        // Lee, Lee, Other, so Chan heads the list and Other ends it.
        ASSERT_EQ(list->GetItemCount(), 5);
        EXPECT_EQ(list->GetItemText(0, 0), u"Chan");
        EXPECT_EQ(list->GetItemText(4, 0), u"Other");
        EXPECT_EQ(list->GetItemImage(Row(list, 1000)), 2);
        // 1005 was chosen before the dialog opened, so it is the one row selected at the start.
        ASSERT_EQ(list->GetSelectedCount(), 1);
        EXPECT_EQ(list->GetItemData(list->GetNextSel()), 1005);
        EXPECT_TRUE(korva::test::IsEnabled(shown, 1));
        EXPECT_EQ(list->GetItemText(Row(list, 1000), 4), u"ann@site.example");

        Select(list, {});
        EXPECT_FALSE(korva::test::IsEnabled(shown, 1)) << "OK without a selected row";
        // Cancel leaves the choice as it was.
        Select(list, {1000});
        Click(shown, 2);
    });
    // 1000 was selected when Cancel was clicked, yet the earlier choice of 1005 is all that
    // remains.
    EXPECT_EQ(result, CQelDialog::IDCANCEL);
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetId(), 1005);
}

TEST_P(RecipientSelectionDialogTest, OKKeepsAddressesWithAServerAndNamesTheOthers) {
    m_data.GetRecipientAddresses()->emplace_back(1005, u"ALARMSRV", u"Tom Lee");
    CmoxRecipientSelectionDialog dialog(m_data);
    const int result = RunDialog(dialog, [&](CQelDialog& shown) {
        Select(List(shown), {1000, 1002});  // 1002 has no device
        Click(shown, 1);
    });
    EXPECT_EQ(result, CQelDialog::IDOK);
    // OK replaces the earlier choice with the selection. 1005 was not selected and goes, and 1002
    // has no server and is left out, so only 1000 stays.
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    const CmoxRecipientAddressData& chosen = m_data.GetRecipientAddresses()->front();
    EXPECT_EQ(chosen.GetId(), 1000);
    // The server is the workstation of device 10, stored as "  ALARMSRV " and read back trimmed.
    EXPECT_EQ(chosen.GetServerName(), u"ALARMSRV");
    EXPECT_EQ(chosen.GetDisplayableDescription(), u"Ann M Lee, Office <ann@site.example>");
    // One message reports the address that was left out, naming it by its descriptive text.
    ASSERT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27323}));
    EXPECT_NE(Messages().Messages()[0].text.find(u"Bo Chan <bo@site.example>"), std::u16string::npos);
    EXPECT_EQ(Messages().Messages()[0].icon, korva::host::MessageIcon::Stop);
}

TEST_P(RecipientSelectionDialogTest, HiddenAddressesSingleSelectionAndRepeatedTypes) {
    m_data.SetShowAddresses(0);
    m_data.SetAllowMultiple(0);
    *m_data.GetAddressTypes() = {moxAddressPaging, moxAddressPaging};
    CmoxRecipientSelectionDialog dialog(m_data);
    RunDialog(dialog, [&](CQelDialog& shown) {
        CQelListCtl* list = List(shown);
        // With addresses hidden, the list has one column fewer than the five shown in the first
        // test.
        EXPECT_EQ(list->GetColumnCount(), 4);
        ASSERT_EQ(list->GetItemCount(), 2);  // the one pager address, once per type entry
        EXPECT_EQ(list->GetItemImage(0), 1);
        list->SelectItem(0);
        list->SelectItem(1);
        EXPECT_EQ(list->GetSelectedCount(), 1) << "one row at a time";
        Click(shown, 1);
    });
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    // The description carries no address in angle brackets because addresses are hidden; PAGESRV
    // is the workstation of pager device 20.
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetDisplayableDescription(), u"Ann M Lee, Pager");
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetServerName(), u"PAGESRV");
}

TEST_P(RecipientSelectionDialogTest, ToButtonOpensTheSelectionAndOKFollowsIt) {
    CmoxCreateMessageData message;
    CmoxCreateEmailMessageDialog dialog(message, m_data, CmoxCreateMessageDialog::kEmailTemplate, 1);
    // `select` is captured by reference, so the handler for the nested selection dialog runs
    // whichever action was assigned just before each To click.
    std::function<void(CQelDialog&)> select;
    RunDialog(
        dialog,
        [&](CQelDialog& shown) {
            EXPECT_FALSE(korva::test::IsEnabled(shown, 1));
            select = [&](CQelDialog& selection) {
                Select(List(selection), {1000, 1005});
                Click(selection, 1);
            };
            Click(shown, 27344);
            EXPECT_TRUE(korva::test::IsEnabled(shown, 1));
            // Descriptions are joined with "; ". Tom Lee has no middle name and no description, so
            // only his name and address appear.
            EXPECT_EQ(korva::test::Edit(shown, 27348)->text(),
                      "Ann M Lee, Office <ann@site.example>; Tom Lee <tom@site.example>");

            // Cancelling a second selection changes nothing.
            select = [&](CQelDialog& selection) { Click(selection, 2); };
            Click(shown, 27344);
            EXPECT_EQ(m_data.GetRecipientAddresses()->size(), 2u);
            EXPECT_TRUE(korva::test::IsEnabled(shown, 1));

            // A selection that ends with OK and no usable address disables OK again.
            select = [&](CQelDialog& selection) {
                Select(List(selection), {1002});
                Click(selection, 1);
            };
            Click(shown, 27344);
            // The only selected address, 1002, has no server, so OK leaves the chosen list empty.
            EXPECT_TRUE(m_data.GetRecipientAddresses()->empty());
            EXPECT_FALSE(korva::test::IsEnabled(shown, 1));
        },
        [&](CQelDialog& selection) { select(selection); });
    // Only the third selection produces a message, for 1002. Both addresses of the first selection
    // have servers.
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27323}));
}

TEST_P(RecipientSelectionDialogTest, ADatabaseFailureWhileListingIsReportedAndChangesNothing) {
    // A database without the tables: the list cannot be read.
    auto empty = korva::test::TestDatabase::Create(GetParam(), false);
    ASSERT_NE(empty, nullptr);
    m_data.SetConnectString(u"ODBC;" + empty->ConnectString());
    m_data.GetRecipientAddresses()->emplace_back(1000, u"ALARMSRV", u"Ann Lee");
    CmoxCreateMessageData message;
    message.SetMessage(u"Door 4");
    CmoxCreateMessageDialog dialog(message, m_data, CmoxCreateMessageDialog::kTemplate, 1);
    const int result = RunDialog(dialog, [&](CQelDialog& shown) {
        Click(shown, 27344);
        EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{60020}));
        // The failure shows a single message and keeps the recipient chosen earlier, so OK stays
        // enabled.
        EXPECT_TRUE(korva::test::IsEnabled(shown, 1));
        Click(shown, 1);
    });
    EXPECT_EQ(result, CQelDialog::IDOK);
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    // The message text typed before the failure is kept when OK is clicked.
    EXPECT_EQ(message.GetMessage(), u"Door 4");
}

// Instantiates the parameterised tests; GetParam supplies the database kind that
// TestDatabase::Create takes.
MOX_INSTANTIATE_DATA_TEST(RecipientSelectionDialogTest);

}  // namespace
