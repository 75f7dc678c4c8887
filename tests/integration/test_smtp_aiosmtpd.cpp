// The SMTP connection against a real server: aiosmtpd on 127.0.0.1, started by the test, with
// LOGIN, PLAIN and CRAM-MD5, STARTTLS and implicit TLS. What the server received is parsed by
// Python's email package; the tests check that it decodes to what was sent.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "base/WideString.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPConnection.h"
#include "support/SmtpServer.h"

namespace {

namespace fs = std::filesystem;
using korva::base::FromUtf8;
using korva::base::ToUtf8;

constexpr const char* kPython = "/usr/bin/python3";
// The credentials the suite's server is started with; Send logs in with them, and the tests expect
// the user name back in the server's "auth" record.
const std::u16string kUser = u"alarm-user";
const std::u16string kPassword = u"s3cret-Pa55";

using korva::test::Escape;
using korva::test::SmtpServer;
using korva::test::Values;
using Summary = SmtpServer::Summary;

// Returns the lowercase hex SHA-256 of the bytes, two digits per byte (32 bytes give 64
// characters); the server's "part" records carry the same form, so attachments are compared by
// digest and size.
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

// One server serves the whole suite, so received messages pile up across tests; each test finds
// its own message by counting rather than by position from the start.
class Aiosmtpd : public ::testing::Test {
protected:
    // The server is built once, before any test, with the UTF-8 forms of the credentials, and is
    // destroyed after the last test.
    static void SetUpTestSuite() { s_server = std::make_unique<SmtpServer>(ToUtf8(kUser), ToUtf8(kPassword)); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        // A server that reports a reason skips every test instead of failing it; only a server
        // without such a reason must actually be running.
        if (!s_server->SkipReason().empty()) GTEST_SKIP() << s_server->SkipReason();
        ASSERT_TRUE(s_server->Running()) << "the server did not start";
    }

    // The ports used here are named "plain", "starttls" and "implicit".
    static std::uint16_t Port(const std::string& name) { return s_server->Port(name); }

    // Points verification at the server's own authority; the second loop of StartTlsAndImplicitTls
    // leaves this out and expects the handshake to be refused.
    static CWTlsOptions TrustTestCA() {
        CWTlsOptions options;
        options.m_sCAFile = s_server->CAFile();
        return options;
    }

    // The body holds a line of just "." between line ends, so the transfer must protect it from
    // being read as end-of-data and the server must still see it as text.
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
        // The new message's number is the count after sending, so with 4 messages before, exactly
        // 5 must exist afterwards and summary 5 is read.
        const std::size_t before = MessageCount();
        connection.SetTimeout(10000);
        connection.Connect(u"127.0.0.1", method, kUser, kPassword, Port(port));
        connection.SendMessage(message);
        connection.Disconnect(true);
        EXPECT_EQ(MessageCount(), before + 1);
        return ReadSummary(before + 1);
    }

    static std::size_t MessageCount() { return s_server->MessageCount(); }
    static Summary ReadSummary(std::size_t n) { return s_server->ReadSummary(n); }

    static inline std::unique_ptr<SmtpServer> s_server;
};

TEST_F(Aiosmtpd, HeloWithoutLoginDeliversThePlainMessage) {
    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, BasicMessage(u"Door 4 forced"), "plain");
    // No login was made, so the single "auth" value is empty.
    EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{""});
    EXPECT_EQ(Values(summary, "mail_from"), std::vector<std::string>{"alarms@site.example"});
    EXPECT_EQ(Values(summary, "rcpt"), std::vector<std::string>{"operator@site.example"});
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{"Door 4 forced"});
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    // The line end before the end-of-data dot belongs to the text.
    EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape("Door 4 was forced open.\r\n.\r\nEnd.\r\n")});
    ASSERT_EQ(Values(summary, "message_id").size(), 1u);
    // The Message-ID is generated by the connection; the test expects its domain to be taken from
    // the sender's address.
    EXPECT_TRUE(Values(summary, "message_id")[0].ends_with("@site.example>"));
}

