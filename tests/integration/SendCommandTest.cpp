// `mox send` and `mox email-device` as users run them: the real program in an installation made
// by `mox init`, sending to a real SMTP server (aiosmtpd) on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "devices/moxDevice.h"
#include "host/data/OdbcSetup.h"
#include "host/data/moxDeviceRecordSet.h"
#include "support/MoxProgram.h"
#include "support/SmtpServer.h"
#include "support/StoredRecipients.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using korva::test::RunMox;
using korva::test::SmtpServer;
using korva::test::Values;

// Credentials the aiosmtpd server accepts. SetDevice stores kUser and the password on the device,
// and the failure test checks that no password turns up in output or in the log.
const std::string kUser = "alarm-user";
const std::string kPassword = "s3cret-Pa55";

// Each test gets its own installation made by `mox init`, so settings written with `mox reg set`
// and `mox email-device set` never carry over into the next test.
class SendCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static counter gives each SetUp in the process a fresh directory name
        // (send-installation-1, send-installation-2, ...), so no test starts from an installation
        // another test has changed.
        static std::atomic<int> counter{0};
        m_home = korva::test::TestHome() / ("send-installation-" + std::to_string(++counter));
        const auto init = RunMox(m_home, {"init"});
        // Every later command needs the installation. A failed init stops the test here and prints
        // mox's stderr.
        ASSERT_EQ(init.status, 0) << init.err;
    }

    // Runs the real mox program against this test's installation. The input text is fed to the
    // program's standard input, which --password-stdin reads.
    korva::test::Outcome Mox(const std::vector<std::string>& args, const std::string& input = {}) const {
        return RunMox(m_home, args, input);
    }

    // Points the installation's e-mail device at the local server on the given port. The password
    // goes through stdin, followed by a newline, so it never appears in the process arguments.
    void SetDevice(std::uint16_t port, const std::string& password) const {
        const auto set = Mox({"email-device", "set", "--host", "127.0.0.1", "--port", std::to_string(port),
                              "--workstation", "ALARMSRV", "--user", kUser, "--password-stdin", "--sender-address",
                              "alarms@site.example.com"},
                             password + "\n");
        ASSERT_EQ(set.status, 0) << set.err;
        // Only stdout is searched here. The failure test searches stderr and the log for the
        // password separately.
        EXPECT_EQ(set.out.find(password), std::string::npos) << "the password was printed";
    }

    fs::path m_home;
};

TEST_F(SendCommandTest, UnconfiguredInstallationAndBadArgumentsSayWhatToFix) {
    // No e-mail device is set yet, so send must fail with status 1. The error names the missing
    // configuration and points the user at the agent's log file.
    const auto unconfigured = Mox({"send", "--to", "ops@site.example.com", "--subject", "s", "--body", "b"});
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_NE(unconfigured.err.find("SMTP Server is not configured!"), std::string::npos) << unconfigured.err;
    EXPECT_NE(unconfigured.err.find("MOXEmailAgent.log"), std::string::npos) << unconfigured.err;

    // Each row is a command that must be refused, paired with the option its error message has to
    // name.
    struct Row {
        std::vector<std::string> args;
        const char* names;
    };
    // The rows cover: a missing --to, --subject or --body; a --priority of "high"; an --attach
    // path that does not exist; --image without --html; port 40000; and a sender address without
    // an at sign.
    const Row rows[] = {
        {{"send", "--subject", "s", "--body", "b"}, "--to"},
        {{"send", "--to", "a@b.com", "--body", "b"}, "--subject"},
        {{"send", "--to", "a@b.com", "--subject", "s"}, "--body"},
        {{"send", "--to", "a@b.com", "--subject", "s", "--body", "b", "--priority", "high"}, "--priority"},
        {{"send", "--to", "a@b.com", "--subject", "s", "--body", "b", "--attach", "/no/such/file"}, "--attach"},
        {{"send", "--to", "a@b.com", "--subject", "s", "--body", "b", "--image", "x.gif"}, "--html"},
        {{"email-device", "set", "--host", "h", "--port", "40000"}, "--port"},
        {{"email-device", "set", "--host", "h", "--sender-address", "no-at-sign"}, "--sender-address"},
    };
    for (const auto& row : rows) {
        const auto outcome = Mox(row.args);
        // Any non-zero status passes. What each row pins down is that stderr names the option at
        // fault.
        EXPECT_NE(outcome.status, 0) << row.names;
        EXPECT_NE(outcome.err.find(row.names), std::string::npos) << outcome.err;
    }
}

