// The recipient address dialog on a real database: the type and device choices, the description
// that follows the type, and validation that shows every failing check.

#include <gtest/gtest.h>

#include <QComboBox>

#include "devices/moxPagingDeviceSettings.h"
#include "recipients/moxRecipientAddress.h"
#include "support/SettingsTest.h"
#include "support/UiTest.h"
#include "ui/config/moxRecipientAddressDialog.h"
#include "MOXResources.h"

namespace {

using korva::test::Click;
using korva::test::Edit;
using korva::test::Type;
using Dialog = CmoxRecipientAddressDialog;

// Runs the recipient address dialog modally on a database prepared in SetUp. SetUp inserts three
// e-mail device rows, one of them in installation 8, and adds two paging devices through the
// settings class. Each test passes Run a function that the modal driver calls with the open
// dialog. The function reads and sets controls and clicks button 1 or 2; the test then checks the
// result DoModal returned and what the dialog wrote into the address object. Text turns a string
// identifier into the resource text the dialog is expected to show.
std::u16string Text(std::uint32_t id) { return korva::resources::LoadString(id); }

std::vector<QString> Items(QComboBox* combo) {
    // Collects the combo's item texts in display order so a whole list can be compared in one
    // expectation.
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
}

class RecipientAddressDialogTest : public korva::test::UiDataTest {
protected:
    void SetUp() override {
        UiDataTest::SetUp();
        // When the base fixture skipped this parameter, nothing is inserted.
        if (IsSkipped()) return;
        user = &MakeUser();
        // E-mail devices 901 (another installation), 902 and 903; paging devices North and South.
        for (const char* row : {"(901, 'Foreign mail', 3, 8)", "(902, 'Mail A', 3, 3)", "(903, 'Mail B', 3, 3)"})
            korva::test::ExecuteSql(Db(), std::string("INSERT INTO MOX_DEVICE (MOX_DEVICEID, NAME, MOX_DEVICETYPE, "
                                                      "QEL_DBID) VALUES ") + row);
        CmoxPagingDeviceSettings paging(&Db(), user);
        // north and south receive the identifiers the settings class assigned, for comparison with
        // GetDeviceID.
        paging.Add({u"North", u"WS", u"/n"}, &north);
        paging.Add({u"South", u"WS", u"/s"}, &south);
    }
    // Runs the dialog on `address` with `drive` in place of the user.
    int Run(CmoxRecipientAddress& address, Dialog::Mode mode, std::function<void(CQelDialog&)> drive) {
        // The driver is in scope before DoModal, so the modal loop hands the open dialog to drive;
        // the dialog edits address in place.
        korva::test::ScopedModalDriver driver(std::move(drive));
        Dialog dialog(user, address, mode);
        return dialog.DoModal();
    }
    static QComboBox* Combo(CQelDialog& d, int id) { return korva::test::Control<QComboBox>(d, id); }
    // Chooses the pager type as a user does.
    static void ChoosePager(CQelDialog& d) {
        QComboBox* type = Combo(d, Dialog::IDC_TYPE);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // dialog's handler as a user's choice would.
        type->setCurrentIndex(0);
        emit type->activated(0);
    }

    CAcsUser* user = nullptr;
    CmoxPagingDeviceRow north, south;
};

}  // namespace

