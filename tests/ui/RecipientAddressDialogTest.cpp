#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "devices/moxPagingDeviceSettings.h"
#include "recipients/moxRecipientAddress.h"
#include "MOXResources.h"
#include "support/SettingsTest.h"
#include "ui/UiTest.h"
#include "ui/config/moxRecipientAddressDialog.h"

namespace {

using korva::test::Control;
using Dialog = CmoxRecipientAddressDialog;

std::u16string Text(std::uint32_t id) { return korva::resources::LoadString(id); }

class RecipientAddressDialogTest : public korva::test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        if (IsSkipped()) return;
        korva::test::Application();
        m_messages = korva::test::MessageRecorder::Install();
        // E-mail devices 901 (another installation) and 902, 903 (this one); paging devices North, South.
        Execute("INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) VALUES (901, 'Foreign mail', 3, 8)");
        Execute("INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) VALUES (902, 'Mail A', 3, 3)");
        Execute("INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, QEL_DBID) VALUES (903, 'Mail B', 3, 3)");
        CmoxPagingDeviceSettings paging(&Db(), &User());
        paging.Add({u"North", u"WS", u"/n"}, &m_north);
        paging.Add({u"South", u"WS", u"/s"}, &m_south);
    }
    void TearDown() override {
        if (m_messages) m_messages->Uninstall();
        SettingsTest::TearDown();
    }
    static std::vector<QString> Items(QComboBox* combo) {
        std::vector<QString> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
        return items;
    }

    std::shared_ptr<korva::test::MessageRecorder> m_messages;
    CmoxPagingDeviceRow m_north, m_south;
};

TEST_P(RecipientAddressDialogTest, NewAddressStartsAsEmailAndTheTypeSwitchRefillsTheDevices) {
    CmoxRecipientAddress address;
    Dialog dialog(&User(), address, Dialog::ModeAdd);
    auto* type = Control<QComboBox>(&dialog, Dialog::kTypeCombo);
    auto* devices = Control<QComboBox>(&dialog, Dialog::kDeviceCombo);
    auto* description = Control<QLineEdit>(&dialog, Dialog::kDescriptionEdit);
    ASSERT_TRUE(type && devices && description);
    EXPECT_EQ(dialog.windowTitle().toStdU16String(), Text(27412));
    EXPECT_EQ(type->currentData().toInt(), 3);
    EXPECT_EQ(description->text().toStdU16String(), Text(27365));
    EXPECT_EQ(Items(devices), (std::vector<QString>{"Mail A", "Mail B"})) << "only this installation's e-mail devices";
    EXPECT_EQ(devices->currentText(), "Mail A");
    EXPECT_EQ(description->maxLength(), 64);
    EXPECT_FALSE(Control<QWidget>(&dialog, Dialog::kDefaultCheck)->isVisibleTo(&dialog));

    description->setText("typed by the user");
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Up);  // to the pager type, as a user would
    EXPECT_EQ(type->currentData().toInt(), 2);
    EXPECT_EQ(Items(devices), (std::vector<QString>{"North", "South"}));
    EXPECT_EQ(devices->currentIndex(), 0);
    EXPECT_EQ(description->text().toStdU16String(), Text(27363)) << "the description is reset to the type's name";

    Control<QLineEdit>(&dialog, Dialog::kAddressEdit)->setText("  5551234 ");
    devices->setCurrentIndex(1);
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(address.GetAddress(), u"5551234");
    EXPECT_EQ(address.GetAddressType(), moxAddressPaging);
    EXPECT_EQ(address.GetDeviceID(), m_south.id);
    EXPECT_EQ(address.GetDescription(), Text(27363));
    EXPECT_TRUE(m_messages->shown.empty());
}

TEST_P(RecipientAddressDialogTest, ModifyKeepsTheTypeAndPreselectsTheDevice) {
    CmoxRecipientAddress address(1, 44, u"ann@example.com", moxAddressEmail, 903, u" Office ", 1);
    Dialog dialog(&User(), address, Dialog::ModeModify);
    EXPECT_EQ(dialog.windowTitle().toStdU16String(), Text(27413));
    EXPECT_FALSE(Control<QComboBox>(&dialog, Dialog::kTypeCombo)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(&dialog, Dialog::kDeviceCombo)->currentText(), "Mail B");
    EXPECT_EQ(Control<QLineEdit>(&dialog, Dialog::kDescriptionEdit)->text(), "Office");
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(address.GetIsDefault(), 0) << "the dialog always stores 0";
    EXPECT_EQ(address.GetIsDevice(), 1);
    EXPECT_EQ(address.GetRecipientID(), 44);

    // A device gone (or of another installation) gives the first one offered.
    CmoxRecipientAddress foreign(0, 0, u"x@example.com", moxAddressEmail, 901, u"", 0);
    Dialog other(&User(), foreign, Dialog::ModeModify);
    EXPECT_EQ(Control<QComboBox>(&other, Dialog::kDeviceCombo)->currentText(), "Mail A");
}

TEST_P(RecipientAddressDialogTest, EveryFailingCheckShowsItsMessageAndTheDialogStaysOpen) {
    CmoxRecipientAddress address(0, 0, u"old", moxAddressEmail, 0, u"", 0);
    Dialog dialog(&User(), address, Dialog::ModeAdd);
    Execute("DELETE FROM MOX_DEVICE");
    QTest::keyClick(Control<QComboBox>(&dialog, Dialog::kTypeCombo), Qt::Key_Up);  // no paging device left
    Control<QLineEdit>(&dialog, Dialog::kDescriptionEdit)->clear();
    Control<QLineEdit>(&dialog, Dialog::kAddressEdit)->setText("   ");
    Control<QPushButton>(&dialog, 1)->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_messages->shown, (std::vector<std::u16string>{Text(27351), Text(27353), Text(27355)}));
    EXPECT_EQ(address.GetAddress(), u"old") << "nothing taken before OK succeeds";
}

MOX_INSTANTIATE_DATA_TEST(RecipientAddressDialogTest);

}  // namespace
