// The recipient selection dialog, and the create-message dialog's To button that opens it, as
// real widgets offscreen over real SQLite and PostgreSQL databases.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

#include "MOXResources.h"
#include "OffscreenWidgets.h"
#include "SampleRecipients.h"
#include "host/app/MessageService.h"
#include "support/TestDatabase.h"
#include "ui/compose/moxCreateMessageDialog.h"
#include "ui/compose/moxRecipientSelectionDialog.h"

namespace {

using korva::test::Control;
using korva::test::DataTest;

constexpr int kList = 27397;

class RecordedErrors : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { texts.emplace_back(text); }
    std::vector<std::u16string> texts;
};

class RecipientSelectionDialogTest : public DataTest {
protected:
    static void SetUpTestSuite() { korva::test::EnsureApplication(); }
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        m_language = korva::resources::SetLanguage(korva::resources::Language::English);
        m_previousService = korva::host::MessageService::Install(m_errors);
        korva::test::StoreSampleRecipients(&Db());
        m_data.SetConnectString(u"ODBC;" + Database().ConnectString());
        *m_data.GetAddressTypes() = {moxAddressEmail};
        m_data.SetAllowMultiple(1);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            korva::host::MessageService::Install(m_previousService);
            korva::resources::SetLanguage(m_language);
        }
        DataTest::TearDown();
    }

    static QTreeWidget* List(QWidget* dialog) { return Control<QTreeWidget>(dialog, kList); }
    static QTreeWidgetItem* Row(QTreeWidget* list, int id) {
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id) return list->topLevelItem(i);
        }
        ADD_FAILURE() << "no row for address " << id;
        return nullptr;
    }

    CmoxSelectRecipientsData m_data;
    std::shared_ptr<RecordedErrors> m_errors = std::make_shared<RecordedErrors>();
    std::shared_ptr<korva::host::MessageService> m_previousService;
    korva::resources::Language m_language{};
};

TEST_P(RecipientSelectionDialogTest, ListsTheAddressesSortedWithThoseChosenBeforeSelected) {
    m_data.GetRecipientAddresses()->emplace_back(1005, u"ALARMSRV", u"Tom Lee");
    m_data.SetTitle(u"Notify");
    CmoxRecipientSelectionDialog dialog(m_data);
    EXPECT_EQ(dialog.windowTitle(), "Notify");
    QTreeWidget* list = List(&dialog);
    ASSERT_EQ(list->columnCount(), 5);
    EXPECT_EQ(list->headerItem()->text(0), "Last name");
    EXPECT_EQ(list->headerItem()->text(4), "Address");
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Chan");
    EXPECT_EQ(list->topLevelItem(4)->text(0), "Other");
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->data(0, Qt::UserRole).toInt(), 1005);
    EXPECT_TRUE(Control<QPushButton>(&dialog, 1)->isEnabled());
    EXPECT_EQ(Row(list, 1000)->text(4), "ann@site.example");

    list->clearSelection();
    EXPECT_FALSE(Control<QPushButton>(&dialog, 1)->isEnabled()) << "OK without a selected row";

    // Cancel leaves the choice as it was.
    Row(list, 1000)->setSelected(true);
    Control<QPushButton>(&dialog, 2)->click();
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetId(), 1005);
}

TEST_P(RecipientSelectionDialogTest, OKKeepsAddressesWithAServerAndNamesTheOthers) {
    m_data.GetRecipientAddresses()->emplace_back(1005, u"ALARMSRV", u"Tom Lee");
    CmoxRecipientSelectionDialog dialog(m_data);
    QTreeWidget* list = List(&dialog);
    list->clearSelection();
    Row(list, 1000)->setSelected(true);
    Row(list, 1002)->setSelected(true);  // no device
    Control<QPushButton>(&dialog, 1)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    const CmoxRecipientAddressData& chosen = m_data.GetRecipientAddresses()->front();
    EXPECT_EQ(chosen.GetId(), 1000);
    EXPECT_EQ(chosen.GetServerName(), u"ALARMSRV");
    EXPECT_EQ(chosen.GetDisplayableDescription(), u"Ann M Lee, Office <ann@site.example>");
    ASSERT_EQ(m_errors->texts.size(), 1u);
    EXPECT_NE(m_errors->texts[0].find(u"Bo Chan <bo@site.example>"), std::u16string::npos);
}

TEST_P(RecipientSelectionDialogTest, HiddenAddressesSingleSelectionAndRepeatedTypes) {
    m_data.SetShowAddresses(0);
    m_data.SetAllowMultiple(0);
    *m_data.GetAddressTypes() = {moxAddressPaging, moxAddressPaging};
    CmoxRecipientSelectionDialog dialog(m_data);
    QTreeWidget* list = List(&dialog);
    EXPECT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_EQ(list->topLevelItemCount(), 2);  // the one pager address, listed once per type entry
    list->topLevelItem(0)->setSelected(true);
    Control<QPushButton>(&dialog, 1)->click();
    ASSERT_EQ(m_data.GetRecipientAddresses()->size(), 1u);
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetDisplayableDescription(), u"Ann M Lee, Pager");
    EXPECT_EQ(m_data.GetRecipientAddresses()->front().GetServerName(), u"PAGESRV");
}

TEST_P(RecipientSelectionDialogTest, ToButtonOpensTheSelectionAndOKFollowsIt) {
    CmoxCreateMessageData message;
    CmoxCreateEmailMessageDialog dialog(message, m_data, CmoxCreateMessageDialog::kEmailTemplate, 1);
    auto* ok = Control<QPushButton>(&dialog, 1);
    EXPECT_FALSE(ok->isEnabled());

    korva::test::OnNextModal([this](QWidget* selection) {
        QTreeWidget* list = List(selection);
        Row(list, 1000)->setSelected(true);
        Row(list, 1005)->setSelected(true);
        Control<QPushButton>(selection, 1)->click();
    });
    Control<QPushButton>(&dialog, 27344)->click();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(Control<QLineEdit>(&dialog, 27348)->text(),
              "Ann M Lee, Office <ann@site.example>; Tom Lee <tom@site.example>");

    // Cancelling a second selection changes nothing.
    korva::test::OnNextModal([](QWidget* selection) { Control<QPushButton>(selection, 2)->click(); });
    Control<QPushButton>(&dialog, 27344)->click();
    EXPECT_EQ(m_data.GetRecipientAddresses()->size(), 2u);
    EXPECT_TRUE(ok->isEnabled());

    // A selection that ends with OK and no usable address disables OK again.
    korva::test::OnNextModal([this](QWidget* selection) {
        QTreeWidget* list = List(selection);
        list->clearSelection();
        Row(list, 1002)->setSelected(true);
        Control<QPushButton>(selection, 1)->click();
    });
    Control<QPushButton>(&dialog, 27344)->click();
    EXPECT_TRUE(m_data.GetRecipientAddresses()->empty());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(m_errors->texts.size(), 1u);
}

MOX_INSTANTIATE_DATA_TEST(RecipientSelectionDialogTest);

}  // namespace
