/*
 * Runs one SMTP session: it opens the socket, adds TLS either at once or after STARTTLS, greets
 * with EHLO or HELO, logs in with CRAM-MD5, LOGIN or PLAIN, and then sends messages. SendMessage
 * checks every address, renders every part and opens every attachment before MAIL FROM, then
 * streams the DATA in batched writes and waits for the server's verdict. Shared state links the
 * steps: m_bConnected means the socket is open, m_bInStep means each reply read so far matched its
 * command, and Fail reports the last server reply. Connect must come before SendMessage, and
 * Disconnect ends the session.
 */
#include "mail/transport/ORXSMTPConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <optional>

#include "base/Format.h"
#include "base/SecureWipe.h"
#include "base/WideString.h"
#include "mail/transport/ORXMD5.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "mail/transport/ORXSMTPReplyReader.h"

using korva::base::EqualsNoCase;
using korva::base::Format;
using korva::base::FromAnsi;
using korva::base::ToAnsi;
using namespace korva::mail;

namespace {

// Reply codes the client waits for.
enum ReplyCode : int {
    kServiceReady = 220,
    kClosing = 221,
    kAuthSucceeded = 235,
    kOk = 250,
    // Accepted only after RCPT TO, where it is the second success code beside 250.
    kWillForward = 251,
    kServerChallenge = 334,
    kStartMailInput = 354,
};

// Small pieces of the message are gathered into writes of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

// Bytes that hold a secret (a password or what stands for it), wiped when dropped.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : m_bytes(size, '\0') {}
    explicit SecretBytes(std::string bytes) : m_bytes(std::move(bytes)) {}
    // The wipe covers whatever the string holds when it is dropped, including bytes written in
    // place through bytes(). Copying is deleted, so this class never makes a second copy of the
    // secret that would escape the wipe.
    ~SecretBytes() { korva::base::SecureWipe(m_bytes); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    std::string& bytes() { return m_bytes; }
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

// Base64 of a secret, on one line, followed by CR LF: the answer to a login challenge.
void EncodeAnswer(const std::string& secret, SecretBytes& line) {
    // The size is the single-line base64 length plus two bytes for CR LF, which go at n, the count
    // EncodeTo reports.
    line.bytes().assign(CORXSMTPBase64::EncodedLength(secret.size(), CORXSMTPBase64::kNoLineBreaks) + 2, '\0');
    const std::size_t n =
        CORXSMTPBase64::EncodeTo(secret.data(), secret.size(), CORXSMTPBase64::kNoLineBreaks, line.bytes().data());
    line.bytes()[n] = '\r';
    line.bytes()[n + 1] = '\n';
}

// The text of a "334 " reply after the code, base64-decoded.
std::u16string DecodedChallenge(const std::u16string& reply) {
    // Skips "334 ". A reply shorter than four characters gives an empty text instead of an
    // out_of_range exception.
    const std::string text = ToAnsi(reply.substr(std::min<std::size_t>(4, reply.size())));
    std::string bytes(text.size(), '\0');
    // Decoded base64 is never longer than its text, so a buffer of the text's size is enough; it
    // is then cut to the count DecodeTo returns.
    bytes.resize(CORXSMTPBase64::DecodeTo(text.data(), text.size(), bytes.data()));
    return FromAnsi(bytes);
}

bool HasLineBreakOrNul(const std::u16string& text) {
    // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
    // stop before it.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string::npos;
}

// Runs `steps`, turning an allocation failure into the out-of-memory result.
template <typename Steps>
void WithMemoryGuard(Steps&& steps) {
    // Only std::bad_alloc is translated; every other exception passes through unchanged.
    try {
        steps();
    } catch (const std::bad_alloc&) {
        throw CORXSMTPException(kOutOfMemory, std::u16string());
    }
}

}  // namespace

CORXSMTPConnection::CORXSMTPConnection() { SetHeloHostname(u"auto"); }

CORXSMTPConnection::~CORXSMTPConnection() {
    // QUIT is attempted only while connected, and any failure is swallowed so the destructor never
    // throws.
    if (m_bConnected) {
        try {
            Disconnect(true);
        } catch (...) {  // a destructor reports nothing; the socket is closed either way
        }
    }
    m_Socket.Close();
}

void CORXSMTPConnection::SetHeloHostname(const std::u16string& name) {
    // HeaderSafe turns CR, LF and NUL into blanks, so the name cannot end the HELO or EHLO line
    // early and start another command.
    m_sHeloHostname = HeaderSafe(name == u"auto" ? LocalHostName() : name);
}

// The default never cancels. An override that returns false makes the send drop the connection in
// the middle of DATA.
bool CORXSMTPConnection::OnSendProgress(std::uint64_t, std::uint64_t) { return true; }

// ---- sending and receiving -------------------------------------------------------------------

void CORXSMTPConnection::SocketFailure(const CWSocketException& e) {
    // After a socket error the replies can no longer be matched to commands, so Disconnect will
    // not try QUIT.
    m_bInStep = false;
    throw CORXSMTPException(static_cast<std::uint32_t>(e.m_nError), kFacilityWin32, std::u16string(), e.m_sDetail);
}

void CORXSMTPConnection::SendBytes(const void* data, std::size_t length) {
    try {
        m_Socket.Send(data, length);
    } catch (const CWSocketException& e) {
        SocketFailure(e);
    }
}

void CORXSMTPConnection::SendCommand(const std::u16string& command) {
    const std::string bytes = ToAnsi(command);
    SendBytes(bytes.data(), bytes.size());
}

// The exception carries m_sLastCommandResponse, so Fail must follow the ReadReply whose reply it
// reports.
void CORXSMTPConnection::Fail(std::uint32_t number) {
    throw CORXSMTPException(number, kFacilityItf, m_sLastCommandResponse);
}

// Closes without QUIT. Callers use it when the server must not see a clean end to a half-sent
// message.
void CORXSMTPConnection::Drop() noexcept {
    m_bInStep = false;
    m_bConnected = false;
    m_Socket.Close();
}

bool CORXSMTPConnection::ReadReply() {
    CORXSMTPReplyReader reader(kMaxReplySize);
    // The whole reply has the time-out: a server that sends a byte now and then cannot stretch it.
    m_Socket.SetReadDeadline(CWSocket::Clock::now() + std::chrono::milliseconds(m_dwTimeout));
    // Clears the deadline on every exit from ReadReply, the thrown one included, so later socket
    // calls have no stale limit.
    struct ClearDeadline {
        CWSocket& socket;
        ~ClearDeadline() { socket.SetReadDeadline(std::nullopt); }
    } clear{m_Socket};
    try {
        // The reader pulls bytes through these two calls: one waits up to the time-out for data,
        // the other receives what has arrived.
        m_LastReadResult = reader.Read([this] { return m_Socket.IsReadable(m_dwTimeout); },
                                       [this](char* buffer, std::size_t capacity) {
                                           return m_Socket.Receive(buffer, capacity);
                                       });
        m_sLastCommandResponse = FromAnsi(reader.Text());
        // The code is stored only for a complete reply. Callers test the return value first, and
        // SendEhlo also tests m_bInStep (false here), so an old code never decides a result.
        if (m_LastReadResult == CORXSMTPReplyReader::Result::Complete) {
            m_nLastCommandResponseCode = reader.Code();
            return true;
        }
        m_bInStep = false;  // a late reply would be taken for the reply to the next command
        return false;
    } catch (const CWSocketException& e) {
        // Keeps the partial text and records whether the read timed out or the peer closed;
        // SendMessageSteps uses this to word the failure after DATA.
        m_sLastCommandResponse = FromAnsi(reader.Text());
        m_LastReadResult = e.m_nError == ETIMEDOUT ? CORXSMTPReplyReader::Result::TimedOut
                                                   : CORXSMTPReplyReader::Result::Closed;
        // SocketFailure always throws, so this path never falls off the end of a function that
        // returns bool.
        SocketFailure(e);
    }
}

bool CORXSMTPConnection::ExpectReply(int code1, int code2) {
    // The two-code form lets RCPT TO accept 250 or 251; the one-code form simply passes the same
    // code twice.
    return ReadReply() && (m_nLastCommandResponseCode == code1 || m_nLastCommandResponseCode == code2);
}

bool CORXSMTPConnection::ExpectReply(int code) { return ExpectReply(code, code); }

// ---- connecting and logging in ---------------------------------------------------------------

void CORXSMTPConnection::Connect(const std::u16string& host, int method, const std::u16string& user,
                                 const std::u16string& password, std::uint16_t port) {
    WithMemoryGuard([&] { ConnectSteps(host, method, user, password, port); });
}

void CORXSMTPConnection::ConnectSteps(const std::u16string& host, int method, const std::u16string& user,
                                      const std::u16string& password, std::uint16_t port) {
    // Old capabilities are cleared so that a failed connect leaves none behind.
    m_Capabilities.clear();
    try {
        m_Socket.Create();
        m_Socket.SetTimeouts(m_dwTimeout);
        m_Socket.Connect(host, port, m_dwTimeout);
        const int on = 1;
        ::setsockopt(m_Socket.GetHandle(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    } catch (const CWSocketException& e) {
        // The catch further down does not cover this block and m_bConnected is still false, so the
        // socket is closed here.
        m_Socket.Close();
        throw CORXSMTPException(static_cast<std::uint32_t>(e.m_nError), kFacilityWin32, std::u16string(),
                                e.m_sDetail);
    }
    m_bConnected = true;
    // From here on Disconnect may send QUIT.
    m_bInStep = true;
    try {
        // For example, StartTlsIfOffered on kSmtpsPort starts TLS before the greeting, while on
        // any other port it takes the STARTTLS path below.
        const bool implicitTls = m_Security == Security::ImplicitTls ||
                                 (m_Security == Security::StartTlsIfOffered && port == kSmtpsPort);
        if (implicitTls) StartTls(host);
        if (!ExpectReply(kServiceReady)) Fail(kGreetingFailed);
        // Without a login HELO would do, but only EHLO learns whether the server offers
        // STARTTLS; alarms must not travel in clear past a server that could protect them.
        if (method == AUTH_NONE && m_Security == Security::None) {
            SendHelo();
            return;
        }
        const bool wantStartTls = !implicitTls && m_Security != Security::None;
        // heloWillDo holds only without a login and without StartTlsRequired. For example,
        // AUTH_NONE with StartTlsIfOffered falls back to HELO after a 5xx reply to EHLO, while a
        // login method fails with kEhloFailed.
        if (!SendEhlo(method == AUTH_NONE && m_Security != Security::StartTlsRequired)) {
            SendHelo();  // an old server that knows no EHLO, and nothing here needs it
            return;
        }
        if (wantStartTls) {
            const bool offered = std::any_of(m_Capabilities.begin(), m_Capabilities.end(), [](const auto& c) {
                return EqualsNoCase(c, u"STARTTLS");
            });
            if (!offered && m_Security == Security::StartTlsRequired) Fail(kStartTlsNotOffered);
            if (offered) {
                SendCommand(u"STARTTLS\r\n");
                if (!ExpectReply(kServiceReady)) Fail(kStartTlsFailed);
                StartTls(host);
                // The capabilities are read again over TLS, replacing the list learned in clear.
                // With heloWillDo false, SendEhlo either returns true or throws, so its result
                // needs no check.
                SendEhlo(false);
            }
        }
        // AUTH_NONE and any unknown method skip login.
        switch (method) {
            case AUTH_CRAM_MD5: AuthCramMD5(user, password); break;
            case AUTH_LOGIN: AuthLogin(user, password); break;
            case AUTH_PLAIN: AuthPlain(user, password); break;
            default: break;
        }
    } catch (const CORXSMTPException& e) {
        // The copy is taken before Disconnect, which may throw a failure of its own; the first one
        // is rethrown after the socket is closed.
        const CORXSMTPException failure = e;
        try {
            Disconnect(true);
        } catch (const CORXSMTPException&) {  // the first failure is the one to report
        }
        throw failure;
    }
}

void CORXSMTPConnection::StartTls(const std::u16string& host) {
    try {
        m_Socket.StartTls(host, m_TlsOptions);
    } catch (const CWSocketException& e) {
        SocketFailure(e);
    }
}

void CORXSMTPConnection::SendHelo() {
    SendCommand(Format(u"HELO %s\r\n", m_sHeloHostname));
    if (!ExpectReply(kOk)) Fail(kHeloFailed);
}

bool CORXSMTPConnection::SendEhlo(bool heloWillDo) {
    SendCommand(Format(u"EHLO %s\r\n", m_sHeloHostname));
    if (!ExpectReply(kOk)) {
        // A refusal is only a complete 5xx reply (m_bInStep is still true). A time-out or a
        // cut-off reply leaves m_bInStep false and fails instead of falling back to HELO.
        const bool refused = m_bInStep && m_nLastCommandResponseCode >= 500 && m_nLastCommandResponseCode < 600;
        if (heloWillDo && refused) return false;
        Fail(kEhloFailed);
    }
    // Every line after the first names one extension: "250-STARTTLS", "250 AUTH LOGIN PLAIN".
    m_Capabilities.clear();
    std::size_t start = m_sLastCommandResponse.find(u"\r\n");
    while (start != std::u16string::npos) {
        start += 2;
        const std::size_t end = m_sLastCommandResponse.find(u"\r\n", start);
        const std::u16string line = m_sLastCommandResponse.substr(start, end == std::u16string::npos ? end : end - start);
        // Drops the four-character "250-" or "250 " prefix, so "250-STARTTLS" becomes "STARTTLS"
        // and "250 AUTH LOGIN PLAIN" becomes "AUTH LOGIN PLAIN". A line of four characters or
        // fewer names nothing and is skipped.
        if (line.size() > 4) m_Capabilities.push_back(line.substr(4));
        start = end;
    }
    return true;
}

void CORXSMTPConnection::AuthCramMD5(const std::u16string& user, const std::u16string& password) {
    SendCommand(u"AUTH CRAM-MD5\r\n");
    if (!ExpectReply(kServerChallenge)) Fail(kCramCommandFailed);
    const std::string challengeText =
        ToAnsi(m_sLastCommandResponse.substr(std::min<std::size_t>(4, m_sLastCommandResponse.size())));
    std::string challenge(challengeText.size(), '\0');
    challenge.resize(CORXSMTPBase64::DecodeTo(challengeText.data(), challengeText.size(), challenge.data()));
    // The password bytes used as the HMAC key are wiped when they go out of scope.
    const SecretBytes key(ToAnsi(password));
    std::uint8_t digest[CORXMD5::kDigestSize];
    CORXMD5 md5;
    if (!md5.HMAC(challenge.data(), challenge.size(), key.bytes().data(), key.bytes().size(), digest)) {
        char detail[256] = "HMAC-MD5 is not available";
        // Reports OpenSSL's queued error when there is one. Clearing the queue keeps that error
        // from being attached to a later, unrelated failure.
        if (const unsigned long error = ERR_get_error()) ERR_error_string_n(error, detail, sizeof detail);
        ERR_clear_error();
        ThrowSMTPException(ENOSYS, kFacilityWin32, std::u16string(), FromAnsi(detail));
    }
    // The answer is the user name, a blank and the digest in hex, all wiped when dropped.
    const SecretBytes answer(ToAnsi(user) + " " + CORXMD5::ToHex(digest, false));
    SecretBytes line;
    EncodeAnswer(answer.bytes(), line);
    SendBytes(line.bytes().data(), line.bytes().size());
    if (!ExpectReply(kAuthSucceeded)) Fail(kCramAnswerRefused);
}

void CORXSMTPConnection::AuthLogin(const std::u16string& user, const std::u16string& password) {
    SendCommand(u"AUTH LOGIN\r\n");
    if (!ExpectReply(kServerChallenge)) Fail(kLoginCommandFailed);
    // The server's prompts are compared after decoding, ignoring case.
    if (!EqualsNoCase(DecodedChallenge(m_sLastCommandResponse), u"username:")) Fail(kLoginUserPromptWrong);
    SecretBytes line;
    EncodeAnswer(ToAnsi(user), line);
    SendBytes(line.bytes().data(), line.bytes().size());
    if (!ExpectReply(kServerChallenge)) Fail(kLoginUserRefused);
    if (!EqualsNoCase(DecodedChallenge(m_sLastCommandResponse), u"password:")) Fail(kLoginPasswordPromptWrong);
    const SecretBytes secret(ToAnsi(password));
    EncodeAnswer(secret.bytes(), line);
    SendBytes(line.bytes().data(), line.bytes().size());
    if (!ExpectReply(kAuthSucceeded)) Fail(kLoginPasswordRefused);
}

void CORXSMTPConnection::AuthPlain(const std::u16string& user, const std::u16string& password) {
    // RFC 4616: the server's empty challenge, then NUL, user name, NUL, password in base64.
    SendCommand(u"AUTH PLAIN\r\n");
    if (!ExpectReply(kServerChallenge)) Fail(kPlainCommandFailed);
    // The leading NUL leaves the authorization identity empty. Room is reserved before the
    // password is appended, at four bytes per UTF-16 unit, so the append does not move the buffer
    // and leave part of the secret behind.
    SecretBytes credentials(std::string(1, '\0') + ToAnsi(user));
    credentials.bytes().reserve(credentials.bytes().size() + 1 + 4 * password.size());
    credentials.bytes() += '\0';
    {
        // The block ends as soon as the password is copied in, so its separate converted copy is
        // wiped at once.
        const SecretBytes secret(ToAnsi(password));
        credentials.bytes() += secret.bytes();
    }
    SecretBytes line;
    EncodeAnswer(credentials.bytes(), line);
    SendBytes(line.bytes().data(), line.bytes().size());
    if (!ExpectReply(kAuthSucceeded)) Fail(kPlainCredentialsRefused);
}

// ---- sending a message -----------------------------------------------------------------------

void CORXSMTPConnection::SendMessage(const CORXSMTPMessage& message) {
    WithMemoryGuard([&] { SendMessageSteps(message); });
}

void CORXSMTPConnection::SendRecipient(const CORXSMTPAddress& recipient) {
    SendCommand(Format(u"RCPT TO:<%s>\r\n", recipient.m_sAddress));
    if (!ExpectReply(kOk, kWillForward)) Fail(kRcptToFailed);
}

void CORXSMTPConnection::CollectBodyPart(const CORXSMTPBodyPart& part, bool isRoot,
                                         std::vector<CORXSMTPBodySource>& pieces) {
    // Rendering failures carry no server reply.
    const auto fail = [](std::uint32_t number) { throw CORXSMTPException(number, kFacilityItf, std::u16string()); };
    std::string bytes;
    // The root part's header is part of the message header, so only child parts render their own
    // header here.
    if (!isRoot) {
        if (!part.GetHeader(bytes)) fail(kPartHeaderFailed);
        pieces.emplace_back(std::move(bytes));
    }
    // OpenBody fills the new source in place with dot-stuffing on. A failure leaves that source in
    // the list, but the throw discards the whole list.
    if (!part.OpenBody(true, pieces.emplace_back())) fail(kPartBodyFailed);
    // Recursion gives wire order: each child's header, its body and its children, then the
    // parent's footer, which only a part with children has.
    for (int i = 0; i < part.GetNumberOfChildBodyParts(); ++i) CollectBodyPart(*part.GetChildBodyPart(i), false, pieces);
    if (part.GetNumberOfChildBodyParts() > 0) {
        if (!part.GetFooter(bytes)) fail(kPartFooterFailed);
        pieces.emplace_back(std::move(bytes));
    }
}

void CORXSMTPConnection::SendMessageSteps(const CORXSMTPMessage& message) {
    // Line breaks in a mailbox would end its command early and smuggle in another.
    if (HasLineBreakOrNul(message.m_From.m_sAddress)) {
        m_sLastCommandResponse = u"The sender's address holds a line break or NUL character and was not sent.";
        Fail(kMailFromFailed);
    }
    for (const int type : {CORXSMTPMessage::TO, CORXSMTPMessage::CC, CORXSMTPMessage::BCC}) {
        for (int i = 0; i < message.GetNumberOfRecipients(type); ++i) {
            if (HasLineBreakOrNul(message.GetRecipient(i, type).m_sAddress)) {
                m_sLastCommandResponse = Format(
                    u"The recipient address \"%s\" holds a line break or NUL character and was not sent.",
                    HeaderSafe(message.GetRecipient(i, type).m_sAddress));
                Fail(kRcptToFailed);
            }
        }
    }

    // Everything is rendered, and every attachment opened and sized, before the first command:
    // a part that cannot be rendered fails without leaving half a message at the server.
    std::vector<CORXSMTPBodySource> pieces;
    // The message header, followed by the blank line that ends the header block.
    pieces.emplace_back(message.GetHeader(m_sHeloHostname) + "\r\n");
    const CORXSMTPBodyPart& root = message.m_RootPart;
    if (root.GetNumberOfChildBodyParts() > 0 || message.IsMime()) {
        CollectBodyPart(root, true, pieces);
    } else {
        pieces.emplace_back(message.GetPlainBody());
    }
    // The end-of-data mark. The byte total below includes it, so the progress report reaches the
    // total only when the message is complete.
    pieces.emplace_back(std::string("\r\n.\r\n"));
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.Length();

    SendCommand(Format(u"MAIL FROM:<%s>\r\n", message.m_From.m_sAddress));
    if (!ExpectReply(kOk)) Fail(kMailFromFailed);
    for (const int type : {CORXSMTPMessage::TO, CORXSMTPMessage::CC, CORXSMTPMessage::BCC}) {
        for (int i = 0; i < message.GetNumberOfRecipients(type); ++i) SendRecipient(message.GetRecipient(i, type));
    }
    SendCommand(u"DATA\r\n");
    if (!ExpectReply(kStartMailInput)) Fail(kDataFailed);

    // Small pieces are gathered into one write; the base64 of an attachment goes out as it is made.
    std::string pending;
    std::uint64_t sent = 0;
    // Each flush sends the pending bytes, adds them to sent and asks OnSendProgress whether to go
    // on. A false answer drops the connection before the end-of-data mark can reach the server.
    const auto flush = [&] {
        if (pending.empty()) return;
        SendBytes(pending.data(), pending.size());
        sent += pending.size();
        pending.clear();
        if (!OnSendProgress(sent, total)) {
            Drop();
            ThrowSMTPException(ECANCELED, kFacilityWin32, std::u16string(), u"the send was cancelled");
        }
    };
    try {
        for (auto& piece : pieces) {
            const bool ok = piece.Send([&](std::string_view bytes) {
                // For example, with 60 KiB pending, an 8 KiB piece first flushes the 60 KiB. A
                // piece larger than kWriteChunk is appended to an empty buffer whole, so one write
                // may go past the limit.
                if (pending.size() + bytes.size() > kWriteChunk) flush();
                pending.append(bytes);
            });
            if (!ok) {
                // The server holds half a message: only closing the connection keeps it from
                // being delivered.
                Drop();
                throw CORXSMTPException(kPartBodyFailed, kFacilityItf, std::u16string());
            }
        }
        flush();
    } catch (const CORXSMTPException&) {
        // Catches socket errors from SendBytes, which leave the connection marked connected but
        // out of step; it is closed so no later command meets a stray reply. The cancel and
        // bad-part paths have already dropped it.
        if (m_bConnected && !m_bInStep) Drop();
        throw;
    }
    bool accepted = false;
    try {
        // Exceptions are swallowed here because ReadReply has already recorded in m_LastReadResult
        // whether the read timed out or the peer closed.
        accepted = ExpectReply(kOk);
    } catch (const CORXSMTPException&) {  // a reset or a stalled TLS record: no verdict either
    }
    if (!accepted) {
        // The server has the whole message: without its verdict nobody knows whether it went on.
        if (m_LastReadResult == CORXSMTPReplyReader::Result::TimedOut) {
            throw CORXSMTPException(kEndOfDataTimedOut, kFacilityItf, std::u16string());
        }
        if (m_LastReadResult == CORXSMTPReplyReader::Result::Closed) {
            throw CORXSMTPException(kEndOfDataUnanswered, kFacilityItf, std::u16string());
        }
        // Every other outcome, such as a complete refusal with its code, is reported together with
        // the server's reply text.
        Fail(kEndOfDataFailed);
    }
}

// ---- closing ---------------------------------------------------------------------------------

void CORXSMTPConnection::Disconnect(bool graceful) {
    std::optional<CORXSMTPException> failure;
    if (m_bConnected) {
        // QUIT is sent only while replies still line up; after a failed read, its 221 could not be
        // told apart from a late reply.
        if (graceful && m_bInStep) {
            try {
                SendCommand(u"QUIT\r\n");
                if (!ExpectReply(kClosing)) Fail(kQuitFailed);
            } catch (const CORXSMTPException& e) {
                failure = e;
            }
        }
        // The state is cleared even when QUIT fails, so the session counts as ended either way.
        m_bConnected = false;
        m_bInStep = false;
    }
    // Runs even when not connected, for example after Drop or a failed connect.
    m_Socket.Close();
    // A QUIT failure is raised only after the socket is already closed.
    if (failure) throw *failure;
}
