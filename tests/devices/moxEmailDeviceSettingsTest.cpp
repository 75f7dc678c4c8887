/*
 * Checks CmoxEmailDeviceSettings. Validate takes the form fields and returns either nothing or the
 * first failure, as a string identifier and the field to blame. It can also shorten a long
 * workstation name and report this through the installed MessageService. Against a real database,
 * Save creates or updates the installation's single e-mail device and its workstation and writes
 * an audit entry. Load gives back the fields with the password replaced by a placeholder.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "devices/moxEmailDeviceSettings.h"
#include "host/app/AcsUser.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/WorkstationSet.h"
#include "host/data/moxDeviceRecordSet.h"
#include "support/TestDatabase.h"

namespace {

using Field = CmoxEmailDeviceSettings::Field;

// A field set that passes validation. Each row in the table below changes one field of it.
CmoxEmailDeviceFields ValidFields() {
    CmoxEmailDeviceFields f;
    f.name = u"Mail";
    f.host = u"smtp.site.example.com";
    f.port = u"25";
    f.workstation = u"ALARMSRV";
    f.senderAddress = u"alarms@site.example.com";
    return f;
}

// Collects the texts passed to ShowError, so a test can count the notices instead of having them
// shown.
class Recorder : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override { shown.emplace_back(text); }
    std::vector<std::u16string> shown;
};

}  // namespace

TEST(EmailDeviceSettingsTest, ValidationStopsAtTheFirstBadField) {
    struct Row {
        const char* name;
        void (*edit)(CmoxEmailDeviceFields&);
        std::optional<std::uint32_t> stringId;
        Field field;
    };
    // Rows that pass also name Field::Name, but it is never compared because no failure comes
    // back. The checks run in field order, so each bad field is reported with its own string
    // identifier. Accepted ports run from 1 to 32767. "25a" passes because only the leading number
    // is read.
    const Row rows[] = {
        {"valid", [](CmoxEmailDeviceFields&) {}, std::nullopt, Field::Name},
        {"blank name", [](CmoxEmailDeviceFields& f) { f.name = u"  "; }, 11197, Field::Name},
        {"blank host", [](CmoxEmailDeviceFields& f) { f.host = u""; }, 27405, Field::Host},
        {"port 0", [](CmoxEmailDeviceFields& f) { f.port = u"0"; }, 27406, Field::Port},
        {"port letters", [](CmoxEmailDeviceFields& f) { f.port = u"smtp"; }, 27406, Field::Port},
        {"port empty", [](CmoxEmailDeviceFields& f) { f.port = u" "; }, 27406, Field::Port},
        {"port 40000", [](CmoxEmailDeviceFields& f) { f.port = u"40000"; }, 27406, Field::Port},
        {"port 1", [](CmoxEmailDeviceFields& f) { f.port = u"1"; }, std::nullopt, Field::Name},
        {"port 32767", [](CmoxEmailDeviceFields& f) { f.port = u"32767"; }, std::nullopt, Field::Name},
        {"port 25 then a letter", [](CmoxEmailDeviceFields& f) { f.port = u"25a"; }, std::nullopt, Field::Name},
        {"blank workstation", [](CmoxEmailDeviceFields& f) { f.workstation = u" "; }, 27325, Field::Workstation},
        {"passwords differ", [](CmoxEmailDeviceFields& f) { f.password = u"a"; f.passwordConfirmation = u"b"; }, 27409, Field::Password},
        {"passwords differ only by trailing blanks",
         [](CmoxEmailDeviceFields& f) { f.password = u"pw  "; f.passwordConfirmation = u"pw"; }, std::nullopt, Field::Name},
        {"sender without domain dot", [](CmoxEmailDeviceFields& f) { f.senderAddress = u"a@localhost"; }, 27301, Field::SenderAddress},
        {"sender without local part", [](CmoxEmailDeviceFields& f) { f.senderAddress = u"@site.com"; }, 27301, Field::SenderAddress},
        {"sender empty", [](CmoxEmailDeviceFields& f) { f.senderAddress = u""; }, 27301, Field::SenderAddress},
        {"sender address literal", [](CmoxEmailDeviceFields& f) { f.senderAddress = u"ops@[10.0.0.1]"; }, std::nullopt, Field::Name},
        {"sender with dots and dashes", [](CmoxEmailDeviceFields& f) { f.senderAddress = u"a.b-c_d@mail-1.site.org"; }, std::nullopt, Field::Name},
    };
    for (const auto& row : rows) {
        CmoxEmailDeviceFields fields = ValidFields();
        row.edit(fields);
        const auto failure = CmoxEmailDeviceSettings::Validate(fields);
        ASSERT_EQ(failure.has_value(), row.stringId.has_value()) << row.name;
        if (failure) {
            EXPECT_EQ(failure->stringId, *row.stringId) << row.name;
            EXPECT_EQ(failure->field, row.field) << row.name;
        }
    }
}

TEST(EmailDeviceSettingsTest, LongWorkstationNameIsShortenedWithANotice) {
    auto recorder = std::make_shared<Recorder>();
    // Install returns the service it replaced, and it is put back after Validate.
    auto previous = korva::host::MessageService::Install(recorder);
    CmoxEmailDeviceFields fields = ValidFields();
    fields.workstation = u"ALARM-SERVER-BUILDING-7";
    EXPECT_FALSE(CmoxEmailDeviceSettings::Validate(fields).has_value());
    korva::host::MessageService::Install(previous);
    // The name is cut in place to its first 15 characters. Validate then reports no failure and
    // shows exactly one notice.
    EXPECT_EQ(fields.workstation, u"ALARM-SERVER-BU");
    EXPECT_EQ(recorder->shown.size(), 1u);
}

class EmailDeviceSaveTest : public korva::test::DataTest {
protected:
    void SetUp() override {
        DataTest::SetUp();
        if (IsSkipped()) return;
        korva::test::EnsureInstallationKeys();
        // The app-wide database points at this test's database for the run, and TearDown clears it
        // again.
        CQelApp::GetApp()->SetAppDatabase(&Db());
        // The 3 given to CQelAcsSystemOptions is the identifier the test later finds as the
        // device's and the workstation's QEL_DBID.
        m_user = std::make_unique<CAcsUser>(u"admin", &Db(), CQelAcsSystemOptions(3),
                                            CAcsUser::ConfigurationPermissions());
    }
    void TearDown() override {
        CQelApp::GetApp()->SetAppDatabase(nullptr);
        DataTest::TearDown();
    }

    // Returns the TEXT column of every QEL_AUDIT row, in the order the recordset yields them.
    std::vector<std::u16string> AuditTexts() {
        CDynamicRecordset audit(u"QEL_AUDIT", &Db());
        audit.AddAllColumnsToSet(u"QEL_AUDIT");
        audit.Open();
        std::vector<std::u16string> texts;
        for (; !audit.IsEOF(); audit.MoveNext()) texts.push_back(audit.GetColDataString(u"QEL_AUDIT", u"TEXT"));
        return texts;
    }

    std::unique_ptr<CAcsUser> m_user;
};

TEST_P(EmailDeviceSaveTest, FirstSaveCreatesDeviceAndWorkstationLaterSavesModify) {
    CmoxEmailDeviceSettings settings(&Db(), m_user.get());
    // Before the first Save there is no device, so Load gives nothing.
    EXPECT_FALSE(settings.Load().has_value());

    CmoxEmailDeviceFields fields = ValidFields();
    fields.userName = u"mailer";
    fields.password = fields.passwordConfirmation = u"pa ss";
    ASSERT_EQ(settings.Save(fields), 1);
    auto stored = settings.Load();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->workstation, u"ALARMSRV");
    EXPECT_EQ(stored->port, u"25");
    // Load never gives back the stored password, only the placeholder.
    EXPECT_EQ(stored->password, CmoxEmailDeviceSettings::kPasswordPlaceholder);
    {
        CmoxDeviceRecordSet device(&Db());
        device.SetQelDBIDFilter(3);
        device.Open();
        ASSERT_FALSE(device.IsEOF());
        EXPECT_EQ(device.m_MOX_DEVICETYPE, 3);
        EXPECT_EQ(device.GetPassword(), u"pa ss");
    }

    // Saving the shown fields keeps the stored password; a new port and flag are taken.
    stored->port = u"587";
    stored->flag = true;
    // Saving the loaded fields sends the placeholder as the password. This keeps the stored value
    // instead of encrypting the placeholder.
    ASSERT_EQ(settings.Save(*stored), 1);
    {
        CmoxDeviceRecordSet device(&Db());
        device.SetQelDBIDFilter(3);
        device.Open();
        EXPECT_EQ(device.GetPassword(), u"pa ss");
        EXPECT_EQ(device.m_PORTNUM, 587);
        device.MoveNext();
        EXPECT_TRUE(device.IsEOF()) << "one device per installation";
    }
    const auto audit = AuditTexts();
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].find(u"Mail("), 0u);
    EXPECT_NE(audit[0].find(u",smtp.site.example.com,25,ALARMSRV,mailer,alarms@site.example.com,"), std::u16string::npos);
    // The second audit entry holds the old values followed by "to" and the new ones, so 25 appears
    // before 587.
    EXPECT_NE(audit[1].find(u",25,ALARMSRV,mailer,alarms@site.example.com,,0) to Mail("), std::u16string::npos)
        << std::string(audit[1].begin(), audit[1].end());
    EXPECT_NE(audit[1].find(u",587,ALARMSRV,mailer,alarms@site.example.com,,1)"), std::u16string::npos);
    // No audit text may contain the clear password.
    for (const auto& text : audit) EXPECT_EQ(text.find(u"pa ss"), std::u16string::npos) << "password in the audit";

    CWorkstationSet workstations(&Db());
    workstations.SetNameFilter(u"ALARMSRV");
    workstations.Open();
    ASSERT_FALSE(workstations.IsEOF());
    // The first Save created the ALARMSRV workstation under the same identifier as the device.
    EXPECT_EQ(workstations.m_QEL_DBID, 3);
}

MOX_INSTANTIATE_DATA_TEST(EmailDeviceSaveTest);
