// The e-mail agent end to end: messages from the queue's callers to a real SMTP server
// (aiosmtpd), the login rotation with its log entries, connection security from the settings,
// and the failures a site meets (no server, wrong password, no device configured). A scripted
// peer stands in where a real server will not misbehave on request.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "devices/moxEmailDeviceSettings.h"
#include "host/app/AcsUser.h"
#include "host/app/Installation.h"
#include "host/app/QelApp.h"
#include "mail/ScriptedPeer.h"
#include "mail/agent/moxEmailAgent.h"
#include "messages/moxMessage.h"
#include "platform/InstallationKeys.h"
#include "platform/QelRegistry.h"
#include "support/SmtpServer.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using korva::base::FromUtf8;
using korva::test::Escape;
using korva::test::SmtpServer;
using korva::test::Values;

// The same credentials are used to start aiosmtpd and to log in from the agents built by Agent().
const std::string kUser = "alarm-user";
const std::string kPassword = "s3cret-Pa55";

// Reads the file as lines. A file that does not exist yields an empty list, because the first
// getline already fails.
std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The agent's log: the entries written since the fixture started, as "line text".
class AgentLog {
public:
    // Counts the log's lines at construction, so Entries returns only the lines appended
    // afterwards. Create it right before the call whose log output the test checks.
    AgentLog() : m_start(ReadLines(File()).size()) {}
    static fs::path File() { return korva::host::Installation::LogFolder() / "MOXEmailAgent.log"; }
    std::vector<std::string> Entries() const {
        const auto lines = ReadLines(File());
        std::vector<std::string> entries;
        for (std::size_t i = m_start; i < lines.size(); ++i) {
            // Keeps only the text after " moxEmailAgent:" (15 characters), so a line "stamp
            // moxEmailAgent:157 text" becomes "157 text". Lines without that marker are kept
            // whole.
            const auto at = lines[i].find(" moxEmailAgent:");
            entries.push_back(at == std::string::npos ? lines[i] : lines[i].substr(at + 15));
        }
        return entries;
    }

private:
    std::size_t m_start;
};

