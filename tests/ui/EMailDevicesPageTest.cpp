// The e-mail devices page on a real database, driven as an administrator drives it: by control
// identifier, typing and clicking, with the messages recorded and the audit rows read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>

#include "devices/moxEmailDeviceSettings.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "host/ui/NetBrowse.h"
#include "host/ui/QelAcConfigPage.h"
#include "support/UiTest.h"
#include "ui/config/moxEMailDevicesPage.h"

namespace {

using korva::test::Click;
using korva::test::Edit;
using korva::test::Type;
using Page = CmoxEMailDevicesPage;
using View = CQelAcConfigView;

// Each test opens the view as a user with chosen permissions and works on its active page. view
// owns the widgets; page only points into it and becomes invalid once view is reset.
class EMailDevicesPageTest : public korva::test::UiDataTest {
protected:
    // Defaults to the full configuration permissions; a test passes a narrower set to check
    // read-only behaviour. A failed ASSERT returns from Open only, so the calling test still
    // continues.
    void Open(std::vector<std::uint32_t> permissions = CAcsUser::ConfigurationPermissions()) {
        MakeUser(std::move(permissions));
        view = MakeView();
        ASSERT_NE(view, nullptr);
        // Controls are looked up in the page: the paging devices page uses the same identifiers.
        page = dynamic_cast<Page*>(view->GetActivePage());
        ASSERT_NE(page, nullptr);
    }
    // Modify, fill in a valid device with the given changes, Apply.
    void Enter(const std::map<int, QString>& changes) {
        // Starts from a complete valid device and overlays changes, so a table row varies only the
        // fields it names. Because std::map orders by key, the fields are typed in ascending
        // control id order, not in the order listed. An empty string in changes types an empty
        // field.
        Click(*view, View::kModify);
        std::map<int, QString> fields = {{Page::IDC_NAME, "Mail"},
                                         {Page::IDC_HOST, "smtp.site.example.com"},
                                         {Page::IDC_PORT, "25"},
                                         {Page::IDC_WORKSTATION, "ALARMSRV"},
                                         {Page::IDC_USERNAME, "mailer"},
                                         {Page::IDC_SENDER_ADDRESS, "alarms@site.example.com"},
                                         {Page::IDC_SENDER_NAME, "Alarms"}};
        for (const auto& [id, text] : changes) fields[id] = text;
        for (const auto& [id, text] : fields) Type(*page, id, text);
    }
    // Reads the device row of this database id straight from the table, bypassing the page. An
    // empty result stands both for a missing row, which also records a failure, and for a stored
    // empty password.
    std::u16string StoredPassword() {
        CmoxDeviceRecordSet device(&Db());
        device.SetQelDBIDFilter(kQelDBID);
        device.Open();
        EXPECT_FALSE(device.IsEOF());
        return device.IsEOF() ? u"" : device.GetPassword();
    }
    QString Text(int id) { return Edit(*page, id)->text(); }

    std::unique_ptr<CQelAcConfigView> view;
    Page* page = nullptr;
};

// The nine edits checked as a group for being disabled while viewing and enabled while modifying.
// The check box and browse button are checked on their own.
const std::vector<int> kEdits = {Page::IDC_NAME,     Page::IDC_HOST,          Page::IDC_PORT,
                                 Page::IDC_WORKSTATION, Page::IDC_USERNAME,   Page::IDC_PASSWORD,
                                 Page::IDC_PASSWORD_CONFIRM, Page::IDC_SENDER_ADDRESS, Page::IDC_SENDER_NAME};

}  // namespace

TEST_P(EMailDevicesPageTest, ControlsCarryIdentifiersLimitsAndNames) {
    Open();
    // Keyed by raw control ids, so the numeric identifiers are pinned as well as the lengths.
    const std::map<int, int> limits = {{27372, 64}, {27405, 256}, {27406, 5},  {27373, 32}, {27408, 128},
                                       {27410, 20}, {27411, 20},  {27407, 256}, {27376, 128}};
    for (const auto& [id, limit] : limits) {
        QLineEdit* edit = Edit(*page, id);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), limit) << id;
        EXPECT_FALSE(edit->accessibleName().isEmpty()) << id;
    }
    EXPECT_NE(korva::test::Control<QCheckBox>(*page, Page::IDC_FLAG), nullptr);
    EXPECT_FALSE(korva::test::Control(*page, Page::IDC_BROWSE)->accessibleName().isEmpty());
}

