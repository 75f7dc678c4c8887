// The SMTP connection against a real server: aiosmtpd on 127.0.0.1, started by the test, with
// LOGIN, PLAIN and CRAM-MD5, STARTTLS and implicit TLS. What the server received is parsed by
// Python's email package; the tests check that it decodes to what was sent.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "base/WideString.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPConnection.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using korva::base::FromUtf8;
using korva::base::ToUtf8;

constexpr const char* kPython = "/usr/bin/python3";
const std::u16string kUser = u"alarm-user";
const std::u16string kPassword = u"s3cret-Pa55";

int Spawn(const std::vector<std::string>& args, pid_t* background = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    if (background) {
        *background = pid;
        return 0;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the server made of one message: every "key<TAB>value" line of its summary.
using Summary = std::multimap<std::string, std::string>;

std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

std::string Sha256(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    char buf[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

std::vector<std::string> Values(const Summary& summary, const std::string& key) {
    std::vector<std::string> values;
    for (auto [it, end] = summary.equal_range(key); it != end; ++it) values.push_back(it->second);
    return values;
}

class Aiosmtpd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::access(kPython, X_OK) != 0 || Spawn({kPython, "-c", "import aiosmtpd"}) != 0) {
            s_skip = "aiosmtpd is not installed (scripts/install-deps)";
            return;
        }
        char pattern[] = "/tmp/mox-aiosmtpd-XXXXXX";
        s_dir = ::mkdtemp(pattern);
        Spawn({kPython, MOX_INTEGRATION_DIR "/smtp_server.py", s_dir, ToUtf8(kUser), ToUtf8(kPassword)}, &s_pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(s_dir + "/ports") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::ifstream ports(s_dir + "/ports");
        std::string entry;
        while (ports >> entry) {
            const auto eq = entry.find('=');
            s_ports[entry.substr(0, eq)] = static_cast<std::uint16_t>(std::stoi(entry.substr(eq + 1)));
        }
    }

    static void TearDownTestSuite() {
        if (s_pid > 0) {
            ::kill(s_pid, SIGTERM);
            ::waitpid(s_pid, nullptr, 0);
            s_pid = 0;
        }
        // MOX_KEEP_TEST_FILES keeps what the server received, for a look after a failure.
        if (!s_dir.empty() && std::getenv("MOX_KEEP_TEST_FILES") == nullptr) fs::remove_all(s_dir);
    }

    void SetUp() override {
        if (!s_skip.empty()) GTEST_SKIP() << s_skip;
        ASSERT_EQ(s_ports.size(), 3u) << "the server did not start";
    }

    static std::uint16_t Port(const std::string& name) { return s_ports.at(name); }

    static CWTlsOptions TrustTestCA() {
        CWTlsOptions options;
        options.m_sCAFile = s_dir + "/ca.pem";
        return options;
    }

    static CORXSMTPMessage BasicMessage(const std::u16string& subject) {
        CORXSMTPMessage message;
        message.m_From = CORXSMTPAddress(u"Alarm Server", u"alarms@site.example");
        message.AddMultipleRecipients(u"operator@site.example");
        message.m_sSubject = subject;
        message.AddTextBody(u"Door 4 was forced open.\r\n.\r\nEnd.");
        return message;
    }

    // Connects, sends and disconnects; returns the server's summary of what it received.
    static Summary Send(CORXSMTPConnection& connection, const CORXSMTPMessage& message, const std::string& port,
                        int method = CORXSMTPConnection::AUTH_NONE) {
        const std::size_t before = MessageCount();
        connection.SetTimeout(10000);
        connection.Connect(u"127.0.0.1", method, kUser, kPassword, Port(port));
        connection.SendMessage(message);
        connection.Disconnect(true);
        EXPECT_EQ(MessageCount(), before + 1);
        return ReadSummary(before + 1);
    }

    static std::size_t MessageCount() {
        std::size_t n = 0;
        while (fs::exists(s_dir + "/msg-" + std::to_string(n + 1) + ".txt")) ++n;
        return n;
    }

    static Summary ReadSummary(std::size_t n) {
        Summary summary;
        std::ifstream in(s_dir + "/msg-" + std::to_string(n) + ".txt");
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            summary.emplace(line.substr(0, tab), line.substr(tab + 1));
        }
        return summary;
    }

    static inline std::string s_skip;
    static inline std::string s_dir;
    static inline pid_t s_pid = 0;
    static inline std::map<std::string, std::uint16_t> s_ports;
};

TEST_F(Aiosmtpd, HeloWithoutLoginDeliversThePlainMessage) {
    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, BasicMessage(u"Door 4 forced"), "plain");
    EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{""});
    EXPECT_EQ(Values(summary, "mail_from"), std::vector<std::string>{"alarms@site.example"});
    EXPECT_EQ(Values(summary, "rcpt"), std::vector<std::string>{"operator@site.example"});
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{"Door 4 forced"});
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    // The line end before the end-of-data dot belongs to the text.
    EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape("Door 4 was forced open.\r\n.\r\nEnd.\r\n")});
    ASSERT_EQ(Values(summary, "message_id").size(), 1u);
    EXPECT_TRUE(Values(summary, "message_id")[0].ends_with("@site.example>"));
}