// Writes a machine-wide string value under the agent's settings key. The test fails if the write
// does not succeed.
void SetSetting(const std::u16string& name, const std::u16string& value) {
    CQelRegistry settings(FALSE, u"SOFTWARE\\Korva\\Ostrel", HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(settings.SetStringValue(name, value, true));
}

void DeleteSetting(const std::u16string& name) {
    CQelRegistry settings(FALSE, u"SOFTWARE\\Korva\\Ostrel", HKEY_LOCAL_MACHINE);
    // The result is ignored, so deleting a value that is not there is harmless.
    settings.DeleteValue(name);
}

class EmailAgentTest : public ::testing::Test {
protected:
    // Runs once for the suite: it calls TestHome first, then creates the installation keys at
    // their default file before any test runs.
    static void SetUpTestSuite() {
        korva::test::TestHome();
        korva::crypto::CreateInstallationKeys(korva::crypto::InstallationKeys::DefaultFile(), true);
    }

    // Every test starts with the four SMTP settings removed and security set to "none", so the
    // plain listener is used without TLS unless a test changes that.
    void SetUp() override {
        for (const char16_t* name : {u"SMTPAuthentication", u"SMTPSecurity", u"SMTPVerifyCertificate", u"SMTPCAFile"})
            DeleteSetting(name);
        SetSetting(u"SMTPSecurity", u"none");
    }

    // A server that refuses the `excluded` login mechanisms; skips the test when it cannot run.
    SmtpServer& Server(const std::string& excluded = {}) {
        // Replaces the previous server, if any. excluded is a comma-separated list of login
        // mechanisms, such as "LOGIN,PLAIN", that this server refuses.
        m_server = std::make_unique<SmtpServer>(kUser, kPassword, excluded);
        return *m_server;
    }

    // The listener's port as UTF-16 text, as the device settings fields expect it.
    std::u16string Port(const std::string& listener) const { return FromUtf8(std::to_string(m_server->Port(listener))); }

    // An agent aimed at the loopback port of the named listener, with sender "Alarm Server". With
    // withLogin false the user name is empty, and the auth value of 635 confirms that no login
    // took place.
    CmoxEmailAgent Agent(const std::string& listener, bool withLogin) const {
        const std::u16string user = withLogin ? FromUtf8(kUser) : u"";
        const std::u16string password = FromUtf8(kPassword);
        return CmoxEmailAgent(u"127.0.0.1", m_server->Port(listener), user.c_str(), password.c_str(), u"Alarm Server",
                              u"alarms@site.example", false);
    }

    // The newest mail, since summaries are numbered from 1 up to MessageCount.
    SmtpServer::Summary Last() const { return m_server->ReadSummary(m_server->MessageCount()); }

    std::unique_ptr<SmtpServer> m_server;
};

// Skips when aiosmtpd cannot be started, and otherwise requires it to be running. The do/while(0)
// wrapper makes the macro behave as one statement after an if.
#define REQUIRE_SERVER(server)                                          \
    do {                                                                \
        if (!(server).SkipReason().empty()) GTEST_SKIP() << (server).SkipReason(); \
        ASSERT_TRUE((server).Running()) << "aiosmtpd did not start";    \
    } while (0)

TEST_F(EmailAgentTest, QueuedMessageArrivesWithItsSubjectAndBody) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    CmoxEmailAgent agent = Agent("plain", false);
    CmoxMessage message;
    // The text before the first CR LF becomes the subject. The ö in it arrives as its UTF-8 bytes,
    // C3 B6.
    message.SetData(u"Door 4 forced \u00f6ffnet\r\nDoor 4 in hall B was forced open.\r\nGuard informed.");
    // The recipient has a display name, but the envelope recipient is only the address inside the
    // angle brackets.
    message.SetRecipientAddress(CmoxRecipientAddress(0, 0, u"Ops <ops@site.example>", moxAddressEmail, 0, u"", 0));
    AgentLog log;
    ASSERT_EQ(agent.Send(&message), 1) << korva::base::ToUtf8(agent.GetLastError());
    const auto summary = Last();
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{"Door 4 forced \xC3\xB6" "ffnet"});
    EXPECT_EQ(Values(summary, "rcpt"), std::vector<std::string>{"ops@site.example"});
    EXPECT_EQ(Values(summary, "from"), std::vector<std::string>{"Alarm Server <alarms@site.example>"});
    // The body arrives with a CR LF added at its end.
    EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape("Door 4 in hall B was forced open.\r\nGuard informed.\r\n")});
    EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{""});
    // A successful send writes nothing to the agent's log.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(EmailAgentTest, SubjectSplitDropsOnlyACarriageReturn) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    CmoxEmailAgent agent = Agent("plain", false);
    struct Row {
        std::u16string data;
        std::string subject;
        std::string body;
    };
    // Worked examples: "Fire alarm\nZone 3" splits at the line feed into the subject "Fire alarm"
    // and the body "Zone 3". Text with no line feed gives an empty subject and sends everything as
    // the body.
    const Row rows[] = {
        {u"Fire alarm\nZone 3", "Fire alarm", "Zone 3\r\n"},  // a lone line feed keeps the whole subject
        {u"no line feed at all", "", "no line feed at all\r\n"},
    };
    for (const auto& row : rows) {
        CmoxMessage message;
        message.SetData(row.data);
        message.SetRecipientAddress(CmoxRecipientAddress(0, 0, u"ops@site.example", moxAddressEmail, 0, u"", 0));
        ASSERT_EQ(agent.Send(&message), 1);
        const auto summary = Last();
        EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{row.subject});
        EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape(row.body)});
    }
}

TEST_F(EmailAgentTest, AttachmentsAndEmbeddedPictureDecodeToTheOriginalBytes) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    const fs::path dir = korva::test::TestHome() / "attachments";
    fs::create_directories(dir);
    // 70000 bytes of i * 7 % 256. For example, i = 37 gives 259 % 256 = 3.
    std::string report(70000, '\0');
    for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<char>(i * 7 % 256);
    std::ofstream(dir / "report.bin", std::ios::binary) << report;
    std::ofstream(dir / "notes.txt") << "Camera 7 offline\n";

    CmoxEmailAgent agent = Agent("plain", false);
    // Both paths are passed in one string, separated by "; ".
    const std::u16string files = FromUtf8((dir / "report.bin").string() + "; " + (dir / "notes.txt").string());
    ASSERT_EQ(agent.SendWithAttachments(u"ops@site.example", u"Shift report", files.c_str()), 1);
    auto summary = Last();
    const auto parts = Values(summary, "part");
    ASSERT_EQ(parts.size(), 2u);  // the two files; the MIME preamble is not a part
    EXPECT_NE(parts[0].find("report.bin"), std::string::npos);
    EXPECT_NE(parts[0].find("\\t70000"), std::string::npos);
    EXPECT_NE(parts[1].find("notes.txt"), std::string::npos);

    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a picture \x00\x01\x02\xFF\xD9";
    ASSERT_EQ(agent.SendWithEmbededImages(u"ops@site.example", u"Visitor", u"Visitor: Ann Lee\nVISIT TIME IN 09:41",
                                          reinterpret_cast<const BYTE*>(jpeg.data()),
                                          static_cast<std::uint32_t>(jpeg.size()), 10),
              1);
    summary = Last();
    const auto htmlParts = Values(summary, "part");
    ASSERT_EQ(htmlParts.size(), 2u);
    EXPECT_EQ(htmlParts[0].rfind("text/html", 0), 0u) << htmlParts[0];
    EXPECT_EQ(htmlParts[1].rfind("image/jpg\\tvisitor1.jpg\\t10123456789", 0), 0u) << htmlParts[1];
    EXPECT_NE(htmlParts[1].find("\\t" + std::to_string(jpeg.size())), std::string::npos);
    const auto texts = Values(summary, "text");
    ASSERT_FALSE(texts.empty());
    const std::string& html = texts.back();
    // The HTML turns the newline into <br> and refers to the picture by the same content ID its
    // part carries.
    EXPECT_NE(html.find("Visitor: Ann Lee<br><img src=\"cid:10123456789\""), std::string::npos) << html;
}

