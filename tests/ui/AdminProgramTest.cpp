// mox-admin and mox user as users run them, and the e-mail device configured on the devices view
// of a `mox init` installation: what the page saves is what `mox email-device show` prints and
// what `mox send` delivers with.

#include <gtest/gtest.h>

#include <memory>

#include "host/app/AcsUser.h"
#include "host/app/MessageRecorder.h"
#include "host/app/QelApp.h"
#include "base/WideString.h"
#include "host/data/DynamicRecordset.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "support/MoxProgram.h"
#include "support/SmtpServer.h"
#include "support/TempHome.h"
#include "support/TestDatabase.h"
#include "support/UiTest.h"
#include "ui/config/moxEMailDevicesPage.h"

namespace {

namespace fs = std::filesystem;
using korva::test::RunMox;
using Page = CmoxEMailDevicesPage;
using View = CQelAcConfigView;

// Each test gets its own installation folder under the process's TestHome, numbered by a static
// counter (admin-installation-1, -2, ...), and initialised by running `mox init` as a separate
// program. me is the login name the programs see for the account running the tests, which the
// checks below expect to be the installation's first user.
class AdminProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        home = korva::test::TestHome() / ("admin-installation-" + std::to_string(++counter));
        const auto init = RunMox(home, {"init"});
        ASSERT_EQ(init.status, 0) << init.err;
        me = korva::base::ToUtf8(CAcsUser::CurrentLoginName());
    }
    // MOX_ADMIN_BINARY runs against this test's home; Mox runs the mox program there, with
    // optional standard input.
    korva::test::Outcome Admin(const std::vector<std::string>& args) {
        return korva::test::RunProgram(MOX_ADMIN_BINARY, home, args);
    }
    korva::test::Outcome Mox(const std::vector<std::string>& args, const std::string& input = {}) {
        return RunMox(home, args, input);
    }

    fs::path home;
    std::string me;
};

}  // namespace

// The account that ran init is admitted with all three permissions; once it has removed itself,
// the check fails with status 1 and names the command that adds it back, and a folder with no
// installation points to mox init.
TEST_F(AdminProgramTest, OnlyUsersOfTheInstallationGetIn) {
    const auto admitted = Admin({"--check"});
    EXPECT_EQ(admitted.status, 0) << admitted.err;
    EXPECT_NE(admitted.out.find(me + " may use the devices view (permissions: add,modify,delete)"), std::string::npos)
        << admitted.out;

    // A colleague gets the modify permission; the first account leaves.
    ASSERT_EQ(Mox({"user", "add", "colleague", "--full-name", "A Colleague", "--grant", "modify"}).status, 0);
    const auto removed = Mox({"user", "remove", me});
    ASSERT_EQ(removed.status, 0) << removed.err;
    const auto refused = Admin({"--check"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is not a user of this installation"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("mox user add " + me), std::string::npos) << refused.err;

    // nowhere is a sibling of home that is never created.
    const auto noInstallation = korva::test::RunProgram(MOX_ADMIN_BINARY, home.parent_path() / "nowhere", {"--check"});
    EXPECT_EQ(noInstallation.status, 1);
    EXPECT_NE(noInstallation.err.find("mox init"), std::string::npos) << noInstallation.err;
}

TEST_F(AdminProgramTest, UserCommandNeedsModifyAuditsAndKeepsAnAdministrator) {
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* says;  // in the output or the error
    };
    // The rows run in order on one installation and each depends on what the earlier rows left. me
    // cannot revoke or lose modify while the only holder; once jane holds it, me may drop all
    // permissions, and after that me may no longer remove jane but may still list, where jane
    // shows add,modify,delete.
    const Row rows[] = {
        {{"user", "add", "jane", "--grant", "add,delete"}, 0, "jane is a user now"},
        {{"user", "add", "jane"}, 1, "already a user"},
        {{"user", "add", "two words"}, 1, "not a login name"},
        {{"user", "grant", "jane", "add"}, 0, "nothing to change"},
        {{"user", "grant", "jane", "rule"}, 2, "unknown permission"},
        {{"user", "grant", "ghost", "add"}, 1, "not a user"},
        {{"user", "revoke", me, "modify"}, 1, "last user with the 'modify' permission"},
        {{"user", "remove", me}, 1, "last user with the 'modify' permission"},
        {{"user", "grant", "jane", "modify"}, 0, "holds the permissions now"},
        {{"user", "revoke", me, "all"}, 0, "no longer holds"},
        // Without the modify permission this account may only look.
        {{"user", "remove", "jane"}, 1, "may not manage users"},
        {{"user", "list"}, 0, "add,modify,delete"},
    };
    for (const auto& row : rows) {
        const auto outcome = Mox(row.args);
        EXPECT_EQ(outcome.status, row.status) << row.args[1] << " " << row.args[2] << "\n" << outcome.err;
        EXPECT_NE((outcome.out + outcome.err).find(row.says), std::string::npos)
            << row.args[1] << ": " << outcome.out << outcome.err;
    }
    // The audit table is read directly from the installation's korva.db after the programs have
    // exited.
    CQelDatabase db;
    korva::host::data::DataSource source;
    source.file = home / "korva.db";
    db.OpenEx(korva::host::data::DriverConnectString(source), CQelDatabase::noOdbcDialog);
    CDynamicRecordset audit(u"QEL_AUDIT", &db);
    audit.AddAllColumnsToSet(u"QEL_AUDIT");
    audit.Open();
    std::vector<std::u16string> texts;
    for (; !audit.IsEOF(); audit.MoveNext()) {
        // Every audit row written by the user commands carries the same object type.
        EXPECT_EQ(audit.GetColDataLong(u"QEL_AUDIT", u"OBJECTTYPE"), 38);
        texts.push_back(audit.GetColDataString(u"QEL_AUDIT", u"TEXT"));
    }
    const std::u16string self = korva::base::FromUtf8(me);
    // Only changes are audited: the refused rows and the grant with nothing to change write
    // nothing, leaving jane's add, the grant of modify to jane and me's revoke of all.
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"jane(,add,delete)", u"jane(add,delete) to jane(add,modify,delete)",
                                                  self + u"(add,modify,delete) to " + self + u"()"}));
}