TEST_F(Aiosmtpd, EveryLoginMethodWithRightAndWrongPasswords) {
    struct Row {
        int method;
        std::uint32_t wrongPasswordFailure;
    } rows[] = {{CORXSMTPConnection::AUTH_LOGIN, 529},
                {CORXSMTPConnection::AUTH_PLAIN, 534},
                {CORXSMTPConnection::AUTH_CRAM_MD5, 536}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        CORXSMTPConnection connection;
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        const Summary summary = Send(connection, BasicMessage(u"login"), "plain", row.method);
        EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{ToUtf8(kUser)});

        try {
            connection.Connect(u"127.0.0.1", row.method, kUser, u"wrong", Port("plain"));
            ADD_FAILURE() << "logged in with a wrong password";
        } catch (const CORXSMTPException& e) {
            EXPECT_EQ(e.m_hr, korva::mail::MakeResult(row.wrongPasswordFailure, 4));
            EXPECT_TRUE(e.m_sLastResponse.starts_with(u"535")) << ToUtf8(e.m_sLastResponse);
        }
        EXPECT_FALSE(connection.IsConnected());
    }
}

TEST_F(Aiosmtpd, StartTlsAndImplicitTls) {
    for (const auto& [port, security] : {std::pair{"starttls", CORXSMTPConnection::Security::StartTlsIfOffered},
                                         std::pair{"starttls", CORXSMTPConnection::Security::StartTlsRequired},
                                         std::pair{"implicit", CORXSMTPConnection::Security::ImplicitTls}}) {
        SCOPED_TRACE(port);
        CORXSMTPConnection connection;
        connection.SetSecurity(security);
        connection.SetTlsOptions(TrustTestCA());
        const Summary summary = Send(connection, BasicMessage(u"over TLS"), port, CORXSMTPConnection::AUTH_PLAIN);
        EXPECT_EQ(Values(summary, "tls"), std::vector<std::string>{"yes"});
        EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{ToUtf8(kUser)});
    }
    // Without the test's authority the system store does not know the certificate.
    for (const auto& [port, security] : {std::pair{"starttls", CORXSMTPConnection::Security::StartTlsIfOffered},
                                         std::pair{"implicit", CORXSMTPConnection::Security::ImplicitTls}}) {
        SCOPED_TRACE(port);
        CORXSMTPConnection connection;
        connection.SetTimeout(10000);
        connection.SetSecurity(security);
        try {
            connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_PLAIN, kUser, kPassword, Port(port));
            ADD_FAILURE() << "verified an unknown certificate";
        } catch (const CORXSMTPException& e) {
            EXPECT_EQ(korva::mail::ResultFacility(e.m_hr), 7u);
            EXPECT_NE(e.GetErrorMessage().find(u"unknown authority"), std::u16string::npos)
                << ToUtf8(e.GetErrorMessage());
        }
        EXPECT_FALSE(connection.IsConnected());
    }
}