// A line over SMTP's 998 octets (or a bare CR) once made servers refuse the mail or break the line
// inside a character; it now goes as quoted-printable and decodes to the very same text. A TAB in
// an encoded subject word goes as =09 and reads back as a TAB.
TEST_F(EmailAgentTest, TextSmtpCannotCarryArrivesWhole) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    std::u16string longLine;
    while (korva::base::ToUtf8(longLine).size() < 5000) longLine += u"T\u00fcr \u20ac";
    // The line holding only "." is the text SMTP would otherwise read as the end of the data.
    const std::u16string body = u"Zone 3\r\n" + longLine + u"\r\n.\r\nend";
    ASSERT_GT(korva::base::ToUtf8(longLine).size(), 4999u);
    const std::u16string subject = u"Zone\t3 \u00f6ffnet";
    CmoxEmailAgent agent = Agent("plain", false);
    ASSERT_EQ(agent.Send(u"ops@site.example", subject.c_str(), body.c_str()), 1) << korva::base::ToUtf8(agent.GetLastError());
    const auto summary = Last();
    // The CR LF before the end-of-data line belongs to the text.
    const auto texts = Values(summary, "text");
    ASSERT_EQ(texts.size(), 1u);
    // A plain == is used so that a failure prints only the first 200 characters, not the whole
    // 5000-byte line.
    EXPECT_TRUE(texts[0] == Escape(korva::base::ToUtf8(body) + "\r\n")) << texts[0].substr(0, 200);
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{Escape(korva::base::ToUtf8(subject))});
    // The receiving Python email parser must report no defects in the message.
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
}

// Without a login the client still says EHLO, so a server that offers STARTTLS gets it under the
// default security setting; "none" keeps to plain HELO.
TEST_F(EmailAgentTest, WithoutLoginStartTlsIsUsedWhenOffered) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    SetSetting(u"SMTPCAFile", FromUtf8(server.CAFile()));
    // First the default security setting, then "none", both on the STARTTLS listener and without a
    // login.
    for (const bool none : {false, true}) {
        if (none) SetSetting(u"SMTPSecurity", u"none");
        else DeleteSetting(u"SMTPSecurity");  // the default: starttls-if-offered
        CmoxEmailAgent agent = Agent("starttls", false);
        ASSERT_EQ(agent.Send(u"ops@site.example", u"no login", u"body"), 1) << korva::base::ToUtf8(agent.GetLastError());
        EXPECT_EQ(Values(Last(), "tls"), std::vector<std::string>{none ? "no" : "yes"});
    }
}

// A server's reply reaches the log and the caller with its control characters escaped, so it can
// neither forge log lines nor drive a terminal, and a long one is cut with a mark.
TEST_F(EmailAgentTest, ServerRepliesAreLoggedEscapedAndCut) {
    const std::string longReply = "550-" + std::string(600, 'x') + "\r\n550 " + std::string(2000, 'y') + "\r\n";
    struct Row {
        std::string reply;
        std::string logged;  // what the entry must hold
    } rows[] = {
        {"550 \x1b[2J\x1b]0;owned\x07 no\r\n", "Server's response: 550 \\x1B[2J\\x1B]0;owned\\x07 no."},
        {longReply, "Server's response: 550-" + std::string(508, 'x') + " [... " +
                        std::to_string(longReply.size() - 2 - 512) + " more characters]."},
    };
    for (const auto& row : rows) {
        // The peer sends a greeting, answers HELO, and then answers MAIL with the row's reply.
        // HELO is sent because security is "none" and there is no login.
        mailtest::ScriptedPeer peer([&](mailtest::PeerSession& s) {
            mailtest::Converse(s, {{"", "220 ready\r\n"}, {"HELO", "250 hi\r\n"}, {"MAIL", row.reply}});
        });
        CmoxEmailAgent agent(u"127.0.0.1", peer.Port(), u"", u"", u"", u"alarms@site.example", false);
        AgentLog log;
        EXPECT_EQ(agent.Send(u"ops@site.example", u"s", u"b"), 0);
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        // The caller's GetLastError equals the logged entry without its four-character number
        // prefix.
        EXPECT_EQ(entries[0], "334 Failed to send the SMTP message!  " + row.logged);
        EXPECT_EQ(korva::base::ToUtf8(agent.GetLastError()), entries[0].substr(4));
        peer.Lines();
    }
}