TEST_P(EMailDevicesPageTest, ANewInstallationShowsNothingAndModifyingFillsTheDefaults) {
    Open();
    for (int id : kEdits) {
        EXPECT_TRUE(Text(id).isEmpty()) << id;
        EXPECT_FALSE(korva::test::IsEnabled(*page, id)) << id;
    }
    // Add and Delete stay disabled on an empty installation; only Modify is open.
    EXPECT_FALSE(korva::test::IsEnabled(*view, View::kAdd));
    EXPECT_FALSE(korva::test::IsEnabled(*view, View::kDelete));
    ASSERT_TRUE(korva::test::IsEnabled(*view, View::kModify));

    Click(*view, View::kModify);
    EXPECT_EQ(page->GetState(), AcCfgModifying);
    EXPECT_EQ(Text(Page::IDC_NAME), "E-mail server");
    EXPECT_EQ(Text(Page::IDC_PORT), "25");
    EXPECT_EQ(Text(Page::IDC_SENDER_NAME), "Alarm notification");
    EXPECT_TRUE(Text(Page::IDC_HOST).isEmpty());
    EXPECT_EQ(view->focusWidget(), Edit(*page, Page::IDC_NAME));
    for (int id : kEdits) EXPECT_TRUE(korva::test::IsEnabled(*page, id)) << id;
    EXPECT_TRUE(korva::test::IsEnabled(*page, Page::IDC_BROWSE));

    // Cancel leaves nothing stored.
    Click(*view, View::kCancel);
    EXPECT_TRUE(Text(Page::IDC_NAME).isEmpty());
    // Load gives an empty optional while no device is stored.
    EXPECT_FALSE(CmoxEmailDeviceSettings(&Db(), page->User()).Load().has_value());
}

// Every row starts from the valid device, so the message id tells which check fired. The "name
// blank" row also sets port 0 and expects the name message, so the name is checked before the
// port. Ports 1 and 32767 save while 0 and 40000 fail; letters or an empty port fail, but "25x"
// saves.
TEST_P(EMailDevicesPageTest, ValidationNamesTheFirstBadFieldAndKeepsTheInput) {
    Open();
    struct Row {
        const char* name;
        std::map<int, QString> changes;
        std::uint32_t message;  // 0: saved
        int focus;
    };
    const Row rows[] = {
        {"port 0", {{Page::IDC_PORT, "0"}}, 27406, Page::IDC_PORT},
        {"port letters", {{Page::IDC_PORT, "smtp"}}, 27406, Page::IDC_PORT},
        {"port empty", {{Page::IDC_PORT, ""}}, 27406, Page::IDC_PORT},
        {"port 40000", {{Page::IDC_PORT, "40000"}}, 27406, Page::IDC_PORT},
        {"name blank", {{Page::IDC_NAME, "   "}, {Page::IDC_PORT, "0"}}, 11197, Page::IDC_NAME},
        {"host empty", {{Page::IDC_HOST, ""}}, 27405, Page::IDC_HOST},
        {"workstation blank", {{Page::IDC_WORKSTATION, " "}}, 27325, Page::IDC_WORKSTATION},
        {"passwords differ", {{Page::IDC_PASSWORD, "a"}, {Page::IDC_PASSWORD_CONFIRM, "b"}}, 27409, Page::IDC_PASSWORD},
        {"sender without dot in domain", {{Page::IDC_SENDER_ADDRESS, "alarms@localhost"}}, 27301, Page::IDC_SENDER_ADDRESS},
        {"sender without local part", {{Page::IDC_SENDER_ADDRESS, "@site.com"}}, 27301, Page::IDC_SENDER_ADDRESS},
        {"sender empty", {{Page::IDC_SENDER_ADDRESS, ""}}, 27301, Page::IDC_SENDER_ADDRESS},
        {"port 1", {{Page::IDC_PORT, "1"}}, 0, 0},
        {"port 32767", {{Page::IDC_PORT, "32767"}}, 0, 0},
        {"port 25x", {{Page::IDC_PORT, "25x"}}, 0, 0},
        {"sender address literal", {{Page::IDC_SENDER_ADDRESS, "ops@[10.0.0.1]"}}, 0, 0},
        {"sender dots, dashes, underscores", {{Page::IDC_SENDER_ADDRESS, "a.b-c_d@mail-1.site.info"}}, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared per row so that StringIds holds only this row's message.
        Messages().Clear();
        Enter(row.changes);
        Click(*view, View::kApply);
        // A successful Apply leaves the page viewing, from where the next row's Modify starts.
        if (row.message == 0) {
            EXPECT_TRUE(Messages().Messages().empty());
            EXPECT_EQ(page->GetState(), AcCfgViewing);
            continue;
        }
        EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{row.message}));
        EXPECT_EQ(page->GetState(), AcCfgModifying);
        EXPECT_EQ(view->focusWidget(), Edit(*page, row.focus));
        // The rejected input is still in the edits, not reset to the stored values.
        for (const auto& [id, text] : row.changes) EXPECT_EQ(Text(id), text) << id;
        // Cancel returns to viewing so the next row starts from the same state.
        Click(*view, View::kCancel);
    }
    // "25x" was stored as 25.
    EXPECT_EQ(Text(Page::IDC_PORT), "25");
}