TEST_F(Aiosmtpd, NonAsciiSubjectAndNamesDecodeToTheOriginal) {
    const std::u16string subject =
        u"Alarm: T\u00fcr 4 ge\u00f6ffnet \u2014 Zone S\u00fcd \u2713 \U0001F514 bitte sofort pr\u00fcfen, "
        u"Stra\u00dfe 12, Geb\u00e4ude \u00c4, \u65e5\u672c\u8a9e\u306e\u4ef6\u540d";
    CORXSMTPMessage message = BasicMessage(subject);
    message.m_From = CORXSMTPAddress(u"Zentrale M\u00fcller, Nord", u"alarms@site.example");
    message.AddRecipient(CORXSMTPAddress(u"J\u00f6rg \u00c6r\u00f8", u"joerg@site.example"));
    message.AddRecipient(CORXSMTPAddress(u"Smith, John", u"john@site.example"), CORXSMTPMessage::CC);
    message.AddTextBody(u"Gr\u00fc\u00dfe \u2014 \u00e9t\u00e9 = caf\u00e9\r\n" + std::u16string(120, u'x'));
    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, message, "plain");
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{Escape(ToUtf8(subject))});
    EXPECT_EQ(Values(summary, "from"), std::vector<std::string>{ToUtf8(u"Zentrale M\u00fcller, Nord <alarms@site.example>")});
    EXPECT_EQ(Values(summary, "to"),
              (std::vector<std::string>{"<operator@site.example>", ToUtf8(u"J\u00f6rg \u00c6r\u00f8 <joerg@site.example>")}));
    EXPECT_EQ(Values(summary, "cc"), std::vector<std::string>{"Smith, John <john@site.example>"});
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    EXPECT_EQ(Values(summary, "text"),
              std::vector<std::string>{Escape(ToUtf8(u"Gr\u00fc\u00dfe \u2014 \u00e9t\u00e9 = caf\u00e9\r\n" +
                                                     std::u16string(120, u'x') + u"\r\n"))});
}

TEST_F(Aiosmtpd, AttachmentsDecodeToTheOriginalBytes) {
    const fs::path dir = fs::path(s_dir) / "attachments";
    fs::create_directories(dir);
    std::mt19937 random(11);
    std::map<std::string, std::string> files = {{"empty.bin", ""}, {"log.txt", "line\r\n.\r\nline\n"}};
    std::string big(700001, '\0');
    for (auto& c : big) c = static_cast<char>(random());
    files["camera.jpg"] = big;
    std::u16string list;
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        list += FromUtf8((dir / name).string()) + u";";
    }
    CORXSMTPMessage message = BasicMessage(u"with attachments");
    message.SetMime(true);
    EXPECT_EQ(message.AddMultipleAttachments(list), 3);
    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, message, "plain");
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    // An attachment's header starts with an empty line, which ends the text before it.
    std::vector<std::string> expected = {
        Escape("text/plain\t\t\t" + Sha256("Door 4 was forced open.\r\n.\r\nEnd.\r\n") + "\t34")};
    for (const auto& [name, bytes] : files) {
        expected.push_back(Escape("application/octet-stream\t" + name + "\t\t" + Sha256(bytes) + "\t" +
                                  std::to_string(bytes.size())));
    }
    EXPECT_EQ(Values(summary, "part"), expected);
}

TEST_F(Aiosmtpd, HtmlWithInlineImage) {
    std::string image(5000, '\0');
    std::mt19937 random(5);
    for (auto& c : image) c = static_cast<char>(random());
    CORXSMTPMessage message;
    message.m_From = CORXSMTPAddress(u"Visitor Desk", u"desk@site.example");
    message.AddMultipleRecipients(u"Host <host@site.example>");
    message.m_sSubject = u"Visitor arrived";
    message.SetMime(true);
    const std::u16string html = u"<html><body><p>VISIT TIME IN 09:15</p><img src=\"cid:10123456789\"></body></html>";
    message.AddHTMLBody(html, u"multipart/mixed");
    CORXSMTPBase64 encoded;
    encoded.Encode(image.data(), image.size(), 0);
    CORXSMTPBodyPart picture;
    picture.SetRawBody(encoded.Buffer());
    picture.SetFilename(u"visitor1.jpg");
    picture.m_sContentType = u"image/jpg";
    picture.SetContentID(u"10123456789");
    picture.m_bBase64 = true;
    message.m_RootPart.AddChildBodyPart(picture);

    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, message, "plain");
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    // The inline part's header starts with an empty line, which ends the HTML text before it.
    const std::string htmlText = ToUtf8(html) + "\r\n";
    EXPECT_EQ(Values(summary, "part"),
              (std::vector<std::string>{
                  Escape("text/html\t\t\t" + Sha256(htmlText) + "\t" + std::to_string(htmlText.size())),
                  Escape("image/jpg\tvisitor1.jpg\t10123456789\t" + Sha256(image) + "\t5000")}));
    EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape(htmlText)});
}

}  // namespace