TEST_F(EmailAgentTest, LoginRotationUnderACustomOrderLogsEachFailedMethod) {
    // The custom order "LPC" tries LOGIN and PLAIN first. Both get 504, and each failure is logged
    // before CRAM-MD5 succeeds.
    auto& server = Server("LOGIN,PLAIN");  // only CRAM-MD5, the third of "LPC"
    REQUIRE_SERVER(server);
    SetSetting(u"SMTPAuthentication", u"LPC");
    CmoxEmailAgent agent = Agent("plain", true);
    AgentLog log;
    ASSERT_EQ(agent.Send(u"ops@site.example", u"first", u"body"), 1);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind("219 SMTP authentication failed for method #1!  Server's response: 504", 0), 0u) << entries[0];
    EXPECT_EQ(entries[1].rfind("241 SMTP authentication failed for method #2!  Server's response: 504", 0), 0u) << entries[1];
    EXPECT_EQ(Values(Last(), "auth"), std::vector<std::string>{kUser});

    // The method that worked is tried first next time: no failed logins, nothing logged.
    ASSERT_EQ(agent.Send(u"ops@site.example", u"second", u"body"), 1);
    // The second send adds no entries, so the count stays at 2.
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(EmailAgentTest, DefaultOrderIsNotLoggedMethodByMethod) {
    auto& server = Server("CRAM-MD5,LOGIN");  // only PLAIN, the third of the default order
    REQUIRE_SERVER(server);
    // With "LLP", "lpc" or the setting absent, the methods still go in the order that makes PLAIN
    // the third one tried, and none of the failures before it is logged.
    for (const std::u16string value : {u"LLP", u"lpc", u""}) {
        if (value.empty()) DeleteSetting(u"SMTPAuthentication");
        else SetSetting(u"SMTPAuthentication", value);
        CmoxEmailAgent agent = Agent("plain", true);
        AgentLog log;
        ASSERT_EQ(agent.Send(u"ops@site.example", u"plain login", u"body"), 1);
        EXPECT_TRUE(log.Entries().empty()) << korva::base::ToUtf8(value);
    }
}