TEST_P(RecipientAddressDialogTest, ANewAddressStartsAsEmailAndTheTypeSwitchRefillsTheDevices) {
    CmoxRecipientAddress address;
    const int result = Run(address, Dialog::ModeAdd, [&](CQelDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdU16String(), Text(27412));
        EXPECT_EQ(Combo(d, Dialog::IDC_TYPE)->currentData().toInt(), 3);
        EXPECT_EQ(Edit(d, Dialog::IDC_DESCRIPTION)->text().toStdU16String(), Text(27365));
        // Foreign mail, device 901 of installation 8, is left out.
        EXPECT_EQ(Items(Combo(d, Dialog::IDC_DEVICE)), (std::vector<QString>{"Mail A", "Mail B"}))
            << "only this installation's e-mail devices";
        EXPECT_EQ(Combo(d, Dialog::IDC_DEVICE)->currentText(), "Mail A");
        EXPECT_EQ(Edit(d, Dialog::IDC_ADDRESS)->maxLength(), 64);
        EXPECT_EQ(Edit(d, Dialog::IDC_DESCRIPTION)->maxLength(), 64);
        EXPECT_FALSE(korva::test::Control(d, Dialog::IDC_DEFAULT)->isVisible());

        // A description is typed first so the test can show that changing the type overwrites it.
        Type(d, Dialog::IDC_DESCRIPTION, "typed by the user");
        ChoosePager(d);
        EXPECT_EQ(Items(Combo(d, Dialog::IDC_DEVICE)), (std::vector<QString>{"North", "South"}));
        EXPECT_EQ(Combo(d, Dialog::IDC_DEVICE)->currentIndex(), 0);
        EXPECT_EQ(Edit(d, Dialog::IDC_DESCRIPTION)->text().toStdU16String(), Text(27363))
            << "the description is reset to the type's name";
        Combo(d, Dialog::IDC_DEVICE)->setCurrentIndex(1);
        // The blanks around the number are trimmed before the address is stored.
        Type(d, Dialog::IDC_ADDRESS, "  5551234 ");
        Click(d, 1);
    });
    EXPECT_EQ(result, CQelDialog::IDOK);
    EXPECT_EQ(address.GetAddress(), u"5551234");
    EXPECT_EQ(address.GetAddressType(), moxAddressPaging);
    EXPECT_EQ(address.GetDeviceID(), south.id);
    EXPECT_EQ(address.GetDescription(), Text(27363));
    EXPECT_TRUE(Messages().StringIds().empty());
}

TEST_P(RecipientAddressDialogTest, ModifyKeepsTheTypeAndPreselectsTheDevice) {
    CmoxRecipientAddress address(1, 44, u"ann@example.com", moxAddressEmail, 903, u" Office ", 1);
    EXPECT_EQ(Run(address, Dialog::ModeModify,
                  [](CQelDialog& d) {
                      EXPECT_EQ(d.windowTitle().toStdU16String(), Text(27413));
                      EXPECT_FALSE(Combo(d, Dialog::IDC_TYPE)->isEnabled());
                      EXPECT_EQ(Combo(d, Dialog::IDC_DEVICE)->currentText(), "Mail B");
                      EXPECT_EQ(Edit(d, Dialog::IDC_DESCRIPTION)->text(), "Office");
                      Click(d, 1);
                  }),
              CQelDialog::IDOK);
    // The address was built with 1 in that position and still comes back 0.
    EXPECT_EQ(address.GetIsDefault(), 0) << "the dialog always stores 0";
    EXPECT_EQ(address.GetIsDevice(), 1);
    EXPECT_EQ(address.GetRecipientID(), 44);

    // A device of another installation (or gone) gives the first one offered.
    CmoxRecipientAddress foreign(0, 0, u"x@example.com", moxAddressEmail, 901, u"", 0);
    Run(foreign, Dialog::ModeModify,
        [](CQelDialog& d) { EXPECT_EQ(Combo(d, Dialog::IDC_DEVICE)->currentText(), "Mail A"); });
}

TEST_P(RecipientAddressDialogTest, EveryFailingCheckShowsItsMessageAndTheDialogStaysOpen) {
    CmoxRecipientAddress address(0, 0, u"old", moxAddressEmail, 0, u"", 0);
    const int result = Run(address, Dialog::ModeAdd, [&](CQelDialog& d) {
        // Every device row is deleted while the dialog is open, so choosing the pager type refills
        // an empty device list.
        korva::test::ExecuteSql(Db(), "DELETE FROM MOX_DEVICE");
        ChoosePager(d);  // no paging device left
        Type(d, Dialog::IDC_DESCRIPTION, "");
        Type(d, Dialog::IDC_ADDRESS, "   ");
        Click(d, 1);
        // A single OK reports all three failing checks, in this order.
        EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{27351, 27353, 27355}));
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
        Click(d, 2);
    });
    EXPECT_EQ(result, CQelDialog::IDCANCEL);
    EXPECT_EQ(address.GetAddress(), u"old") << "Cancel leaves the address as it was";
}

MOX_INSTANTIATE_DATA_TEST(RecipientAddressDialogTest);