// Saves an e-mail device through the real devices view in this process, then checks with separate
// mox processes that the saved values are shown and used to send through a local SMTP server with
// STARTTLS.
TEST_F(AdminProgramTest, TheDeviceSavedOnThePageIsWhatTheCommandLineShowsAndSendsWith) {
    korva::test::SmtpServer server("alarm-user", "s3cret-Pa55");
    // A server that cannot start fails the test with its reason.
    ASSERT_TRUE(server.SkipReason().empty()) << server.SkipReason();
    ASSERT_TRUE(server.Running());
    // The security mode and CA file are set so that mox send uses STARTTLS and checks the test
    // server's certificate against that CA file.
    ASSERT_EQ(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "starttls"}).status, 0);
    ASSERT_EQ(Mox({"reg", "set", "SMTPCAFile", "REG_SZ", server.CAFile()}).status, 0);

    {
        // This process as mox-admin on that installation: its settings, keys and database.
        korva::test::ScopedEnv installation("KORVA_HOME", home.string());
        CQelDatabase db;
        korva::host::data::DataSource source;
        source.file = home / "korva.db";
        db.OpenEx(korva::host::data::DriverConnectString(source), CQelDatabase::noOdbcDialog);
        // This process's application now works on the installation's database; it is unset again
        // before db goes out of scope.
        CQelApp::GetApp()->SetAppDatabase(&db);
        CAcsUser user(&db);
        auto recorder = std::make_shared<korva::host::MessageRecorder>();
        korva::host::ScopedMessageService installed(recorder);
        auto view = CQelAcConfigView::CreateView("CmoxDevicesView");
        view->SetUser(&user);
        ASSERT_TRUE(view->OnInitialUpdate());
        view->show();
        // Modify puts the e-mail page into editing so the fields accept typing.
        korva::test::Click(*view, View::kModify);
        const std::pair<int, QString> fields[] = {
            {Page::IDC_HOST, "127.0.0.1"},
            {Page::IDC_PORT, QString::number(server.Port("starttls"))},
            {Page::IDC_WORKSTATION, "ALARMSRV"},
            {Page::IDC_USERNAME, "alarm-user"},
            {Page::IDC_PASSWORD, "s3cret-Pa55"},
            {Page::IDC_PASSWORD_CONFIRM, "s3cret-Pa55"},
            {Page::IDC_SENDER_ADDRESS, "alarms@site.example.com"},
        };
        // Fields are looked up in the page: the paging devices page uses the same identifiers.
        for (const auto& [id, text] : fields) korva::test::Type(*view->GetActivePage(), id, text);
        korva::test::Click(*view, View::kApply);
        // An empty recorder shows that Apply raised no message box, and the page returning to
        // viewing shows the save went through.
        EXPECT_TRUE(recorder->Messages().empty());
        EXPECT_EQ(view->GetActivePage()->GetState(), AcCfgViewing);
        // The view goes first, while the application's database is still set and db still open.
        view.reset();
        CQelApp::GetApp()->SetAppDatabase(nullptr);
    }

    const auto shown = Mox({"email-device", "show"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The password and its confirmation are not printed, and the sender name shown was never typed
    // on the page.
    EXPECT_EQ(shown.out, "name:           E-mail server\n"
                         "host:           127.0.0.1\n"
                         "port:           " + std::to_string(server.Port("starttls")) + "\n"
                         "workstation:    ALARMSRV\n"
                         "user:           alarm-user\n"
                         "sender address: alarms@site.example.com\n"
                         "sender name:    Alarm notification\n");
    const auto sent = Mox({"send", "--to", "ops@site.example.com", "--subject", "Door 4 forced", "--body", "Hall B"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_EQ(server.MessageCount(), 1u);
    // The SMTP server saw one message, authenticated as the user typed on the page, so the
    // password stored by the page was what mox send used.
    EXPECT_EQ(korva::test::Values(server.ReadSummary(1), "auth"), std::vector<std::string>{"alarm-user"});
}