// Each method is paired with the code the connection's exception must carry when the password is
// wrong; the server's reply is 535 in all three cases.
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
        // A send with the right password comes first, so a failure further down cannot be put down
        // to a server that refuses this method altogether.
        const Summary summary = Send(connection, BasicMessage(u"login"), "plain", row.method);
        EXPECT_EQ(Values(summary, "auth"), std::vector<std::string>{ToUtf8(kUser)});

        // The same connection object is reused after its disconnect; a refused login must throw
        // and must leave it disconnected.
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
    // STARTTLS, both when merely offered and when required, and implicit TLS on its own port must
    // all encrypt the session and still log in.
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
        // Send is not used here, so the timeout is set directly.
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
    // Mixes Latin-1 letters, symbols, a character outside the 16-bit range and CJK text in one
    // long subject, which must decode back to exactly the same string.
    const std::u16string subject =
        u"Alarm: T\u00fcr 4 ge\u00f6ffnet \u2014 Zone S\u00fcd \u2713 \U0001F514 bitte sofort pr\u00fcfen, "
        u"Stra\u00dfe 12, Geb\u00e4ude \u00c4, \u65e5\u672c\u8a9e\u306e\u4ef6\u540d";
    CORXSMTPMessage message = BasicMessage(subject);
    // Display names that hold a comma, in ASCII or not, must reach the server as one name each,
    // not be split into two addresses.
    message.m_From = CORXSMTPAddress(u"Zentrale M\u00fcller, Nord", u"alarms@site.example");
    message.AddRecipient(CORXSMTPAddress(u"J\u00f6rg \u00c6r\u00f8", u"joerg@site.example"));
    message.AddRecipient(CORXSMTPAddress(u"Smith, John", u"john@site.example"), CORXSMTPMessage::CC);
    // An "=" sign and a 120-character line are included; the decoded text must come back unchanged
    // with one trailing line end added.
    message.AddTextBody(u"Gr\u00fc\u00dfe \u2014 \u00e9t\u00e9 = caf\u00e9\r\n" + std::u16string(120, u'x'));
    CORXSMTPConnection connection;
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    const Summary summary = Send(connection, message, "plain");
    EXPECT_EQ(Values(summary, "subject"), std::vector<std::string>{Escape(ToUtf8(subject))});
    EXPECT_EQ(Values(summary, "from"), std::vector<std::string>{ToUtf8(u"Zentrale M\u00fcller, Nord <alarms@site.example>")});
    // The recipient added without a name comes back as a bare angle-bracketed address.
    EXPECT_EQ(Values(summary, "to"),
              (std::vector<std::string>{"<operator@site.example>", ToUtf8(u"J\u00f6rg \u00c6r\u00f8 <joerg@site.example>")}));
    EXPECT_EQ(Values(summary, "cc"), std::vector<std::string>{"Smith, John <john@site.example>"});
    EXPECT_EQ(Values(summary, "defects"), std::vector<std::string>{"0"});
    EXPECT_EQ(Values(summary, "text"),
              std::vector<std::string>{Escape(ToUtf8(u"Gr\u00fc\u00dfe \u2014 \u00e9t\u00e9 = caf\u00e9\r\n" +
                                                     std::u16string(120, u'x') + u"\r\n"))});
}

TEST_F(Aiosmtpd, AttachmentsDecodeToTheOriginalBytes) {
    const fs::path dir = fs::path(s_server->Folder()) / "attachments";
    fs::create_directories(dir);
    std::mt19937 random(11);
    // The map orders files by name (camera.jpg, empty.bin, log.txt); both the attachment list and
    // the expected parts follow this order.
    std::map<std::string, std::string> files = {{"empty.bin", ""}, {"log.txt", "line\r\n.\r\nline\n"}};
    // 700001 bytes leave a remainder of 2 when divided by 3, so a Base64 encoding must end in
    // padding; the fixed seed makes the bytes the same on every run.
    std::string big(700001, '\0');
    for (auto& c : big) c = static_cast<char>(random());
    files["camera.jpg"] = big;
    std::u16string list;
    for (const auto& [name, bytes] : files) {
        // The temporary stream is flushed and closed at the end of the statement, before the file
        // is attached.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        // Paths are joined with ";" and the list ends with one; the count of 3 expected below
        // shows that the empty piece after the last ";" is not taken as a file.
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
        // Attachments come back as octet-stream with their file name, no content ID, and the
        // digest and size of the original bytes, the empty file included.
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
    // The body is stored already Base64-encoded, and m_bBase64 marks it so, making the server
    // decode it back to the 5000 raw bytes.
    picture.SetRawBody(encoded.Buffer());
    picture.SetFilename(u"visitor1.jpg");
    picture.m_sContentType = u"image/jpg";
    // This ID matches the "cid:" reference in the HTML.
    picture.SetContentID(u"10123456789");
    picture.m_bBase64 = true;
    // The picture is added as a child of the root part next to the HTML, and is expected back as
    // the second part.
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
    // Only the HTML counts as text; the image part adds no "text" value.
    EXPECT_EQ(Values(summary, "text"), std::vector<std::string>{Escape(htmlText)});
}

}  // namespace