TEST_F(EmailAgentTest, WrongPasswordTriesEveryMethodAndFails) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    // Every method in "PCL" gets 535. The three failures are logged by method number, then a final
    // connection failure follows, four entries in all.
    SetSetting(u"SMTPAuthentication", u"PCL");
    const std::u16string user = FromUtf8(kUser);
    CmoxEmailAgent agent(u"127.0.0.1", server.Port("plain"), user.c_str(), u"wrong", u"", u"alarms@site.example", false);
    AgentLog log;
    EXPECT_EQ(agent.Send(u"ops@site.example", u"never", u"body"), 0);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].rfind("219 SMTP authentication failed for method #1!  Server's response: 535", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_EQ(entries[1].rfind("241 SMTP authentication failed for method #2!  Server's response: 535", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_EQ(entries[2].rfind("263 SMTP authentication failed for method #3!  Server's response: 535", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_EQ(entries[3].rfind("268 Failed to connect to SMTP server!  Server's response: 535", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_EQ(server.MessageCount(), 0u);
    // The wrong password must not appear in any entry.
    for (const auto& entry : entries) EXPECT_EQ(entry.find("wrong"), std::string::npos) << "password in the log";
}

TEST_F(EmailAgentTest, StartTlsVerifiesTheServerCertificate) {
    auto& server = Server();
    REQUIRE_SERVER(server);
    // STARTTLS is required, and the server's CA file lets its certificate verify.
    SetSetting(u"SMTPSecurity", u"starttls");
    SetSetting(u"SMTPCAFile", FromUtf8(server.CAFile()));
    CmoxEmailAgent agent = Agent("starttls", true);
    ASSERT_EQ(agent.Send(u"ops@site.example", u"over TLS", u"body"), 1) << korva::base::ToUtf8(agent.GetLastError());
    EXPECT_EQ(Values(Last(), "tls"), std::vector<std::string>{"yes"});

    // Without the server's authority the certificate does not verify: nothing is sent, and the
    // log says why.
    DeleteSetting(u"SMTPCAFile");
    // This agent has no login, so its failure is logged as the "w/o authentication" entry and must
    // mention the certificate.
    CmoxEmailAgent untrusting = Agent("starttls", false);
    AgentLog log;
    EXPECT_EQ(untrusting.Send(u"ops@site.example", u"refused", u"body"), 0);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("211 Failed to connect to SMTP server w/o authentication!  Server's response: ", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_NE(entries[0].find("certificate"), std::string::npos) << entries[0];
}

TEST_F(EmailAgentTest, UnreachableServerAndEmptyRecipient) {
    // Port 1 on the loopback: nobody listens there.
    CmoxEmailAgent agent(u"127.0.0.1", 1, u"", u"", u"", u"alarms@site.example", false);
    AgentLog log;
    // An empty recipient makes Send return 0 without logging anything.
    EXPECT_EQ(agent.Send(u"", u"s", u"b"), 0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(agent.Send(u"ops@site.example", u"s", u"b"), 0);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind("211 Failed to connect to SMTP server w/o authentication!  Server's response: ", 0), 0u) << entries[0] << " | " << (entries.size() > 1 ? entries[1] : "");
    EXPECT_NE(entries[0].find("refused"), std::string::npos) << entries[0];

    // A name that does not resolve says so, not "No route to host".
    CmoxEmailAgent unresolved(u"no-such-host.invalid", 25, u"", u"", u"", u"alarms@site.example", false);
    EXPECT_EQ(unresolved.Send(u"ops@site.example", u"s", u"b"), 0);
    const std::string error = korva::base::ToUtf8(unresolved.GetLastError());
    // The error names the unresolvable host in quotes and does not mention a route.
    EXPECT_NE(error.find("The host name could not be resolved: \"no-such-host.invalid\""), std::string::npos) << error;
    EXPECT_EQ(error.find("route"), std::string::npos) << error;
}

// An agent built from a user reads the installation's e-mail device at every send, with the
// password decrypted from the database.
TEST_F(EmailAgentTest, UserAgentReadsTheInstallationsDevice) {
    // The server offers only LOGIN.
    auto& server = Server("CRAM-MD5,PLAIN");
    REQUIRE_SERVER(server);
    auto database = korva::test::TestDatabase::Create(korva::test::Backend::SQLite);
    auto db = database->Connect();
    // The user-built agent reads the application database set here. It is reset to nullptr at the
    // end of the test.
    CQelApp::GetApp()->SetAppDatabase(db.get());
    CAcsUser user(u"tester", db.get(), CQelAcsSystemOptions(7), CAcsUser::ConfigurationPermissions());
    CmoxEmailAgent agent(&user);

    AgentLog log;
    // No device exists yet, so the send fails with the "not configured" entry.
    EXPECT_EQ(agent.Send(u"ops@site.example", u"s", u"b"), 0);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0], "157 SMTP Server is not configured!");

    CmoxEmailDeviceSettings settings(db.get(), &user);
    CmoxEmailDeviceFields fields;
    CmoxEmailDeviceSettings::SetDefaults(fields);
    fields.host = u"127.0.0.1";
    fields.port = Port("plain");
    fields.workstation = u"ALARMSRV";
    fields.userName = FromUtf8(kUser);
    fields.password = fields.passwordConfirmation = FromUtf8(kPassword);
    fields.senderAddress = u"alarms@site.example.com";
    // Validate returns no value for valid fields. Otherwise its stringId is printed.
    ASSERT_FALSE(CmoxEmailDeviceSettings::Validate(fields).has_value()) << CmoxEmailDeviceSettings::Validate(fields)->stringId;
    ASSERT_EQ(settings.Save(fields), 1);

    // The same agent object now finds the saved device and logs in with the stored password,
    // without being rebuilt.
    EXPECT_EQ(agent.Send(u"ops@site.example", u"from the device", u"b"), 1) << korva::base::ToUtf8(agent.GetLastError());
    EXPECT_EQ(Values(Last(), "auth"), std::vector<std::string>{kUser});
    // Only the sender address was set here. The display name "Alarm notification" comes from
    // elsewhere, since the test never sets one.
    EXPECT_EQ(Values(Last(), "from"), std::vector<std::string>{"Alarm notification <alarms@site.example.com>"});
    CQelApp::GetApp()->SetAppDatabase(nullptr);
}

}  // namespace