TEST_P(EMailDevicesPageTest, FirstSaveCreatesTheDeviceLaterSavesModifyItBothAudited) {
    Open();
    // NEWPC is not in the database, so saving must create a workstation row; it is found through
    // the device's m_DEVICEID_WORKSTATION.
    Enter({{Page::IDC_WORKSTATION, "NEWPC"}});
    Click(*view, View::kApply);
    ASSERT_EQ(page->GetState(), AcCfgViewing);
    ASSERT_TRUE(Messages().Messages().empty());
    {
        CmoxDeviceRecordSet device(&Db());
        device.SetQelDBIDFilter(kQelDBID);
        device.Open();
        ASSERT_FALSE(device.IsEOF());
        EXPECT_EQ(device.m_MOX_DEVICETYPE, 3);
        EXPECT_EQ(device.m_PORTNUM, 25);
        CWorkstationSet workstation(&Db());
        workstation.SetIDFilter(device.m_DEVICEID_WORKSTATION);
        workstation.Open();
        ASSERT_FALSE(workstation.IsEOF()) << "the unknown workstation was created";
        EXPECT_EQ(workstation.m_NAME, u"NEWPC");
    }
    // Viewing shows what was stored, the password as its placeholder.
    EXPECT_EQ(Text(Page::IDC_HOST), "smtp.site.example.com");
    EXPECT_EQ(Text(Page::IDC_PASSWORD), QString(21, 'x'));

    Click(*view, View::kModify);
    Type(*page, Page::IDC_PORT, "587");
    // Space toggles the check box. It shows up in the audit text as the trailing value changing
    // from 0 to 1.
    QTest::keyClick(korva::test::Control<QCheckBox>(*page, Page::IDC_FLAG), Qt::Key_Space);
    Click(*view, View::kApply);
    ASSERT_EQ(page->GetState(), AcCfgViewing);

    // Two rows on object 36: operation 4 with seven values, then operation 6 as old "to" new. The
    // modify text carries the flag as an eighth value, and the port goes from 25 to 587.
    const auto audit = AuditRows();
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].operation, 4);
    EXPECT_EQ(audit[0].object, 36);
    EXPECT_EQ(audit[0].text, u"Mail(1,smtp.site.example.com,25,NEWPC,mailer,alarms@site.example.com,Alarms)");
    EXPECT_EQ(audit[1].operation, 6);
    EXPECT_EQ(audit[1].object, 36);
    EXPECT_EQ(audit[1].text,
              u"Mail(1,smtp.site.example.com,25,NEWPC,mailer,alarms@site.example.com,Alarms,0) to "
              u"Mail(1,smtp.site.example.com,587,NEWPC,mailer,alarms@site.example.com,Alarms,1)");
}

