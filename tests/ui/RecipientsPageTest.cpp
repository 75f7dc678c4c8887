// The recipients page with the recipient and address dialogs on a real database, driven as an
// administrator drives them: modal dialogs run by a driver that types and clicks, messages
// recorded, tables read back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <algorithm>
#include <deque>
#include <functional>

#include "devices/moxPagingDeviceSettings.h"
#include "host/ui/QelListCtl.h"
#include "recipients/moxRecipientAddressRecordSet.h"
#include "recipients/moxRecipientSettings.h"
#include "support/SettingsTest.h"
#include "support/UiTest.h"
#include "ui/config/moxRecipientAddressDialog.h"
#include "ui/config/moxRecipientDialog.h"
#include "ui/config/moxRecipientsPage.h"
#include "MOXResources.h"

namespace {

using korva::test::Click;
using korva::test::Edit;
using korva::test::Type;
using korva::host::MessageAnswer;
using Page = CmoxRecipientsPage;
using RecipientDialog = CmoxRecipientDialog;
using AddressDialog = CmoxRecipientAddressDialog;
using View = CQelAcConfigView;
using Step = std::function<void(CQelDialog&)>;

// Drives the recipients page, page 2 of the configuration view, together with the recipient and
// address dialogs it opens. SetUp installs one modal driver for the whole test, and it hands each
// dialog that opens the next function queued in steps. A test therefore queues its steps in the
// order the dialogs will appear, before the click that opens the first one; a dialog that finds no
// step fails the test. Open adds the paging device North and inserts e-mail device 900 before the
// view loads. AddAnnLee queues one recipient dialog step and two address dialog steps, then clicks
// Add. Tests check messages, the list, stored address rows, audit rows and table snapshots.
std::u16string Text(std::uint32_t id) { return korva::resources::LoadString(id); }

class RecipientsPageTest : public korva::test::UiDataTest {
protected:
    void SetUp() override {
        UiDataTest::SetUp();
        if (IsSkipped()) return;
        // Each modal dialog takes the next step; one left without a step ends with Cancel.
        driver = std::make_unique<korva::test::ScopedModalDriver>([this](CQelDialog& dialog) {
            ASSERT_FALSE(steps.empty()) << "an unexpected dialog";
            // The step is taken off the queue before it runs, because a step that opens a nested
            // dialog re-enters this lambda, which must then find the following step at the front.
            Step step = std::move(steps.front());
            steps.pop_front();
            step(dialog);
        });
    }
    void TearDown() override {
        // The driver is released before the base fixture tears down, the reverse of the order
        // SetUp created them in.
        driver.reset();
        UiDataTest::TearDown();
    }
    void Open() {
        CAcsUser& user = MakeUser();
        CmoxPagingDeviceSettings paging(&Db(), &user);
        CmoxPagingDeviceRow north;
        paging.Add({u"North", u"WS", u"/n"}, &north);
        // Keeps the paging device's identifier for the fixture.
        pager = north.id;
        Sql("INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) VALUES (900, 'Mail', 3, 3)");
        view = MakeView();
        ASSERT_NE(view, nullptr);
        // The dynamic_cast below yields null, and the assertion fails, if index 2 is not the
        // recipients page.
        view->GetSheet()->SetActivePage(2);
        page = dynamic_cast<Page*>(view->GetActivePage());
        ASSERT_NE(page, nullptr);
        list = korva::test::Control<CQelListCtl>(*page, Page::IDC_RECIPIENT_LIST);
        Messages().Clear();
    }
    void Sql(const std::string& sql) { korva::test::ExecuteSql(Db(), sql); }
    static CQelListCtl* Addresses(CQelDialog& d) {
        return korva::test::Control<CQelListCtl>(d, RecipientDialog::IDC_ADDRESS_LIST);
    }
    // An address dialog step: optionally the pager type, then the address and OK.
    Step EnterAddress(QString address, bool pagerType = false) {
        // Arguments are captured by value because the step runs later, after this function has
        // returned.
        return [address, pagerType](CQelDialog& d) {
            if (pagerType) {
                auto* type = korva::test::Control<QComboBox>(d, AddressDialog::IDC_TYPE);
                type->setCurrentIndex(0);
                // setCurrentIndex does not emit activated, so the signal is emitted to run the
                // dialog's type handler.
                emit type->activated(0);
            }
            Type(d, AddressDialog::IDC_ADDRESS, address);
            Click(d, 1);
        };
    }
    // Adds Lee, Ann with an e-mail address and a pager address.
    void AddAnnLee() {
        // Each IDC_ADD_ADDRESS click opens an address dialog nested inside this one, which takes
        // the next queued step. Both addresses are therefore in the dialog's list before OK.
        steps.push_back([this](CQelDialog& d) {
            Type(d, RecipientDialog::IDC_LAST_NAME, "Lee");
            Type(d, RecipientDialog::IDC_FIRST_NAME, " Ann ");
            Click(d, RecipientDialog::IDC_ADD_ADDRESS);
            Click(d, RecipientDialog::IDC_ADD_ADDRESS);
            // The keys are copied while the dialog is open, before OK saves the addresses.
            keysInDialog.clear();
            for (int row = 0; row < Addresses(d)->GetItemCount(); ++row) keysInDialog.push_back(Addresses(d)->GetItemData(row));
            Click(d, 1);
        });
        steps.push_back(EnterAddress("ann@example.com"));
        steps.push_back(EnterAddress("5551234", true));
        // All three steps are queued before Add opens the recipient dialog.
        Click(*view, View::kAdd);
    }
    std::vector<std::pair<std::int32_t, std::u16string>> StoredAddresses() {
        CmoxRecipientAddressRecordSet rows(&Db());
        rows.Open();
        std::vector<std::pair<std::int32_t, std::u16string>> stored;
        // Collects each address row's identifier and text, in the order the record set returns
        // them.
        for (; !rows.IsEOF(); rows.MoveNext()) stored.emplace_back(rows.m_MOX_RECIPIENTADDRESSID, rows.m_ADDRESS);
        return stored;
    }