TEST_F(SendCommandTest, DeliversInPriorityOrderOverStartTls) {
    // The batch lists the priority 5 message first and the priority 250 one second. The server
    // must receive ALARM first, which shows that the higher number goes out first.
    SmtpServer server(kUser, kPassword);
    // Skips rather than fails on a machine where aiosmtpd cannot be started.
    if (!server.SkipReason().empty()) GTEST_SKIP() << server.SkipReason();
    ASSERT_TRUE(server.Running());
    // STARTTLS is required. The test server's CA file is set next so its certificate verifies.
    ASSERT_EQ(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "starttls"}).status, 0);
    ASSERT_EQ(Mox({"reg", "set", "SMTPCAFile", "REG_SZ", server.CAFile()}).status, 0);
    SetDevice(server.Port("starttls"), kPassword);

    const fs::path batch = m_home / "batch.txt";
    // A blank line separates the two records. The temporary ofstream is destroyed at the end of
    // the statement, which flushes and closes the file before mox reads it.
    std::ofstream(batch) << "to: low@site.example.com\nsubject: routine\nbody: low\npriority: 5\n\n"
                            "to: high@site.example.com\nsubject: ALARM\nbody: high\npriority: 250\n";
    const auto sent = Mox({"send", "--batch", batch.string()});
    ASSERT_EQ(sent.status, 0) << sent.err;
    // Summaries are numbered from 1 in arrival order, so summary 1 is the first mail delivered.
    ASSERT_EQ(server.MessageCount(), 2u);
    const auto first = server.ReadSummary(1);
    EXPECT_EQ(Values(first, "subject"), std::vector<std::string>{"ALARM"});
    // "yes" shows the session was upgraded to TLS, and the auth value shows the login used kUser.
    EXPECT_EQ(Values(first, "tls"), std::vector<std::string>{"yes"});
    EXPECT_EQ(Values(first, "auth"), std::vector<std::string>{kUser});
    EXPECT_EQ(Values(server.ReadSummary(2), "subject"), std::vector<std::string>{"routine"});
}

// --html with --attach once reported "sent" and dropped the files; they now follow the HTML
// and the picture, and Python's email package decodes every part to the original bytes.
TEST_F(SendCommandTest, HtmlMailKeepsItsPictureAndAttachments) {
    SmtpServer server(kUser, kPassword);
    if (!server.SkipReason().empty()) GTEST_SKIP() << server.SkipReason();
    ASSERT_TRUE(server.Running());
    // Plain SMTP with no TLS, so only the MIME structure of the mail is under test.
    ASSERT_EQ(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "none"}).status, 0);
    SetDevice(server.Port("plain"), kPassword);
    const fs::path picture = m_home / "visitor.png";
    const fs::path report = m_home / "report.bin";
    std::ofstream(picture, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n not really a picture", 29);
    std::string bytes(5000, '\0');
    // i * 13 % 256 fills 5000 bytes that include zero and high byte values, so any text-mode or
    // NUL-terminated handling would change the reported size. For example, i = 0 gives 0 and i =
    // 20 gives 260 % 256 = 4.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 256);
    std::ofstream(report, std::ios::binary) << bytes;

    // Each expected part summary starts with content type, file name and content ID, separated by
    // a tab that the summary writes escaped as backslash-t. The picture part is named
    // visitor1.png, not visitor.png.
    struct Row {
        bool withPicture;
        std::vector<std::string> partStarts;  // content type, file name, content ID
    } rows[] = {
        {true, {"text/html\\t\\t", "image/png\\tvisitor1.png\\t10123456789", "application/octet-stream\\treport.bin\\t"}},
        {false, {"text/html\\t\\t", "application/octet-stream\\treport.bin\\t"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.withPicture);
        std::vector<std::string> args = {"send", "--to", "ops@site.example.com", "--subject", "Visitor", "--body",
                                         "Visitor: Ann Lee\\nVISIT TIME IN 09:41", "--html", "--attach", report.string()};
        if (row.withPicture) args.insert(args.end(), {"--image", picture.string()});
        // Counting messages before each send lets both rows share one server and read only the
        // newly arrived mail.
        const std::size_t before = server.MessageCount();
        const auto sent = Mox(args);
        ASSERT_EQ(sent.status, 0) << sent.err;
        ASSERT_EQ(server.MessageCount(), before + 1);
        const auto parts = Values(server.ReadSummary(before + 1), "part");
        ASSERT_EQ(parts.size(), row.partStarts.size());
        // rfind(prefix, 0) == 0 is a starts-with test, applied to each part in order.
        for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i].rfind(row.partStarts[i], 0), 0u) << parts[i];
        // The attachment is the last part in both rows, and its summary ends with the decoded size
        // of 5000 bytes.
        EXPECT_TRUE(parts.back().ends_with("\\t5000")) << parts.back();
        if (row.withPicture) {
            EXPECT_TRUE(parts[1].ends_with("\\t29")) << parts[1];
        }
    }
}

