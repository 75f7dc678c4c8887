/*
 * Runs the SMTP client connection against a scripted peer on the loopback address and checks the
 * conversations, failure codes and socket behaviour it produces. Each test builds a peer script
 * from exchanges, where each exchange is a command prefix the peer waits for and the reply it
 * sends back. The test then drives CORXSMTPConnection through Connect, SendMessage and Disconnect
 * and compares the thrown CORXSMTPException with expected values. Expected codes use facility 4
 * for numbered protocol failures and facility 7 for errno-style socket, TLS and cancellation
 * failures. Every test is checked by a fixture that compares the process's open descriptors before
 * and after, so any socket or file left open fails the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ScriptedPeer.h"
#include "base/WideString.h"
#include "mail/transport/ORXSMTPConnection.h"
#include "mail/transport/ORXSMTPException.h"

using namespace mailtest;
using korva::mail::MakeResult;

namespace {

using Exchanges = std::vector<Exchange>;

// The pieces of a conversation, each a command prefix and the peer's reply.
const Exchange kGreeting{"", "220 peer ready\r\n"};
// Used when no login is requested; the tests expect HELO to appear only with AUTH_NONE and no TLS
// upgrade.
const Exchange kHelo{"HELO ", "250 peer\r\n"};
// A multi-line reply with "250-" continuation lines and a final "250 " line, offering every login
// method under test; after a PLAIN login against it, one test expects the connection to report two
// capabilities.
const Exchange kEhlo{"EHLO ", "250-peer greets you\r\n250-SIZE 1000000\r\n250 AUTH LOGIN PLAIN CRAM-MD5\r\n"};
// "Username:" and "Password:", then user "user" and password "secret".
const Exchanges kLogin{{"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
                       {"dXNlcg==", "334 UGFzc3dvcmQ6\r\n"},
                       {"c2VjcmV0", "235 welcome\r\n"}};
// RFC 4616: NUL, "user", NUL, "secret".
const Exchanges kPlain{{"AUTH PLAIN", "334 \r\n"}, {"AHVzZXIAc2VjcmV0", "235 welcome\r\n"}};
// The example of RFC 2195: user "tim", password "tanstaaftanstaaf".
const Exchanges kCram{{"AUTH CRAM-MD5", "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"},
                      {"dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "235 welcome\r\n"}};
// With kGreeting and kHelo in front, Join gives six steps: 0 greeting, 1 HELO, 2 MAIL, 3 RCPT, 4
// DATA, 5 the message body, keyed by kData and read by the peer as a data block rather than a
// line; the indexes in WithReply and FailAt calls count this way.
const Exchanges kSend{{"MAIL FROM:<from@x.org>", "250 sender ok\r\n"},
                      {"RCPT TO:<to@x.org>", "250 rcpt ok\r\n"},
                      {"DATA", "354 go ahead\r\n"},
                      {kData, "250 queued\r\n"}};

// Concatenates the parts in order, so step indexes in the tables count across all the parts
// joined.
Exchanges Join(std::initializer_list<Exchanges> parts) {
    Exchanges all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The exchanges with the reply of step `index` replaced.
Exchanges WithReply(Exchanges exchanges, std::size_t index, const std::string& reply) {
    // at() throws std::out_of_range for an index past the end, so a bad table row stops the test
    // instead of writing outside the vector.
    exchanges.at(index).reply = reply;
    return exchanges;
}

// The exchanges up to step `index`, whose reply is replaced: the conversation of a failure.
Exchanges FailAt(Exchanges exchanges, std::size_t index, const std::string& reply) {
    // Drops every step after `index`, so the peer script ends right after the failing reply;
    // FailAt(login, 2, r) keeps greeting, EHLO and AUTH LOGIN, the last answered with r.
    exchanges.resize(index + 1);
    return WithReply(std::move(exchanges), index, reply);
}

// The sender and recipient match the MAIL and RCPT prefixes in kSend, and the body holds a line
// that is only ".", which the dot-stuffing test expects on the wire as "..".
CORXSMTPMessage SimpleMessage() {
    CORXSMTPMessage message;
    message.m_From = CORXSMTPAddress(u"Sender", u"from@x.org");
    message.AddRecipient(CORXSMTPAddress(u"", u"to@x.org"));
    message.m_sSubject = u"subject";
    message.AddTextBody(u"line one\r\n.\r\nline three");
    return message;
}

// The login arguments Connect takes after the host: one of the AUTH_ constants, then user and
// password.
struct Credentials {
    int method;
    std::u16string user;
    std::u16string password;
};
// The users and passwords below are the ones encoded in the replies of kLogin, kPlain and kCram,
// so each pairs with its conversation.
const Credentials kNone{CORXSMTPConnection::AUTH_NONE, u"", u""};
const Credentials kLoginUser{CORXSMTPConnection::AUTH_LOGIN, u"user", u"secret"};
const Credentials kPlainUser{CORXSMTPConnection::AUTH_PLAIN, u"user", u"secret"};
const Credentials kCramUser{CORXSMTPConnection::AUTH_CRAM_MD5, u"tim", u"tanstaaftanstaaf"};

// What one attempt ended with.
struct Outcome {
    // Empty when every step succeeded; otherwise the exception the first failing call threw.
    std::optional<CORXSMTPException> failure;
    std::vector<std::string> lines;  // what the peer received
    // Sampled right after the throw, before the cleanup Disconnect can change the state.
    bool connectedAfter = false;
};

// Connects (and sends `message` when given) against a peer that plays `exchanges`, then says
// goodbye as a caller would.
Outcome Attempt(const Exchanges& exchanges, const Credentials& who, const CORXSMTPMessage* message,
                std::uint32_t timeout = 3000, bool bytewise = false) {
    // The lambda captures `exchanges` and `bytewise` by reference; both outlive the peer because
    // the peer is a local of this call.
    ScriptedPeer peer([&](PeerSession& s) { Converse(s, exchanges, bytewise); });
    Outcome outcome;
    {
        // Kept in an inner scope so the connection is destroyed before peer.Lines() is read.
        CORXSMTPConnection connection;
        connection.SetTimeout(timeout);
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        try {
            connection.Connect(u"127.0.0.1", who.method, who.user, who.password, peer.Port());
            if (message) connection.SendMessage(*message);
            // Tests check that this goodbye shows up as a final "QUIT" line at the peer.
            connection.Disconnect(true);
        } catch (const CORXSMTPException& e) {
            outcome.failure = e;
            // Read before the cleanup Disconnect below, which would otherwise hide whether the
            // failed call left the connection open.
            outcome.connectedAfter = connection.IsConnected();
            try {
                // Wrapped because Disconnect can throw too, as an unconfirmed QUIT does in
                // QuitNotConfirmedFailsAfterClosing.
                connection.Disconnect(true);
            } catch (const CORXSMTPException&) {
            }
        }
    }
    // Read only after the connection has gone, so every line the client sent has reached the peer.
    outcome.lines = peer.Lines();
    return outcome;
}

// A prefix test; the tests use it with "MISMATCH" as a line that must never appear among those the
// peer recorded.
bool Contains(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.starts_with(prefix)) return true;
    }
    return false;
}

class SmtpPeerTest : public ::testing::Test {
protected:
    // Counted per test, so descriptors opened by earlier tests don't count against this one.
    void SetUp() override { m_descriptors = OpenDescriptors(); }
    // Any socket or file a test leaves open makes the count differ and fails the test here.
    void TearDown() override { EXPECT_EQ(OpenDescriptors(), m_descriptors) << "a descriptor leaked"; }
    int m_descriptors = 0;
};

using Conversation = SmtpPeerTest;

// Each row cuts a conversation at one step with a failing reply. The test expects that step's
// number with facility 4, the reply in m_sLastResponse without its last CR LF, and the reply
// inside the error message. In the "ehlo" row, "502-not\r\n502 here\r\n" is kept as
// "502-not\r\n502 here": inner line breaks stay, only the final one goes.
TEST_F(Conversation, EveryNumberedFailureCarriesItsCodeAndTheReply) {
    const CORXSMTPMessage message = SimpleMessage();
    const auto login = Join({{kGreeting, kEhlo}, kLogin});
    const auto plain = Join({{kGreeting, kEhlo}, kPlain});
    const auto cram = Join({{kGreeting, kEhlo}, kCram});
    // Without a login the client is expected to use HELO, so the sending rows use this
    // conversation.
    const auto send = Join({{kGreeting, kHelo}, kSend});
    struct Row {
        const char* name;
        Exchanges exchanges;
        Credentials who;
        bool send;
        std::uint32_t number;
        std::u16string reply;
    } rows[] = {
        {"greeting", FailAt(login, 0, "554 go away\r\n"), kLoginUser, false, 512, u"554 go away"},
        {"helo", FailAt(send, 1, "501 who\r\n"), kNone, false, 517, u"501 who"},
        {"ehlo", FailAt(login, 1, "502-not\r\n502 here\r\n"), kLoginUser, false, 516, u"502-not\r\n502 here"},
        {"auth login", FailAt(login, 2, "504 unknown\r\n"), kLoginUser, false, 525, u"504 unknown"},
        {"login user prompt", FailAt(login, 2, "334 V2hvIGFyZSB5b3U/\r\n"), kLoginUser, false, 526,
         u"334 V2hvIGFyZSB5b3U/"},
        {"login user refused", FailAt(login, 3, "535 no such user\r\n"), kLoginUser, false, 527, u"535 no such user"},
        {"login password prompt", FailAt(login, 3, "334 U2VjcmV0IHdvcmQ6\r\n"), kLoginUser, false, 528,
         u"334 U2VjcmV0IHdvcmQ6"},
        {"login password refused", FailAt(login, 4, "535 bad password\r\n"), kLoginUser, false, 529,
         u"535 bad password"},
        {"auth plain", FailAt(plain, 2, "504 unknown\r\n"), kPlainUser, false, 530, u"504 unknown"},
        {"plain refused", FailAt(plain, 3, "535 bad\r\n"), kPlainUser, false, 534, u"535 bad"},
        {"auth cram", FailAt(cram, 2, "504 unknown\r\n"), kCramUser, false, 535, u"504 unknown"},
        {"cram refused", FailAt(cram, 3, "535 bad\r\n"), kCramUser, false, 536, u"535 bad"},
        {"mail from", FailAt(send, 2, "550 not you\r\n"), kNone, true, 519, u"550 not you"},
        {"rcpt 550", FailAt(send, 3, "550 no such user here\r\n"), kNone, true, 524, u"550 no such user here"},
        {"data", FailAt(send, 4, "554 no data\r\n"), kNone, true, 520, u"554 no data"},
        {"end of data", FailAt(send, 5, "552 too big\r\n"), kNone, true, 521, u"552 too big"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only rows flagged `send` pass the message, so the other rows fail inside Connect.
        const Outcome outcome = Attempt(row.exchanges, row.who, row.send ? &message : nullptr);
        ASSERT_TRUE(outcome.failure.has_value());
        EXPECT_EQ(outcome.failure->m_hr, MakeResult(row.number, 4));
        EXPECT_EQ(outcome.failure->m_sLastResponse, row.reply);
        const std::u16string text = outcome.failure->GetErrorMessage();
        // The reply is checked inside the error text as well, so a user sees what the server said.
        EXPECT_NE(text.find(row.reply), std::u16string::npos) << korva::base::ToUtf8(text);
        EXPECT_FALSE(Contains(outcome.lines, "MISMATCH"));
        // The server was still in step: the client said goodbye before closing.
        EXPECT_EQ(outcome.lines.back(), "QUIT");
        // A row that fails in Connect must leave the connection closed; rows that fail while
        // sending may leave it either way.
        EXPECT_FALSE(outcome.connectedAfter && !row.send);
    }
}

// Runs a full login and send with each method, and then the plain HELO path. AUTH lines may appear
// only with a login and HELO only without.
TEST_F(Conversation, EachLoginMethodSendsWhatItsStandardSays) {
    const CORXSMTPMessage message = SimpleMessage();
    // A structured binding over an initializer list of pairs, each a conversation and the
    // credentials it expects.
    for (const auto& [exchanges, who] : {std::pair{Join({{kGreeting, kEhlo}, kLogin, kSend}), kLoginUser},
                                         std::pair{Join({{kGreeting, kEhlo}, kPlain, kSend}), kPlainUser},
                                         std::pair{Join({{kGreeting, kEhlo}, kCram, kSend}), kCramUser},
                                         std::pair{Join({{kGreeting, kHelo}, kSend}), kNone}}) {
        const Outcome outcome = Attempt(exchanges, who, &message);
        // The streamed text is only evaluated when the expectation fails, and so only when a
        // failure is present.
        EXPECT_FALSE(outcome.failure.has_value()) << korva::base::ToUtf8(outcome.failure->GetErrorMessage());
        EXPECT_FALSE(Contains(outcome.lines, "MISMATCH")) << who.method;
        EXPECT_EQ(Contains(outcome.lines, "AUTH"), who.method != CORXSMTPConnection::AUTH_NONE);
        EXPECT_EQ(Contains(outcome.lines, "HELO"), who.method == CORXSMTPConnection::AUTH_NONE);
        EXPECT_EQ(outcome.lines.back(), "QUIT");
    }
}

TEST_F(Conversation, LoginPromptsIgnoreCase) {
    // Steps 2 and 3 of this conversation are the prompts for the user name and the password.
    auto exchanges = Join({{kGreeting, kEhlo}, kLogin});
    exchanges[2].reply = "334 dXNlcm5hbWU6\r\n";   // "username:"
    exchanges[3].reply = "334 UEFTU1dPUkQ6\r\n";   // "PASSWORD:"
    // The prompts differ from kLogin's only in letter case, and the login must still go through.
    EXPECT_FALSE(Attempt(exchanges, kLoginUser, nullptr).failure.has_value());
}

TEST_F(Conversation, MessageDataIsDotStuffedAndEndsOnce) {
    const CORXSMTPMessage message = SimpleMessage();
    // Sending needs no login, so this uses the HELO conversation from kSend.
    const Outcome outcome = Attempt(Join({{kGreeting, kHelo}, kSend}), kNone, &message);
    ASSERT_FALSE(outcome.failure.has_value());
    std::string data;
    // The peer records the whole body as one entry; the last entry holding the subject header is
    // taken as the data.
    for (const auto& line : outcome.lines) {
        if (line.find("Subject: subject") != std::string::npos) data = line;
    }
    ASSERT_FALSE(data.empty());
    // The blank line ends the headers, the body's lone "." goes out as "..", and the terminating
    // "." line appears exactly once at the end.
    EXPECT_TRUE(data.ends_with("\r\n\r\nline one\r\n..\r\nline three\r\n.\r\n")) << data;
    EXPECT_NE(data.find("Message-ID: <"), std::string::npos);
    // Some header ends with the domain of the message's addresses in angle brackets, right after
    // the Message-ID check.
    EXPECT_NE(data.find("@x.org>\r\n"), std::string::npos);
}

TEST_F(Conversation, RecipientAnswered251IsAccepted) {
    const CORXSMTPMessage message = SimpleMessage();
    // Step 3 is the RCPT reply; 251 must count as success just as 250 does.
    const auto exchanges = WithReply(Join({{kGreeting, kHelo}, kSend}), 3, "251 will forward\r\n");
    EXPECT_FALSE(Attempt(exchanges, kNone, &message).failure.has_value());
}

TEST_F(Conversation, LineBreaksInMailboxesAreRefusedBeforeAnythingIsSent) {
    // A lone CR or LF ends a command at many servers just as CR LF does.
    struct Row {
        const char* name;
        bool sender;
        std::u16string mailbox;
    } rows[] = {
        {"CR LF in the sender", true, u"from@x.org>\r\nRCPT TO:<victim@y.org"},
        {"bare CR in the sender", true, u"from@x.org>\rRCPT TO:<victim@y.org"},
        {"bare LF in a recipient", false, u"a@x.org>\nRCPT TO:<victim@y.org"},
        {"NUL in a recipient", false, std::u16string(u"a@x.org\0b", 9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CORXSMTPMessage message = SimpleMessage();
        if (row.sender) {
            message.m_From.m_sAddress = row.mailbox;
        } else {
            // Added as a further BCC beside the good recipient; one bad mailbox among good ones
            // must still refuse the whole message.
            message.AddRecipient(CORXSMTPAddress(u"", row.mailbox), CORXSMTPMessage::BCC);
        }
        // The script stops after HELO, so any MAIL or RCPT would fall outside what the peer plays.
        const Outcome outcome = Attempt({kGreeting, kHelo}, kNone, &message);
        ASSERT_TRUE(outcome.failure.has_value());
        // The sender's problem is reported as the MAIL step's code (519) and a recipient's as the
        // RCPT step's (524), even though neither command is sent.
        EXPECT_EQ(outcome.failure->m_hr, MakeResult(row.sender ? 519 : 524, 4));
        // No server reply exists here, so m_sLastResponse carries the client's own explanation;
        // even a NUL is reported under the words "line break".
        EXPECT_NE(outcome.failure->m_sLastResponse.find(u"line break"), std::u16string::npos);
        EXPECT_FALSE(Contains(outcome.lines, "MAIL"));
        EXPECT_FALSE(Contains(outcome.lines, "RCPT"));
        // The refusal leaves the conversation in step, so the client still says goodbye.
        EXPECT_EQ(outcome.lines.back(), "QUIT");
    }
}

TEST_F(Conversation, UnreadableAttachmentFailsBeforeTheEnvelope) {
    CORXSMTPMessage message = SimpleMessage();
    // The path does not exist; the message must fail on it before any envelope command is sent.
    message.AddMultipleAttachments(u"/nonexistent/alarm.log");
    const Outcome outcome = Attempt({kGreeting, kHelo}, kNone, &message);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->m_hr, MakeResult(514, 4));
    // Empty because the failure comes from reading the file, not from a server reply.
    EXPECT_TRUE(outcome.failure->m_sLastResponse.empty());
    EXPECT_FALSE(Contains(outcome.lines, "MAIL"));
    EXPECT_EQ(outcome.lines.back(), "QUIT");
}

TEST_F(Conversation, QuitNotConfirmedFailsAfterClosing) {
    ScriptedPeer peer([](PeerSession& s) {
        // QUIT is answered with 500 instead of 221.
        Converse(s, {kGreeting, kHelo, {"QUIT", "500 huh\r\n"}});
    });
    CORXSMTPConnection connection;
    connection.SetTimeout(3000);
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_NONE, u"", u"", peer.Port());
    try {
        connection.Disconnect(true);
        ADD_FAILURE() << "no failure";
    } catch (const CORXSMTPException& e) {
        // An unconfirmed QUIT is its own failure (518) with the reply attached.
        EXPECT_EQ(e.m_hr, MakeResult(518, 4));
        EXPECT_EQ(e.m_sLastResponse, u"500 huh");
    }
    // Even though Disconnect threw, the socket is closed.
    EXPECT_FALSE(connection.IsConnected());
    // The last reply stays available after the connection has closed.
    EXPECT_EQ(connection.GetLastCommandResponse(), u"500 huh");
    // Not connected: nothing is sent, nothing fails.
    connection.Disconnect(true);
    EXPECT_EQ(peer.Lines().back(), "QUIT");
}

TEST_F(Conversation, FailedLoginThenAnotherMethodOnANewSocket) {
    // The peer is given two scripts; the test expects each attempt to end with its own QUIT,
    // counted at the end.
    ScriptedPeer peer(std::vector<ScriptedPeer::Script>{
        [](PeerSession& s) { Converse(s, FailAt(Join({{kGreeting, kEhlo}, kLogin}), 4, "535 no\r\n")); },
        [](PeerSession& s) { Converse(s, Join({{kGreeting, kEhlo}, kPlain})); }});
    CORXSMTPConnection connection;
    connection.SetTimeout(3000);
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    EXPECT_THROW(connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_LOGIN, u"user", u"secret", peer.Port()),
                 CORXSMTPException);
    // A failed login leaves the connection closed, so the same object can Connect again.
    EXPECT_FALSE(connection.IsConnected());
    connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_PLAIN, u"user", u"secret", peer.Port());
    EXPECT_TRUE(connection.IsConnected());
    // Counted from kEhlo's reply in the second session.
    EXPECT_EQ(connection.GetCapabilities().size(), 2u);
    connection.Disconnect(true);
    const auto lines = peer.Lines();
    // The failed login also said QUIT, so two are counted in all.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "QUIT"), 2);
}

// ---- faults ----------------------------------------------------------------------------------

using Faults = SmtpPeerTest;

// The time-out bounds a whole reply, not each silence: a greeting that never comes and one that
// drips in a byte at a time both fail with that step's code once the time-out has passed.
TEST_F(Faults, SilentOrDrippingGreetingEndsWithinTheTimeOut) {
    // The second script drips its greeting for longer than this, so only a bound on the whole
    // reply can end it in time.
    constexpr std::uint32_t kTimeout = 400;
    const ScriptedPeer::Script scripts[] = {
        [](PeerSession& s) { s.WaitForClose(10000); },
        [](PeerSession& s) {
            for (const char c : std::string("220 ok\r\n")) {  // 1.2 s in all
                s.Send(std::string_view(&c, 1));
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        },
    };
    for (const auto& script : scripts) {
        ScriptedPeer peer(script);
        CORXSMTPConnection connection;
        connection.SetTimeout(kTimeout);
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        const auto start = std::chrono::steady_clock::now();
        try {
            connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_NONE, u"", u"", peer.Port());
            ADD_FAILURE() << "connected";
        } catch (const CORXSMTPException& e) {
            EXPECT_EQ(e.m_hr, MakeResult(512, 4));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // 20 ms under the time-out allows for timer granularity; the upper bound allows a second
        // for scheduling.
        EXPECT_GE(elapsed, std::chrono::milliseconds(kTimeout - 20));
        EXPECT_LT(elapsed, std::chrono::milliseconds(kTimeout + 1000));
        EXPECT_FALSE(connection.IsConnected());
        // Out of step: no QUIT after a silence, and the socket is closed.
        EXPECT_TRUE(peer.Lines().empty());
    }
}

// A write that makes no progress for the time-out fails: a server that stops reading in the
// middle of the data is given up on in time.
TEST_F(Faults, StalledDataEndsWithinTheTimeOut) {
    // The test expects a 24 MiB attachment to grow by 4/3 in base64 to about 32 MB, far more than
    // the peer can leave unread before writes stall.
    constexpr std::uint32_t kTimeout = 600;
    // The process id keeps concurrent runs from sharing or deleting each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("mox-stall-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "big.bin", std::ios::binary) << std::string(24 * 1024 * 1024, 'z'); }
    CORXSMTPMessage message = SimpleMessage();
    message.AddMultipleAttachments(korva::base::FromUtf8((dir / "big.bin").string()));
    std::atomic<bool> finished{false};
    // Greets and takes the envelope, then reads nothing until the test is over.
    ScriptedPeer stalled([&](PeerSession& s) {
        s.Send(kGreeting.reply);
        // Answers HELO, MAIL, RCPT and DATA, each after reading one command line.
        for (const auto& step : {kHelo, kSend[0], kSend[1], kSend[2]}) {
            s.ReadLine();
            s.Send(step.reply);
        }
        while (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    CORXSMTPConnection connection;
    connection.SetTimeout(kTimeout);
    connection.SetSecurity(CORXSMTPConnection::Security::None);
    connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_NONE, u"", u"", stalled.Port());
    const auto start = std::chrono::steady_clock::now();
    try {
        connection.SendMessage(message);
        ADD_FAILURE() << "a server that reads nothing took 32 MB";
    } catch (const CORXSMTPException& e) {
        // A stalled write is reported as an errno code with facility 7, not as a numbered step
        // failure.
        EXPECT_EQ(e.m_hr, MakeResult(ETIMEDOUT, 7));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kTimeout - 20));
    EXPECT_LT(elapsed, std::chrono::milliseconds(kTimeout + 1000));
    EXPECT_FALSE(connection.IsConnected());
    // Lets the peer script return so the peer can finish before the directory is removed.
    finished = true;
    stalled.Lines();
    std::filesystem::remove_all(dir);
}

TEST_F(Faults, NoReplyToTheEndOfDataSaysTheMailMayHaveGone) {
    const CORXSMTPMessage message = SimpleMessage();
    // Step 5 is the reply to the end of the data; an empty reply means the peer stays silent, and
    // the 300 ms time-out ends the wait.
    const Outcome outcome = Attempt(WithReply(Join({{kGreeting, kHelo}, kSend}), 5, ""), kNone, &message, 300);
    ASSERT_TRUE(outcome.failure.has_value());
    // 543 marks silence after the data, when the mail's fate is unknown.
    EXPECT_EQ(outcome.failure->m_hr, MakeResult(543, 4));
    const std::string text = korva::base::ToUtf8(outcome.failure->GetErrorMessage());
    EXPECT_NE(text.find("within the time-out"), std::string::npos) << text;
    EXPECT_NE(text.find("may have been delivered"), std::string::npos) << text;
    EXPECT_FALSE(Contains(outcome.lines, "QUIT"));  // out of step: no QUIT after a silence
}

TEST_F(Faults, FinalLineWithoutBlankNeverCompletes) {
    // "220" with neither a space nor a hyphen after the code is not a complete final line, so the
    // reply never ends and the time-out fails it.
    const Outcome outcome = Attempt({{"", "220\r\n"}}, kNone, nullptr, 300);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->m_hr, MakeResult(512, 4));
    // The incomplete text is kept as received, with its CR LF.
    EXPECT_EQ(outcome.failure->m_sLastResponse, u"220\r\n");
    EXPECT_TRUE(outcome.lines.empty());
}

TEST_F(Faults, RepliesSplitAtEveryByte) {
    const CORXSMTPMessage message = SimpleMessage();
    // The last argument has the peer send its replies split byte by byte, so every reply has to be
    // put together from many reads.
    const Outcome outcome = Attempt(Join({{kGreeting, kEhlo}, kLogin, kSend}), kLoginUser, &message, 3000, true);
    EXPECT_FALSE(outcome.failure.has_value());
    EXPECT_FALSE(Contains(outcome.lines, "MISMATCH"));

    // A three-line refusal must also be joined correctly from single bytes before it is reported.
    const Outcome ehlo = Attempt({kGreeting, {"EHLO", "502-first\r\n502-second\r\n502 third\r\n"}}, kLoginUser,
                                 nullptr, 3000, true);
    ASSERT_TRUE(ehlo.failure.has_value());
    EXPECT_EQ(ehlo.failure->m_hr, MakeResult(516, 4));
    EXPECT_EQ(ehlo.failure->m_sLastResponse, u"502-first\r\n502-second\r\n502 third");
}

TEST_F(Faults, LongRepliesGrowAndOversizedOnesFail) {
    // Each line is 4 + 996 + 2 = 1002 bytes; about 300 of them make up a reply of over 300000
    // bytes.
    const std::string line = "250-" + std::string(996, 'x') + "\r\n";
    std::string big;
    while (big.size() < 300000) big += line;
    // substr(4) drops the first line's "250-" so that "220-" takes its place, making a long
    // multi-line greeting that ends in "220 ok" and must be accepted.
    const Outcome fine = Attempt({{"", "220-" + big.substr(4) + "220 ok\r\n"}, kHelo}, kNone, nullptr);
    EXPECT_FALSE(fine.failure.has_value());

    std::string huge;
    while (huge.size() < 2 * 1024 * 1024) huge += line;
    const Outcome outcome = Attempt({{"", huge + "220 ok\r\n"}}, kNone, nullptr);
    ASSERT_TRUE(outcome.failure.has_value());
    EXPECT_EQ(outcome.failure->m_hr, MakeResult(512, 4));
    // At least the limit was kept; at most 8192 bytes beyond it arrive before reading stops.
    EXPECT_GE(outcome.failure->m_sLastResponse.size(), CORXSMTPConnection::kMaxReplySize);
    EXPECT_LE(outcome.failure->m_sLastResponse.size(), CORXSMTPConnection::kMaxReplySize + 8192);
    // Over-long replies leave the client out of step, so no QUIT follows.
    EXPECT_FALSE(Contains(outcome.lines, "QUIT"));
}

TEST_F(Faults, EarlyCloseAtEveryStep) {
    const CORXSMTPMessage message = SimpleMessage();
    // Nine steps: greeting, EHLO, the three login steps, MAIL, RCPT, DATA and the body.
    const auto full = Join({{kGreeting, kEhlo}, kLogin, kSend});
    // A close after the data leaves the mail's fate open, and says so (544).
    const std::uint32_t codes[] = {512, 516, 525, 527, 529, 519, 524, 520, 544};
    ASSERT_EQ(std::size(codes), full.size());
    std::size_t protocolFailures = 0;
    for (std::size_t step = 0; step < full.size(); ++step) {
        SCOPED_TRACE(step);
        // The steps the peer answers normally, all those before `step`; the cast gives the
        // iterator difference type.
        const Exchanges before(full.begin(), full.begin() + static_cast<long>(step));
        const Exchange& last = full[step];
        ScriptedPeer peer([&](PeerSession& s) {
            for (const auto& exchange : before) {
                // The data step is read as a data block and every other command as a line; the
                // greeting has no command to read.
                if (exchange.expect == kData) s.ReadData();
                else if (!exchange.expect.empty()) s.ReadLine();
                s.Send(exchange.reply);
            }
            if (last.expect == kData) s.ReadData();
            else if (!last.expect.empty()) s.ReadLine();
            // Closes after reading the command of `step`, without answering it.
            s.Close();
        });
        CORXSMTPConnection connection;
        connection.SetTimeout(3000);
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        try {
            connection.Connect(u"127.0.0.1", kLoginUser.method, kLoginUser.user, kLoginUser.password, peer.Port());
            connection.SendMessage(message);
            ADD_FAILURE() << "no failure";
        } catch (const CORXSMTPException& e) {
            // A close while a reply is awaited is that step's failure, with what had arrived.
            if (korva::mail::ResultFacility(e.m_hr) == 4) {
                EXPECT_EQ(e.m_hr, MakeResult(codes[step], 4));
                // Nothing had arrived for this step, so no reply text is kept.
                EXPECT_TRUE(e.m_sLastResponse.empty());
                ++protocolFailures;
            } else {
                // Writing into a connection the peer already reset.
                EXPECT_EQ(e.m_hr, MakeResult(EPIPE, 7)) << std::hex << e.m_hr;
            }
        }
        // After an out-of-step failure Disconnect must not throw or send QUIT, which the next line
        // checks at the peer.
        connection.Disconnect(true);
        EXPECT_FALSE(Contains(peer.Lines(), "QUIT"));
    }
    // Only a write racing the peer's close may see the reset instead.
    EXPECT_GE(protocolFailures, full.size() - 2);
}

// Records every progress report the connection makes; returning false from OnSendProgress is
// expected to cancel the send.
class ProgressConnection : public CORXSMTPConnection {
public:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // When set, the first report returns false.
    bool cancel = false;

protected:
    bool OnSendProgress(std::uint64_t sent, std::uint64_t total) override {
        calls.emplace_back(sent, total);
        return !cancel;
    }
};

// A 3 MiB attachment becomes about 4 MiB in base64, so the last reported total must exceed 4 MiB
// and the sent count must reach it.
TEST_F(Faults, ProgressReachesTheTotalAndFalseCancels) {
    const auto dir = std::filesystem::temp_directory_path() / ("mox-progress-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "data.bin";
    { std::ofstream(file, std::ios::binary) << std::string(3 * 1024 * 1024, 'z'); }
    CORXSMTPMessage message = SimpleMessage();
    message.AddMultipleAttachments(korva::base::FromUtf8(file.string()));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        ScriptedPeer peer([](PeerSession& s) { Converse(s, Join({{kGreeting, kHelo}, kSend})); });
        ProgressConnection connection;
        connection.cancel = cancel;
        connection.SetTimeout(3000);
        connection.SetSecurity(CORXSMTPConnection::Security::None);
        connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_NONE, u"", u"", peer.Port());
        if (cancel) {
            try {
                connection.SendMessage(message);
                ADD_FAILURE() << "not cancelled";
            } catch (const CORXSMTPException& e) {
                // A cancel is reported as ECANCELED with facility 7.
                EXPECT_EQ(e.m_hr, MakeResult(ECANCELED, 7));
            }
            // A cancel in the middle of the data leaves the conversation unusable, so the
            // connection is closed.
            EXPECT_FALSE(connection.IsConnected());
            // The send stops at the first report that returns false.
            EXPECT_EQ(connection.calls.size(), 1u);
        } else {
            connection.SendMessage(message);
            // More than two reports show progress arrives in steps, not only at the start and the
            // end.
            ASSERT_GT(connection.calls.size(), 2u);
            EXPECT_EQ(connection.calls.back().first, connection.calls.back().second);
            EXPECT_GT(connection.calls.back().second, 4u * 1024 * 1024);
            connection.Disconnect(true);
        }
        // Lets the peer script finish before the next row and before the file is removed.
        peer.Lines();
    }
    std::filesystem::remove_all(dir);
}

// ---- TLS -------------------------------------------------------------------------------------

class Tls : public SmtpPeerTest {
protected:
    void SetUp() override {
        SmtpPeerTest::SetUp();
        // The process id keeps concurrent runs from sharing the certificate directory.
        m_dir = std::filesystem::temp_directory_path() / ("mox-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        m_good = MakeCertificate(m_dir, "localhost", "DNS:localhost,IP:127.0.0.1", -1, 30);
        // Served where the host name must fail to match.
        m_otherName = MakeCertificate(m_dir, "mail.example.test", "DNS:mail.example.test", -1, 30);
        m_expired = MakeCertificate(m_dir, "expired", "DNS:localhost,IP:127.0.0.1", -30, -1);
        SmtpPeerTest::SetUp();  // the certificate files are not descriptors; count from here
    }
    void TearDown() override {
        // Removed before the base fixture counts descriptors, so nothing in the directory is still
        // open at the check.
        std::filesystem::remove_all(m_dir);
        SmtpPeerTest::TearDown();
    }
    std::filesystem::path m_dir;
    TestCertificate m_good, m_otherName, m_expired;
};

// Offers STARTTLS and AUTH PLAIN; StartTlsServer drops the STARTTLS line for the EHLO after the
// handshake.
const Exchange kEhloTls{"EHLO ", "250-peer\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n"};

// Covers STARTTLS and implicit TLS with a trusted certificate, an unknown authority, a wrong name,
// an expired certificate and verification turned off. Trust comes from giving the served
// certificate's own file as the CA file. Each failure must carry facility 7 and a text naming its
// cause, and close the connection.
TEST_F(Tls, StartTlsAndImplicitTlsVerifyTheServer) {
    struct Row {
        const char* name;
        CORXSMTPConnection::Security security;
        const TestCertificate* served;
        bool verify;
        std::string caFile;
        // Text expected in the error message; null when the row must connect.
        const char16_t* failure;  // null: connects
    } rows[] = {
        {"starttls trusted", CORXSMTPConnection::Security::StartTlsIfOffered, &m_good, true, m_good.certFile, nullptr},
        {"implicit trusted", CORXSMTPConnection::Security::ImplicitTls, &m_good, true, m_good.certFile, nullptr},
        {"unknown authority", CORXSMTPConnection::Security::StartTlsRequired, &m_good, true, "",
         u"signed by an unknown authority"},
        {"wrong name", CORXSMTPConnection::Security::ImplicitTls, &m_otherName, true, m_otherName.certFile,
         u"for another host name"},
        {"expired", CORXSMTPConnection::Security::StartTlsIfOffered, &m_expired, true, m_expired.certFile,
         u"has expired"},
        {"verification off", CORXSMTPConnection::Security::ImplicitTls, &m_otherName, false, "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const bool implicit = row.security == CORXSMTPConnection::Security::ImplicitTls;
        ScriptedPeer peer([&](PeerSession& s) {
            // With implicit TLS the handshake comes before the greeting; if it fails the script
            // just ends.
            if (implicit && !s.StartTls(row.served->certFile, row.served->keyFile)) return;
            s.Send("220 ready\r\n");
            // With STARTTLS the first EHLO and the upgrade happen in the clear, then the handshake
            // runs.
            if (!implicit) {
                s.ReadLine();
                s.Send(kEhloTls.reply);
                s.ReadLine();  // STARTTLS
                s.Send("220 go ahead\r\n");
                if (!s.StartTls(row.served->certFile, row.served->keyFile)) return;
            }
            // After the upgrade the client sends EHLO again and then logs in with PLAIN.
            Converse(s, {implicit ? kEhlo : kEhloTls, kPlain[0], kPlain[1]});
        });
        CORXSMTPConnection connection;
        connection.SetTimeout(3000);
        connection.SetSecurity(row.security);
        CWTlsOptions options;
        options.m_bVerifyCertificate = row.verify;
        options.m_sCAFile = row.caFile;
        connection.SetTlsOptions(options);
        try {
            connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_PLAIN, u"user", u"secret", peer.Port());
            EXPECT_EQ(row.failure, nullptr) << "connected";
            EXPECT_TRUE(connection.IsTls());
            connection.Disconnect(true);
        } catch (const CORXSMTPException& e) {
            ASSERT_NE(row.failure, nullptr) << korva::base::ToUtf8(e.GetErrorMessage());
            EXPECT_EQ(korva::mail::ResultFacility(e.m_hr), 7u);
            EXPECT_NE(e.GetErrorMessage().find(row.failure), std::u16string::npos)
                << korva::base::ToUtf8(e.GetErrorMessage());
            EXPECT_FALSE(connection.IsConnected());
        }
        const auto lines = peer.Lines();
        EXPECT_FALSE(Contains(lines, "MISMATCH"));
        // The password may only travel once the server has been verified, so AUTH PLAIN appears
        // exactly when the row connects.
        EXPECT_EQ(Contains(lines, "AUTH PLAIN"), row.failure == nullptr);
    }
}

// TLS required but not offered fails with 542, and a refused STARTTLS with 541; neither may send
// AUTH in the clear, and both end with QUIT.
TEST_F(Tls, StartTlsFailures) {
    struct Row {
        const char* name;
        CORXSMTPConnection::Security security;
        int method;
        Exchanges exchanges;
        std::uint32_t number;
    } rows[] = {
        {"required but not offered", CORXSMTPConnection::Security::StartTlsRequired, CORXSMTPConnection::AUTH_NONE,
         {kGreeting, kEhlo}, 542},
        {"refused", CORXSMTPConnection::Security::StartTlsIfOffered, CORXSMTPConnection::AUTH_PLAIN,
         {kGreeting, kEhloTls, {"STARTTLS", "454 not now\r\n"}}, 541},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer([&](PeerSession& s) { Converse(s, row.exchanges); });
        CORXSMTPConnection connection;
        connection.SetTimeout(3000);
        connection.SetSecurity(row.security);
        try {
            connection.Connect(u"127.0.0.1", row.method, u"user", u"secret", peer.Port());
            ADD_FAILURE() << "connected";
        } catch (const CORXSMTPException& e) {
            EXPECT_EQ(e.m_hr, MakeResult(row.number, 4));
        }
        const auto lines = peer.Lines();
        EXPECT_FALSE(Contains(lines, "AUTH"));
        EXPECT_EQ(lines.back(), "QUIT");
    }
}

TEST_F(Tls, EhloRefusedAfterTheHandshakeIs516) {
    ScriptedPeer peer([&](PeerSession& s) {
        Converse(s, {kGreeting, kEhloTls, {"STARTTLS", "220 go\r\n"}});
    });
    // Converse cannot start TLS; the client's handshake meets plain text and fails as a TLS failure.
    CORXSMTPConnection connection;
    // No SetSecurity call: the default still answers the peer's STARTTLS offer, so the handshake
    // is attempted.
    connection.SetTimeout(2000);
    CWTlsOptions options;
    options.m_sCAFile = m_good.certFile;
    connection.SetTlsOptions(options);
    EXPECT_THROW(connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_PLAIN, u"u", u"p", peer.Port()),
                 CORXSMTPException);
    // Lets the first peer finish before the same connection object connects again.
    peer.Lines();

    // The same connection object, after a failed Connect, is used again against a peer that
    // completes the handshake.
    ScriptedPeer second([&](PeerSession& s) {
        s.Send("220 ready\r\n");
        s.ReadLine();
        s.Send(kEhloTls.reply);
        s.ReadLine();
        s.Send("220 go ahead\r\n");
        if (!s.StartTls(m_good.certFile, m_good.keyFile)) return;
        // The EHLO after the handshake is refused with 421, which must be reported as the EHLO
        // step (516).
        Converse(s, {{"EHLO", "421 shutting down\r\n"}});
    });
    try {
        connection.Connect(u"127.0.0.1", CORXSMTPConnection::AUTH_PLAIN, u"u", u"p", second.Port());
        ADD_FAILURE() << "connected";
    } catch (const CORXSMTPException& e) {
        EXPECT_EQ(e.m_hr, MakeResult(516, 4));
        EXPECT_EQ(e.m_sLastResponse, u"421 shutting down");
    }
    // The refusal is a normal reply, so the conversation is still in step and QUIT follows.
    EXPECT_EQ(second.Lines().back(), "QUIT");
}

// A server that offers STARTTLS and takes AUTH PLAIN for "user"/"secret", answering the first
// EHLO with `ehloReply`.
void StartTlsServer(PeerSession& s, const TestCertificate& certificate, std::string ehloReply) {
    s.Send("220 ready\r\n");
    // Answers each line by its content rather than by position, so the client's command order is
    // free and the tests check it afterwards through Verbs.
    for (;;) {
        const std::string line = s.ReadLine();
        // Ends the script once the client has gone, instead of answering the empty result of a
        // closed read.
        if (s.Closed()) return;
        if (line.starts_with("EHLO")) {
            s.Send(ehloReply);
        } else if (line.starts_with("HELO")) {
            s.Send("250 peer\r\n");
        } else if (line == "STARTTLS") {
            s.Send("220 go ahead\r\n");
            if (!s.StartTls(certificate.certFile, certificate.keyFile)) return;
            // The EHLO after the handshake no longer offers STARTTLS, so the client cannot ask for
            // it twice.
            ehloReply = "250-peer\r\n250 AUTH PLAIN\r\n";
        } else if (line == "AUTH PLAIN") {
            s.Send(kPlain[0].reply);
        } else if (line == kPlain[1].expect) {
            s.Send(kPlain[1].reply);
        } else {
            s.Send(line == "QUIT" ? "221 bye\r\n" : "500 unexpected\r\n");
        }
    }
}

// The commands a peer received, each cut to its first word.
std::vector<std::string> Verbs(const std::vector<std::string>& lines) {
    std::vector<std::string> verbs;
    // find returns npos for a line with no space, and substr then keeps the whole line; the
    // encoded PLAIN answer stays whole this way.
    for (const auto& line : lines) verbs.push_back(line.substr(0, line.find(' ')));
    return verbs;
}

// Checks that asking for TLS without a login still sends EHLO to discover STARTTLS. Security::None
// keeps HELO even when STARTTLS would be offered. A refused EHLO falls back to HELO only when
// neither TLS is required nor a login is needed; otherwise it fails as the EHLO step (516).
TEST_F(Tls, WithoutALoginEhloStillFindsStartTls) {
    using Security = CORXSMTPConnection::Security;
    const std::string refused = "502 5.5.1 EHLO not implemented\r\n";
    const std::string plain = kPlain[1].expect;
    struct Row {
        const char* name;
        Security security;
        int method;
        std::string ehloReply;
        std::vector<std::string> verbs;
        std::uint32_t failure;  // 0: connects
        bool tls;
    } rows[] = {
        {"none keeps HELO", Security::None, CORXSMTPConnection::AUTH_NONE, kEhloTls.reply, {"HELO", "QUIT"}, 0, false},
        {"no login", Security::StartTlsIfOffered, CORXSMTPConnection::AUTH_NONE, kEhloTls.reply,
         {"EHLO", "STARTTLS", "EHLO", "QUIT"}, 0, true},
        {"login", Security::StartTlsIfOffered, CORXSMTPConnection::AUTH_PLAIN, kEhloTls.reply,
         {"EHLO", "STARTTLS", "EHLO", "AUTH", plain, "QUIT"}, 0, true},
        {"EHLO refused, no login: HELO", Security::StartTlsIfOffered, CORXSMTPConnection::AUTH_NONE, refused,
         {"EHLO", "HELO", "QUIT"}, 0, false},
        {"EHLO refused, TLS required", Security::StartTlsRequired, CORXSMTPConnection::AUTH_NONE, refused,
         {"EHLO", "QUIT"}, 516, false},
        {"EHLO refused, login", Security::StartTlsIfOffered, CORXSMTPConnection::AUTH_PLAIN, refused,
         {"EHLO", "QUIT"}, 516, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer([&](PeerSession& s) { StartTlsServer(s, m_good, row.ehloReply); });
        CORXSMTPConnection connection;
        connection.SetTimeout(3000);
        connection.SetSecurity(row.security);
        CWTlsOptions options;
        options.m_sCAFile = m_good.certFile;
        connection.SetTlsOptions(options);
        try {
            connection.Connect(u"127.0.0.1", row.method, u"user", u"secret", peer.Port());
            EXPECT_EQ(row.failure, 0u) << "connected";
            EXPECT_EQ(connection.IsTls(), row.tls);
            connection.Disconnect(true);
        } catch (const CORXSMTPException& e) {
            // Reached only for rows that must fail, so `failure` holds the expected number.
            EXPECT_EQ(e.m_hr, MakeResult(row.failure, 4)) << korva::base::ToUtf8(e.GetErrorMessage());
        }
        // The whole sequence of verbs is compared, so an extra or missing command fails the row.
        EXPECT_EQ(Verbs(peer.Lines()), row.verbs);
    }
}

// A TLS peer that goes away at any step, after the client's command or in the middle of the
// data, with or without a last "421": the step fails with its code or a socket error, the
// socket is closed, and no SIGPIPE ends the process.
TEST_F(Tls, PeerThatClosesAtAnyStepCannotKillTheProcess) {
    // Reads the current SIGPIPE disposition without changing it.
    struct sigaction disposition {};
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &disposition), 0);
    // Under the default action an unhandled write into a dropped connection would end the test
    // process, so surviving proves it is handled.
    ASSERT_EQ(disposition.sa_handler, SIG_DFL) << "the test needs SIGPIPE's default action to mean anything";

    { std::ofstream(m_dir / "big.bin", std::ios::binary) << std::string(4 * 1024 * 1024, 'z'); }
    CORXSMTPMessage message = SimpleMessage();
    message.AddMultipleAttachments(korva::base::FromUtf8((m_dir / "big.bin").string()));
    const Exchanges full = Join({{kGreeting, kEhlo}, kPlain, kSend});
    // The failure of each step when the peer closes there; the data step's own is 544.
    const std::uint32_t codes[] = {512, 516, 530, 534, 519, 524, 520, 544};
    ASSERT_EQ(std::size(codes), full.size());
    // Close: drop after reading the step's command; Answer421: send a 421 first; CloseInTheData:
    // drop after reading part of the data.
    enum class End { Close, Answer421, CloseInTheData };
    for (std::size_t step = 0; step < full.size(); ++step) {
        for (const End end : {End::Close, End::Answer421, End::CloseInTheData}) {
            const bool dataStep = full[step].expect == kData;
            // Closing in the middle of the data only exists for the data step.
            if (end == End::CloseInTheData && !dataStep) continue;
            SCOPED_TRACE(testing::Message() << "step " << step << ", end " << static_cast<int>(end));
            ScriptedPeer peer([&](PeerSession& s) {
                if (!s.StartTls(m_good.certFile, m_good.keyFile)) return;
                for (std::size_t i = 0;; ++i) {
                    if (i == step && end == End::CloseInTheData) {
                        // Reads 64 KiB of the data, then drops the connection while the client is
                        // still sending.
                        s.Skip(64 * 1024);
                        break;
                    }
                    if (full[i].expect == kData) s.ReadData();
                    else if (!full[i].expect.empty()) s.ReadLine();
                    if (i == step) {
                        // A 421 at the step's reply, followed by the close.
                        if (end == End::Answer421) s.Send("421 4.3.2 shutting down\r\n");
                        break;
                    }
                    s.Send(full[i].reply);
                }
                s.Close();
            });
            CORXSMTPConnection connection;
            connection.SetTimeout(3000);
            connection.SetSecurity(CORXSMTPConnection::Security::ImplicitTls);
            CWTlsOptions options;
            options.m_sCAFile = m_good.certFile;
            connection.SetTlsOptions(options);
            try {
                connection.Connect(u"127.0.0.1", kPlainUser.method, kPlainUser.user, kPlainUser.password, peer.Port());
                connection.SendMessage(message);
                ADD_FAILURE() << "no failure";
            } catch (const CORXSMTPException& e) {
                if (end == End::Answer421) {
                    // A 421 at the data step arrives as the answer to the end of the data, hence
                    // 521 rather than 544.
                    EXPECT_EQ(e.m_hr, MakeResult(dataStep ? 521 : codes[step], 4));
                    EXPECT_EQ(e.m_sLastResponse, u"421 4.3.2 shutting down");
                } else if (korva::mail::ResultFacility(e.m_hr) == 4) {
                    EXPECT_EQ(e.m_hr, MakeResult(codes[step], 4));
                } else {
                    // Writing into the connection the peer has dropped.
                    EXPECT_TRUE(e.m_hr == MakeResult(EPIPE, 7) || e.m_hr == MakeResult(ECONNRESET, 7))
                        << korva::base::ToUtf8(e.GetErrorMessage());
                    // Socket errors are only acceptable when the peer dropped while the data was
                    // still being written.
                    EXPECT_EQ(end, End::CloseInTheData);
                }
            }
            try {
                // Already has a comment on the QUIT; wrapped because that failure may throw.
                connection.Disconnect(true);  // a QUIT into the closed connection fails quietly
            } catch (const CORXSMTPException&) {
            }
            EXPECT_FALSE(connection.IsConnected());
            // A closed connection must not still report TLS.
            EXPECT_EQ(connection.IsTls(), false);  // the session and its socket are gone
            peer.Lines();
        }
    }
}

// ---- the socket layer ------------------------------------------------------------------------

using Socket = SmtpPeerTest;

// Exercises the socket wrapper on its own: readiness waits, a close by the peer, closing twice, a
// host that cannot be resolved, and error texts for unknown and known codes.
TEST_F(Socket, ReadinessCloseResolutionAndErrorTexts) {
    ScriptedPeer peer([](PeerSession& s) {
        s.ReadLine();
        s.Close();
    });
    CWSocket socket;
    socket.Create();
    socket.Connect(u"127.0.0.1", peer.Port(), 2000);
    const auto start = std::chrono::steady_clock::now();
    // With nothing sent, readiness waits the whole 150 ms and reports false; 140 ms allows for
    // timer granularity.
    EXPECT_FALSE(socket.IsReadable(150));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    // The peer reads this line and then closes, which makes the socket readable.
    socket.Send("bye\r\n", 5);
    ASSERT_TRUE(socket.IsReadable(5000));
    char buffer[16];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0u);  // closed by the peer: not an error
    socket.Close();
    // A second Close on a closed socket must be harmless.
    socket.Close();
    peer.Lines();

    // The same object is created again after closing.
    socket.Create();
    try {
        // The .invalid top-level domain is reserved and never resolves.
        socket.Connect(u"no-such-host.invalid", 25);
        ADD_FAILURE() << "resolved";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nError, CWSocketException::kHostNotFound);
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the text.
        EXPECT_EQ(e.GetErrorMessage().rfind(u"The host name could not be resolved: \"no-such-host.invalid\"", 0), 0u)
            << korva::base::ToUtf8(e.GetErrorMessage());
    }
    std::u16string text;
    // An unknown code yields false and leaves the text empty.
    EXPECT_FALSE(CWSocketException(987654).GetErrorMessage(text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(CWSocketException(ECONNREFUSED).GetErrorMessage(text));
    EXPECT_FALSE(text.empty());
}

// A listening socket on the loopback address of `family`, and a port of that address where
// nothing listens.
struct Loopback {
    int listener = -1;
    CWSocketAddress live, dead;
    // Both sockets bind to port 0 so the system picks a free port; the listener listens on its
    // port and the other socket is closed, so its port refuses connections.
    explicit Loopback(int family) {
        const char16_t* host = family == AF_INET6 ? u"::1" : u"127.0.0.1";
        const auto port = [&](int fd) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
            return ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                            : reinterpret_cast<sockaddr_in&>(address).sin_port);
        };
        const auto bound = [&] {
            const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Port 0 in the resolved address asks the system for any free port at bind time.
            CWSocketAddress any = CWSocket::Resolve(host, 0, 1000).at(0);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&any.m_address), any.m_length), 0) << "no loopback";
            return fd;
        };
        listener = bound();
        ::listen(listener, 4);
        live = CWSocket::Resolve(host, port(listener), 1000).at(0);
        const int unused = bound();
        dead = CWSocket::Resolve(host, port(unused), 1000).at(0);
        ::close(unused);
    }
    ~Loopback() { ::close(listener); }
};

// ConnectAny must try the addresses in order and skip a refused one. When all are refused, the
// error must keep ECONNREFUSED and name every address tried and the host name, and the socket must
// be left without a handle.
TEST_F(Socket, EveryAddressIsTriedInTurnAndTheFailureNamesThem) {
    const Loopback v6(AF_INET6), v4(AF_INET);
    struct Row {
        const char* name;
        std::vector<CWSocketAddress> addresses;
        int family;  // of the connection made
    } rows[] = {
        {"IPv6 dead, IPv4 answers", {v6.dead, v4.live}, AF_INET},
        {"IPv4 dead, IPv6 answers", {v4.dead, v6.live}, AF_INET6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CWSocket socket;
        socket.ConnectAny(row.addresses, u"relay.example", 2000);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // The peer address of the connection made shows which family succeeded.
        ASSERT_EQ(::getpeername(socket.GetHandle(), reinterpret_cast<sockaddr*>(&peer), &length), 0);
        EXPECT_EQ(peer.ss_family, row.family);
    }

    CWSocket socket;
    try {
        socket.ConnectAny({v6.dead, v4.dead}, u"relay.example", 2000);
        ADD_FAILURE() << "connected";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nError, ECONNREFUSED);
        const std::u16string text = e.GetErrorMessage();
        for (const auto& address : {v6.dead, v4.dead})
            EXPECT_NE(text.find(address.ToString()), std::u16string::npos) << korva::base::ToUtf8(text);
        EXPECT_NE(text.find(u"relay.example"), std::u16string::npos) << korva::base::ToUtf8(text);
    }
    EXPECT_EQ(socket.GetHandle(), CWSocket::kInvalidSocket);

    // Names are looked up in both families; literal addresses of either family need no look-up.
    bool loopback = false;
    // localhost must resolve to at least one loopback address, IPv4 or IPv6.
    for (const auto& address : CWSocket::Resolve(u"localhost", 25, 5000))
        loopback = loopback || address.ToString() == u"127.0.0.1:25" || address.ToString() == u"[::1]:25";
    EXPECT_TRUE(loopback);
    // A literal address resolves even with a zero time-out, because no look-up is needed.
    EXPECT_EQ(CWSocket::Resolve(u"::1", 587, 0).at(0).ToString(), u"[::1]:587");
}

// A refused connect must fail at once, and a connect that gets no answer must fail with ETIMEDOUT
// within its time-out.
TEST_F(Socket, ConnectIsBoundedByTheTimeOut) {
    CWSocket refused;
    refused.Create();
    try {
        refused.Connect(u"127.0.0.1", 1, 2000);  // nothing listens on port 1: refused at once
        ADD_FAILURE() << "connected";
    } catch (const CWSocketException& e) {
        EXPECT_EQ(e.m_nError, ECONNREFUSED);
    }

    // A listener that never accepts and whose queue is full leaves further attempts unanswered.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 with no accept lets the queue fill after a few connections, after which new
    // attempts go unanswered.
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::uint16_t port = ntohs(address.sin_port);
    // Queued sockets are kept open so they keep the queue full.
    std::vector<std::unique_ptr<CWSocket>> queued;
    bool timedOut = false;
    // At most eight tries; the loop stops at the first that times out.
    for (int i = 0; i < 8 && !timedOut; ++i) {
        auto socket = std::make_unique<CWSocket>();
        socket->Create();
        const auto start = std::chrono::steady_clock::now();
        try {
            socket->Connect(u"127.0.0.1", port, 300);
            queued.push_back(std::move(socket));
        } catch (const CWSocketException& e) {
            EXPECT_EQ(e.m_nError, ETIMEDOUT);
            // A 300 ms time-out must end the attempt well under two seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            timedOut = true;
        }
    }
    EXPECT_TRUE(timedOut);
    // Closes the queued sockets and then the listener, so the descriptor count matches at
    // TearDown.
    queued.clear();
    ::close(listener);
}

}  // namespace