    std::unique_ptr<korva::test::ScopedModalDriver> driver;
    std::deque<Step> steps;
    std::vector<CQelListCtl::ItemData> keysInDialog;
    std::int32_t pager = 0;
    std::unique_ptr<View> view;
    Page* page = nullptr;
    CQelListCtl* list = nullptr;
};

}  // namespace

TEST_P(RecipientsPageTest, AddingARecipientWithTwoAddressesStoresThemUnderFreshIdentifiers) {
    Open();
    AddAnnLee();
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(Messages().StringIds().empty());
    // Sorting makes the check independent of the order the dialog lists the addresses in.
    std::sort(keysInDialog.begin(), keysInDialog.end());
    EXPECT_EQ(keysInDialog, (std::vector<CQelListCtl::ItemData>{-2, -1})) << "provisional keys until saved";
    EXPECT_EQ(page->GetState(), AcCfgViewing);
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetNextSel(-1), 0) << "the new recipient is selected";
    EXPECT_EQ(list->GetItemText(0, 1), u"Ann") << "names are trimmed";

    const auto stored = StoredAddresses();
    ASSERT_EQ(stored.size(), 2u);
    // Saved addresses receive positive identifiers in place of the provisional keys.
    EXPECT_GT(stored[0].first, 0);
    EXPECT_EQ(stored[0].second, u"ann@example.com");
    const auto audit = AuditRows();
    ASSERT_EQ(audit.size(), 4u) << "the device, the recipient and two addresses";
    EXPECT_EQ(audit[1].text, u"Lee,Ann )");
    EXPECT_EQ(audit[1].object, 37);

    // An address without a device shows the default device.
    Sql("UPDATE MOX_RECIPIENTADDRESS SET MOX_DEVICEID = NULL WHERE ADDRESS = 'ann@example.com'");
    steps.push_back([](CQelDialog& d) {
        CQelListCtl* addresses = Addresses(d);
        // An address is found by its description, which for an address typed without one is its
        // type's name from Text(27365) or Text(27363).
        const int email = addresses->FindItem(Text(27365), -1, false);
        ASSERT_GE(email, 0);
        EXPECT_EQ(addresses->GetItemText(email, 2), u"(Default)");
        EXPECT_EQ(addresses->GetItemImage(email), 2);
        EXPECT_EQ(addresses->GetItemText(addresses->FindItem(Text(27363), -1, false), 2), u"North");
        // Cancel closes the recipient dialog without saving.
        Click(d, 2);
    });
    Click(*view, View::kModify);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(AuditRows().size(), 4u) << "Cancel writes nothing";
}