TEST_F(SendCommandTest, WrongPasswordAndUnreachableServerFailWithAReason) {
    SmtpServer server(kUser, kPassword);
    if (!server.SkipReason().empty()) GTEST_SKIP() << server.SkipReason();
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "none"}).status, 0);

    // The device now holds a wrong password. The server answers 535, and that reply code reaches
    // stderr while the wrong password itself must not.
    SetDevice(server.Port("plain"), "not-the-password");
    const auto refused = Mox({"send", "--to", "ops@site.example.com", "--subject", "s", "--body", "b"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Failed to connect to SMTP server!  Server's response: 535"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("not-the-password"), std::string::npos);

    SetDevice(1, kPassword);  // nothing listens on port 1
    const auto unreachable = Mox({"send", "--to", "ops@site.example.com", "--subject", "s", "--body", "b"});
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("refused"), std::string::npos) << unreachable.err;
    // Neither failed attempt may have delivered anything.
    EXPECT_EQ(server.MessageCount(), 0u);
    // Both the wrong and the right password are searched for in the agent's log, since the agent
    // writes its failures there.
    const std::string log = korva::test::ReadAll(m_home / "log" / "MOXEmailAgent.log");
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
}

// Stored recipients are named by address identifier or by recipient name, and resolved as the
// operator's selection resolves them: a name that fits two recipients, or an unknown identifier,
// is refused before anything is sent. An address on the default device is sent like any other:
// mox send delivers through the installation's e-mail device.
TEST_F(SendCommandTest, SendsToStoredAddressesNamedByIdentifierOrRecipient) {
    SmtpServer server(kUser, kPassword);
    if (!server.SkipReason().empty()) GTEST_SKIP() << server.SkipReason();
    ASSERT_TRUE(server.Running());
    ASSERT_EQ(Mox({"reg", "set", "SMTPSecurity", "REG_SZ", "none"}).status, 0);
    SetDevice(server.Port("plain"), kPassword);
    {
        korva::host::data::DataSource source;
        source.file = m_home / "korva.db";
        CQelDatabase db(korva::host::data::DriverConnectString(source));
        CmoxDeviceRecordSet devices(&db);
        // The e-mail device that SetDevice made is found by type. Its ID is given to two of the
        // three stored addresses.
        devices.SetDeviceTypeFilter(moxDeviceEmail);
        devices.Open();
        ASSERT_FALSE(devices.IsEOF());
        const std::int32_t device = devices.m_MOX_DEVICEID;
        devices.Close();
        korva::test::StoredRecipients stored(&db);
        // Two recipients share the surname Lee so that `--recipient Lee` fits both. Address 1002
        // uses device 0, the default device.
        stored.AddRecipient(100, u"Lee", u"Ann");
        stored.AddRecipient(101, u"Lee", u"Tom");
        stored.AddRecipient(102, u"Chan", u"Bo");
        stored.AddAddress(1000, 100, u"ann.lee@site.example.com", moxAddressEmail, device, u"Office");
        stored.AddAddress(1001, 101, u"tom.lee@site.example.com", moxAddressEmail, device, u"Office");
        stored.AddAddress(1002, 102, u"bo.chan@site.example.com", moxAddressEmail, 0, u"Office");
    }

    // Status 2 is used both for the ambiguous name and for the unknown identifier. The server
    // count check below shows nothing was sent for either.
    const auto ambiguous = Mox({"send", "--recipient", "Lee", "--subject", "s", "--body", "b"});
    EXPECT_EQ(ambiguous.status, 2);
    EXPECT_NE(ambiguous.err.find("names 2 recipients"), std::string::npos) << ambiguous.err;
    const auto unknown = Mox({"send", "--address-id", "999", "--subject", "s", "--body", "b"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("999"), std::string::npos) << unknown.err;
    EXPECT_EQ(server.MessageCount(), 0u);

    // One literal --to, two identifiers joined by a comma, and a lower-case "ann lee" that still
    // finds the stored recipient. Four addresses in all give four separate messages.
    const auto sent = Mox({"send", "--to", "ops@site.example.com", "--address-id", "1001,1002", "--recipient",
                           "ann lee", "--subject", "Door 4 forced", "--body", "Hall B"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    ASSERT_EQ(server.MessageCount(), 4u);
    std::vector<std::string> rcpts;
    for (std::size_t i = 1; i <= 4; ++i) {
        for (const auto& r : Values(server.ReadSummary(i), "rcpt")) rcpts.push_back(r);
    }
    // Only the set of recipients is checked, so the list is sorted before comparing.
    std::sort(rcpts.begin(), rcpts.end());
    EXPECT_EQ(rcpts, (std::vector<std::string>{"ann.lee@site.example.com", "bo.chan@site.example.com",
                                               "ops@site.example.com", "tom.lee@site.example.com"}));
}

}  // namespace