TEST_P(EMailDevicesPageTest, ThePasswordPlaceholderKeepsClearingRemovesTrailingBlanksStay) {
    Open();
    Enter({{Page::IDC_PASSWORD, "secret"}, {Page::IDC_PASSWORD_CONFIRM, "secret"}});
    Click(*view, View::kApply);
    ASSERT_EQ(StoredPassword(), u"secret");

    // Shown as 21 "x" in both edits; saving them untouched keeps the password.
    Click(*view, View::kModify);
    EXPECT_EQ(Text(Page::IDC_PASSWORD), QString(21, 'x'));
    EXPECT_EQ(Text(Page::IDC_PASSWORD_CONFIRM), QString(21, 'x'));
    Type(*page, Page::IDC_HOST, "smtp2.site.example.com");
    Click(*view, View::kApply);
    // Only the host was changed, so the placeholder in both edits leaves the stored password as it
    // was.
    EXPECT_EQ(StoredPassword(), u"secret");

    // Trailing blanks differ: accepted, stored as the password edit holds it.
    Click(*view, View::kModify);
    Type(*page, Page::IDC_PASSWORD, "pw  ");
    Type(*page, Page::IDC_PASSWORD_CONFIRM, "pw");
    Click(*view, View::kApply);
    ASSERT_TRUE(Messages().Messages().empty());
    EXPECT_EQ(StoredPassword(), u"pw  ");

    // Both cleared: the empty password.
    Click(*view, View::kModify);
    Type(*page, Page::IDC_PASSWORD, "");
    Type(*page, Page::IDC_PASSWORD_CONFIRM, "");
    // The placeholder has 21 characters, one more than the 20 the edit accepts, so no typed
    // password can equal it.
    EXPECT_EQ(Edit(*page, Page::IDC_PASSWORD)->maxLength(), 20) << "the typing limit binds again";
    Click(*view, View::kApply);
    EXPECT_EQ(StoredPassword(), u"");
    // No audit text from any save in this test contains the password.
    for (const auto& row : AuditRows()) EXPECT_EQ(row.text.find(u"secret"), std::u16string::npos);
}

TEST_P(EMailDevicesPageTest, ALongWorkstationNameIsShortenedWithANoticeAndSaved) {
    Open();
    // The name has 23 characters.
    Enter({{Page::IDC_WORKSTATION, "ALARM-SERVER-BUILDING-7"}});
    Click(*view, View::kApply);
    // Notice 60025 is the only message, and the save still goes through with the first 15
    // characters kept.
    EXPECT_EQ(Messages().StringIds(), (std::vector<std::uint32_t>{60025}));
    EXPECT_EQ(page->GetState(), AcCfgViewing);
    EXPECT_EQ(Text(Page::IDC_WORKSTATION), "ALARM-SERVER-BU");
}

TEST_P(EMailDevicesPageTest, BrowsePutsTheChosenComputerIntoTheWorkstationEdit) {
    Open();
    Click(*view, View::kModify);
    // Stands in for the browse dialog: types into control 60032 and clicks control 1, the pair
    // that NetBrowseTest uses to accept a typed name.
    korva::test::ScopedModalDriver driver([](CQelDialog& dialog) {
        korva::test::Type(dialog, 60032, "GATE-PC");
        korva::test::Click(dialog, 1);
    });
    Click(*page, Page::IDC_BROWSE);
    EXPECT_EQ(Text(Page::IDC_WORKSTATION), "GATE-PC");
}

TEST_P(EMailDevicesPageTest, AUserWithoutTheModifyPermissionOnlyViews) {
    {
        // The device is saved directly through the settings as an admin, so the restricted user
        // has something to view. Save returns 1 here.
        CAcsUser admin(u"admin", &Db(), CQelAcsSystemOptions(kQelDBID), CAcsUser::ConfigurationPermissions());
        CmoxEmailDeviceFields fields;
        CmoxEmailDeviceSettings::SetDefaults(fields);
        fields.host = u"smtp.site.example.com";
        fields.workstation = u"ALARMSRV";
        fields.senderAddress = u"alarms@site.example.com";
        ASSERT_EQ(CmoxEmailDeviceSettings(&Db(), &admin).Save(fields), 1);
    }
    // This user has add and delete but not modify, yet every view button is disabled.
    Open({CAcsUser::kPermissionAdd, CAcsUser::kPermissionDelete});
    EXPECT_EQ(Text(Page::IDC_HOST), "smtp.site.example.com");
    for (int id : {View::kAdd, View::kModify, View::kDelete, View::kApply, View::kCancel})
        EXPECT_FALSE(korva::test::IsEnabled(*view, id)) << id;
    // The page itself refuses the push and stays viewing, so a call that bypasses the disabled
    // button changes nothing.
    EXPECT_FALSE(page->PushButton(CQelAcConfigPage::ModifyButton));
    EXPECT_EQ(page->GetState(), AcCfgViewing);
    for (int id : kEdits) EXPECT_FALSE(korva::test::IsEnabled(*page, id)) << id;
}

MOX_INSTANTIATE_DATA_TEST(EMailDevicesPageTest);