TEST_P(RecipientsPageTest, ModifyRemovesAnAddressInUseAddsOneAndLeavesTheThirdAlone) {
    Open();
    AddAnnLee();
    const auto stored = StoredAddresses();
    const std::int32_t email = stored[0].first;
    // A message row now refers to the e-mail address, so deleting that address triggers the in-use
    // question.
    Sql("INSERT INTO MOX_MESSAGERECIPIENT (MOX_MESSAGEID, MOX_RECIPIENTADDRESSID) VALUES (1, " + std::to_string(email) + ")");
    const std::size_t auditBefore = AuditRows().size();

    // The recorder answers Yes to that question.
    Messages().Answer(MessageAnswer::Yes);
    // The queued step deletes the e-mail address and opens the address dialog for the step queued
    // after it, then presses OK.
    steps.push_back([&](CQelDialog& d) {
        CQelListCtl* addresses = Addresses(d);
        addresses->SelectItem(addresses->FindItem(Text(27365), -1, false));
        Click(d, RecipientDialog::IDC_DELETE_ADDRESS);
        Click(d, RecipientDialog::IDC_ADD_ADDRESS);
        Click(d, 1);
    });
    steps.push_back([](CQelDialog& d) {
        EXPECT_TRUE(korva::test::Control<QComboBox>(d, AddressDialog::IDC_TYPE)->isEnabled());
        Type(d, AddressDialog::IDC_ADDRESS, "ann@home.example");
        Type(d, AddressDialog::IDC_DESCRIPTION, "Home");
        Click(d, 1);
    });
    Click(*view, View::kModify);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27367})) << "the address is in use";

    const auto after = StoredAddresses();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].second, u"5551234");
    EXPECT_EQ(after[1].second, u"ann@home.example");
    // The new address receives an identifier above that of the older address at index 1.
    EXPECT_GT(after[1].first, stored[1].first) << "a fresh identifier";
    const auto snapshot = korva::test::TableSnapshot(Db());
    // Snapshot rows of the message recipient table begin with its name followed by a bar, so
    // counting that prefix counts the table's rows.
    EXPECT_EQ(std::count_if(snapshot.begin(), snapshot.end(),
                            [](const std::string& row) { return row.rfind("MOX_MESSAGERECIPIENT|", 0) == 0; }),
              0)
        << "the removed address's message rows went with it";
    const auto audit = AuditRows();
    ASSERT_EQ(audit.size(), auditBefore + 3) << "names, the removed and the added address; none for the pager";
    EXPECT_EQ(audit[auditBefore].operation, 6);
    EXPECT_EQ(audit[auditBefore + 1].operation, 7);
    EXPECT_EQ(audit[auditBefore + 2].operation, 4);

    // An address no message names asks the plain question; declining keeps it.
    Messages().Clear();
    steps.push_back([](CQelDialog& d) {
        CQelListCtl* addresses = Addresses(d);
        // Row 0 is selected and deleted; the list still holding two rows shows the declined
        // question kept it, and Cancel then closes the dialog.
        addresses->SelectItem(0);
        Click(d, RecipientDialog::IDC_DELETE_ADDRESS);
        EXPECT_EQ(addresses->GetItemCount(), 2);
        Click(d, 2);
    });
    Click(*view, View::kModify);
    // This address is not in use, so the question asked differs from the in-use one above.
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27357}));
    EXPECT_EQ(Messages().Messages()[0].defaultAnswer, MessageAnswer::No);
}

TEST_P(RecipientsPageTest, TheRecipientDialogRefusesNamesOfBlanksAndKeepsItsButtonsToTheSelection) {
    Open();
    steps.push_back([](CQelDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdU16String(), Text(27410));
        // Modify and Delete start disabled because no address is selected; Add is available at
        // once.
        EXPECT_FALSE(korva::test::IsEnabled(d, RecipientDialog::IDC_MODIFY_ADDRESS)) << "no address selected";
        EXPECT_FALSE(korva::test::IsEnabled(d, RecipientDialog::IDC_DELETE_ADDRESS));
        EXPECT_TRUE(korva::test::IsEnabled(d, RecipientDialog::IDC_ADD_ADDRESS));
        EXPECT_EQ(Edit(d, RecipientDialog::IDC_LAST_NAME)->maxLength(), 32);
        Click(d, 1);  // all names empty
        Type(d, RecipientDialog::IDC_FIRST_NAME, "   ");
        // Both OK clicks, the first on empty names and the second on blanks only, report the same
        // message.
        Click(d, 1);  // blanks only
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        Click(d, 2);
    });
    Click(*view, View::kAdd);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27347, 27347}));
    EXPECT_EQ(list->GetItemCount(), 0);
    // The one audit row left is the device added in Open.
    EXPECT_EQ(AuditRows().size(), 1u) << "only the device";
}

TEST_P(RecipientsPageTest, ARecipientDeletedMeanwhileIsReportedAndLeavesTheList) {
    Open();
    AddAnnLee();
    // The recipient is deleted behind the page's back while it is still listed.
    Sql("DELETE FROM MOX_RECIPIENT");
    // No step is queued, so the test fails if the recipient dialog opens for the recipient that is
    // gone.
    Click(*view, View::kModify);
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27417}));
    EXPECT_EQ(list->GetItemCount(), 0) << "the list shows what the database holds";
    EXPECT_EQ(page->GetState(), AcCfgViewing);
}

TEST_P(RecipientsPageTest, DeleteAsksAndAnotherInstallationsRecipientStaysUntouched) {
    Open();
    AddAnnLee();
    // The recorder takes the default No, so nothing is deleted.
    Click(*view, View::kDelete);  // No, the default
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27361}));
    EXPECT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(page->GetState(), AcCfgViewing);

    Messages().Answer(MessageAnswer::Yes);
    Click(*view, View::kDelete);
    EXPECT_EQ(list->GetItemCount(), 0);
    // Deleting the recipient removed its address rows too.
    EXPECT_TRUE(StoredAddresses().empty());

    // The open view loaded before this insert, so a new view is built to list the recipient of
    // installation 8.
    Sql("INSERT INTO MOX_RECIPIENT (MOX_RECIPIENTID, LASTNAME, QEL_DBID) VALUES (77, 'Remote', 8)");
    auto reopened = MakeView();
    reopened->GetSheet()->SetActivePage(2);
    // The list is looked up from the reopened view, which shows the recipients page after
    // SetActivePage(2).
    auto* remoteList = korva::test::Control<CQelListCtl>(*reopened, Page::IDC_RECIPIENT_LIST);
    ASSERT_EQ(remoteList->GetItemCount(), 1);
    remoteList->SelectItem(0);
    EXPECT_TRUE(remoteList->HasItemOverlay(0));
    EXPECT_FALSE(korva::test::IsEnabled(*reopened, View::kModify));
    EXPECT_FALSE(korva::test::IsEnabled(*reopened, View::kDelete));
}

TEST_P(RecipientsPageTest, AFailedSaveIsReportedAndNothingOfItStays) {
    Open();
    // The condition limits the failure to the insert of the pager address's row, so the save fails
    // partway through.
    korva::test::InjectFailure(Db(), GetParam(), "MOX_RECIPIENTADDRESS", "INSERT", "NEW.ADDRESS = '5551234'");
    const auto before = korva::test::TableSnapshot(Db());
    // All queued steps still run; the failure surfaces only when the recipient dialog's OK saves.
    AddAnnLee();
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{60020})) << "the database error";
    // The unchanged snapshot shows that neither the recipient nor its e-mail address stays.
    EXPECT_EQ(korva::test::TableSnapshot(Db()), before);
    EXPECT_EQ(list->GetItemCount(), 0);
}

// Runs each TEST_P above once for every parameter the macro supplies.
MOX_INSTANTIATE_DATA_TEST(RecipientsPageTest);
