/*
 * Delivers mails over SMTP. Every send goes through SendComposed: CreateConnection picks the
 * server (constructor values or the user's e-mail device), applies the security settings read at
 * construction and logs in along the authentication order; then the caller's fill composes the
 * message, it is sent and the connection is closed. Connection and send failures go through Log,
 * which keeps the text as the last error and writes it to the agent's log file. FailureReply makes
 * a server reply printable and remembers its three-digit code.
 */
#include "mail/agent/moxEmailAgent.h"

#include <algorithm>
#include <memory>

#include "base/Format.h"
#include "base/SecureWipe.h"
#include "base/WideString.h"
#include "devices/moxDevice.h"
#include "host/app/AcsUser.h"
#include "host/app/Logger.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/data/moxDeviceRecordSet.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPConnection.h"
#include "mail/transport/ORXSMTPMessage.h"
#include "messages/moxMessage.h"
#include "platform/QelRegistry.h"

using korva::base::FormatMessage;

namespace {

// The line numbers that identify each entry of "MOXEmailAgent.log".
enum LogLine : int {
    kLineNotInitialised = 138,
    kLineNotConfigured = 157,
    kLineConfigurationError = 172,
    kLineNoHost = 189,
    kLineNoAuthFailed = 211,
    kLineFirstMethodFailed = 219,
    kLineSecondMethodFailed = 241,
    kLineThirdMethodFailed = 263,
    kLineAllMethodsFailed = 268,
    kLineSendFailed = 334,
    kLineSendWithAttachmentsFailed = 393,
    kLineSendWithEmbededImagesFailed = 488,
};

// %1 is the 1-based position of the failed method in the order, and %2 is the printable reply or
// reason.
constexpr char16_t kMethodFailed[] = u"SMTP authentication failed for method #%1!d!!  Server's response: %2";
constexpr char16_t kSendFailed[] = u"Failed to send the SMTP message!  Server's response: %1.";

// The one picture an HTML mail can carry, referenced from the HTML by this content identifier.
constexpr char16_t kImageContentID[] = u"10123456789";
constexpr char16_t kVisitTimeIn[] = u"VISIT TIME IN";
constexpr char16_t kImageTag[] =
    u"<img src=\"cid:10123456789\" width=\"56\" height=\"64\" alt=\"\"><br>VISIT TIME IN";

// Maps the caller's image type code to the MIME type and file name of the inline picture.
struct ImageType {
    std::int16_t code;
    const char16_t* contentType;
    const char16_t* fileName;
};
constexpr ImageType kImageTypes[] = {
    {9, u"image/bmp", u"visitor1.bmp"},
    {10, u"image/jpg", u"visitor1.jpg"},
    {75, u"image/png", u"visitor1.png"},
};

std::u16string OrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// The search resumes after the inserted text, so a replacement that contains `what` is not
// replaced again: kImageTag ends in "VISIT TIME IN", yet each original occurrence is replaced
// once.
std::u16string ReplaceAll(std::u16string text, std::u16string_view what, std::u16string_view with) {
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A connection that reports the progress of the message data to the agent's callback.
class ReportingConnection final : public CORXSMTPConnection {
public:
    // Holds a reference to the agent's callback, not a copy; the connection lives only inside
    // SendComposed, and the agent that owns m_progress outlives it.
    explicit ReportingConnection(const CmoxEmailAgent::ProgressCallback& progress) : m_progress(progress) {}

protected:
    // Forwards each progress report; with no callback set, the report is dropped and the result is
    // still true.
    bool OnSendProgress(std::uint64_t sent, std::uint64_t total) override {
        if (m_progress) m_progress(sent, total);
        return true;
    }

private:
    const CmoxEmailAgent::ProgressCallback& m_progress;
};

// A server's reply as a log line or a terminal may show it: control characters escaped, so that a
// reply can neither forge log lines nor send escape sequences to a terminal, and a long reply cut
// with a mark that says how much is left out.
std::u16string Printable(std::u16string_view reply) {
    // Keeps at most kMaxReplyShown UTF-16 units, and one fewer if the cut would end on a high
    // surrogate. Example: a 600-unit reply whose 512th unit starts a pair keeps 511 units and
    // reports 89 more.
    std::size_t shown = std::min(reply.size(), CmoxEmailAgent::kMaxReplyShown);
    if (shown < reply.size() && shown > 0 && reply[shown - 1] >= 0xD800 && reply[shown - 1] <= 0xDBFF) --shown;
    std::u16string out;
    out.reserve(shown + 16);
    for (const char16_t c : reply.substr(0, shown)) {
        switch (c) {
            case u'\r': out += u"\\r"; break;
            case u'\n': out += u"\\n"; break;
            case u'\t': out += u"\\t"; break;
            default:
                // Other C0 controls, DEL and the C1 range become \xHH: ESC (0x1B) is written as
                // \x1B.
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    out += korva::base::Format(u"\\x%02X", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    // The count of left-out units is added only when the reply was cut. The escapes can make the
    // output longer than kMaxReplyShown.
    if (shown < reply.size()) {
        const auto left = static_cast<unsigned long long>(reply.size() - shown);
        out += korva::base::Format(u" [... %llu more characters]", left);
    }
    return out;
}

// What to log for a failed step: the reply that made it fail, or what failed below SMTP (a refused
// connection, a certificate that did not verify) when there was no reply. The connection's last
// response is no good after a failed login: the connection has said QUIT since, and holds "221".
std::u16string ResponseOrReason(const CORXSMTPConnection& connection, const CORXSMTPException* failure) {
    // Without an exception, the connection's last reply is used. With one, its recorded reply is
    // used, or its error message when it carries no reply.
    if (failure == nullptr) return Printable(connection.GetLastCommandResponse());
    return Printable(failure->m_sLastResponse.empty() ? failure->GetErrorMessage() : failure->m_sLastResponse);
}

// The one picture of an HTML mail, as an inline part that the HTML's "cid:" reference names.
void AddPicture(CORXSMTPMessage& message, const BYTE* image, std::uint32_t imageSize, std::int16_t imageType) {
    // The picture is base64-encoded into the part's raw body, and m_bBase64 marks it so. The
    // content ID matches the cid: reference inside kImageTag.
    CORXSMTPBase64 encoded;
    encoded.Encode(image, imageSize, 0);
    CORXSMTPBodyPart picture;
    picture.SetRawBody(encoded.Buffer());
    // The whole table is scanned. An unlisted imageType leaves the file name and content type
    // unset, but the part is still added.
    for (const auto& type : kImageTypes) {
        if (type.code == imageType) {
            picture.SetFilename(type.fileName);
            picture.m_sContentType = type.contentType;
        }
    }
    picture.SetContentID(kImageContentID);
    picture.m_bBase64 = true;
    message.m_RootPart.AddChildBodyPart(picture);
}

}  // namespace

// Null texts become empty strings. m_user stays null, so CreateConnection uses these stored
// values.
CmoxEmailAgent::CmoxEmailAgent(const char16_t* host, int port, const char16_t* userName, const char16_t* password,
                               const char16_t* senderName, const char16_t* senderAddress, bool flag)
    : m_host(OrEmpty(host)),
      m_port(port),
      m_userName(OrEmpty(userName)),
      m_password(OrEmpty(password)),
      m_senderName(OrEmpty(senderName)),
      m_senderAddress(OrEmpty(senderAddress)),
      m_flag(flag) {
    // The login order and the security settings are read from the registry once, here, and not
    // again for each send.
    SetupAuthentication();
    ReadSecuritySettings();
    // POSIX sockets need no start-up, so the socket layer is always ready.
    m_initialised = TRUE;
}

// A non-null m_user makes CreateConnection read the server from the user's database. The
// explicit-server fields keep their defaults (port 25, empty texts).
CmoxEmailAgent::CmoxEmailAgent(const CAcsUser* user) : m_user(user) {
    SetupAuthentication();
    ReadSecuritySettings();
    m_initialised = TRUE;
}

// Copies made by the defaulted copy constructor wipe their own password in their own destructors.
CmoxEmailAgent::~CmoxEmailAgent() { korva::base::SecureWipe(m_password); }

std::u16string CmoxEmailAgent::FailureReply(const CORXSMTPConnection& connection, const CORXSMTPException* failure) {
    const std::u16string reply = ResponseOrReason(connection, failure);
    // If the reply's first three characters are all digits, they are read as the SMTP code: "535
    // 5.7.8 bad credentials" gives 535. An error message without a reply, or a reply shorter than
    // three characters, gives 0.
    const bool isCode = reply.size() >= 3 && std::all_of(reply.begin(), reply.begin() + 3,
                                                         [](char16_t c) { return c >= u'0' && c <= u'9'; });
    m_lastReplyCode = isCode ? (reply[0] - u'0') * 100 + (reply[1] - u'0') * 10 + (reply[2] - u'0') : 0;
    return reply;
}

void CmoxEmailAgent::Log(int line, const std::u16string& text) {
    // The last call wins. After a failed login, the last error is the final all-methods entry, not
    // a per-method one.
    m_lastError = text;
    CLogger::LogError(u"MOXEmailAgent.log", CResult(CLogger::kErrorCode), u"moxEmailAgent", line, text, false);
}

void CmoxEmailAgent::SetupAuthentication() {
    m_customOrder = FALSE;
    CQelRegistry registry(TRUE, u"SOFTWARE\\Korva\\Ostrel", HKEY_LOCAL_MACHINE);
    std::u16string order;
    // Only a value of exactly three characters is used. L maps to LOGIN, P to PLAIN, and any other
    // character to CRAM-MD5.
    if (registry.GetStringValue(u"SMTPAuthentication", order, true) && order.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            m_authenticationOrder[i] = order[static_cast<std::size_t>(i)] == u'L'   ? AUTH_LOGIN
                                       : order[static_cast<std::size_t>(i)] == u'P' ? AUTH_PLAIN
                                                                                    : AUTH_CRAM_MD5;
        }
        // The order counts as custom only when all three methods differ. "PLC" gives PLAIN, LOGIN,
        // CRAM-MD5; "LLP" fails the check and falls back to the default order below.
        m_customOrder = m_authenticationOrder[0] != m_authenticationOrder[1] &&
                        m_authenticationOrder[1] != m_authenticationOrder[2] &&
                        m_authenticationOrder[0] != m_authenticationOrder[2];
    }
    // The custom flag also decides logging: without a custom order, only the final login failure
    // is written.
    if (!m_customOrder) {
        m_authenticationOrder[0] = AUTH_CRAM_MD5;
        m_authenticationOrder[1] = AUTH_LOGIN;
        m_authenticationOrder[2] = AUTH_PLAIN;
    }
    // Login starts with the first method of the order; CreateConnection moves this index to
    // whichever later method succeeds.
    m_currentMethod = 0;
}

bool CmoxEmailAgent::CanSend() {
    if (!m_initialised) return false;
    // Any e-mail device in the application's database is enough. Unlike CreateConnection, the
    // device's installation is not filtered here.
    CmoxDeviceRecordSet devices(CQelApp::GetApp()->GetAppDatabase());
    devices.SetDeviceTypeFilter(moxDeviceEmail, CMultiFilterRecordset::paramEqual);
    devices.Open(-1, nullptr, 0);
    if (devices.IsEOF()) return false;
    devices.Close();
    return true;
}

void CmoxEmailAgent::ReadSecuritySettings() {
    CQelRegistry settings(TRUE, u"SOFTWARE\\Korva\\Ostrel", HKEY_LOCAL_MACHINE);
    std::u16string mode;
    // Stored trimmed and lower-cased, so ApplySecuritySettings can compare it exactly with "none",
    // "starttls" and "tls".
    if (settings.GetStringValue(u"SMTPSecurity", mode, true)) m_securityMode = korva::base::ToLower(korva::base::Trim(mode));
    DWORD verify = 1;
    std::u16string verifyText;
    // A string value wins over a DWORD of the same name and is parsed as a number. With neither,
    // verification stays on. Any non-zero value, such as "2", turns it on.
    if (settings.GetStringValue(u"SMTPVerifyCertificate", verifyText, true)) verify = korva::base::Wtol(verifyText);
    else if (!settings.GetDWORDValue(u"SMTPVerifyCertificate", verify)) verify = 1;
    m_verifyCertificate = verify != 0;
    std::u16string caFile;
    // Converted to UTF-8 for the TLS options; empty when unset.
    if (settings.GetStringValue(u"SMTPCAFile", caFile, true)) m_caFile = korva::base::ToUtf8(caFile);
}

void CmoxEmailAgent::ApplySecuritySettings(CORXSMTPConnection& connection, int port) const {
    using Security = CORXSMTPConnection::Security;
    // Without a set mode, the port decides: the connection's implicit-TLS port gives ImplicitTls,
    // and any other port gives StartTlsIfOffered. A set mode overrides the port; an unrecognised
    // non-empty mode such as "ssl" gives StartTlsIfOffered, even on the implicit-TLS port.
    Security security = port == CORXSMTPConnection::kSmtpsPort ? Security::ImplicitTls : Security::StartTlsIfOffered;
    if (m_securityMode == u"none") security = Security::None;
    else if (m_securityMode == u"starttls") security = Security::StartTlsRequired;
    else if (m_securityMode == u"tls") security = Security::ImplicitTls;
    else if (!m_securityMode.empty()) security = Security::StartTlsIfOffered;
    connection.SetSecurity(security);
    // Certificate verification and the CA file are passed on whatever security was chosen.
    CWTlsOptions tls;
    tls.m_bVerifyCertificate = m_verifyCertificate;
    tls.m_sCAFile = m_caFile;
    connection.SetTlsOptions(tls);
}

// Returns 1 with the connection logged in and `sender` filled, or 0 after logging why. A null
// connection returns 0 without logging.
int CmoxEmailAgent::CreateConnection(CORXSMTPConnection* connection, CORXSMTPAddress* sender) {
    if (connection == nullptr) return 0;
    // Cleared first, so a failure without a server reply, such as a missing host, reports 0 rather
    // than an earlier code.
    m_lastReplyCode = 0;
    if (!m_initialised) {
        Log(kLineNotInitialised, u"Email agent is not initialized!");
        return 0;
    }

    std::u16string host, userName, password, senderAddress, senderName;
    int port = 0;
    // A user with a database reads, on every call, the first e-mail device of the user's own
    // installation. Otherwise the constructor's stored values are used.
    if (m_user != nullptr && m_user->Database() != nullptr) {
        try {
            CmoxDeviceRecordSet devices(m_user->Database());
            devices.SetDeviceTypeFilter(moxDeviceEmail, CMultiFilterRecordset::paramEqual);
            devices.SetQelDBIDFilter(m_user->SystemOptions().QelDBID(), CMultiFilterRecordset::paramEqual);
            devices.OpenForwardOnly(nullptr);
            if (devices.IsEOF()) {
                Log(kLineNotConfigured, u"SMTP Server is not configured!");
                return 0;
            }
            host = devices.m_HOST;
            port = devices.m_PORTNUM;
            userName = devices.m_USERNAME;
            password = devices.GetPassword();
            senderAddress = devices.m_SENDERADDRESS;
            senderName = devices.m_SENDERNAME;
            devices.Close();
        } catch (const CException& error) {
            Log(kLineConfigurationError, u"Error reading SMTP Server configuration!");
            std::u16string text;
            error.GetErrorMessage(text);
            korva::host::MessageService::Current()->ShowError(text);
        }
    } else {
        host = m_host;
        port = m_port;
        userName = m_userName;
        password = m_password;
        senderAddress = m_senderAddress;
        senderName = m_senderName;
    }
    // Wipes the local password copy on every return from here on, whether the login succeeds or
    // fails.
    struct Wipe {
        std::u16string& secret;
        ~Wipe() { korva::base::SecureWipe(secret); }
    } wipePassword{password};

    if (host.empty()) {
        Log(kLineNoHost, u"SMTP Server: host is not defined!");
        return 0;
    }
    ApplySecuritySettings(*connection, port);

    // One login attempt; the failure, if any, is kept for the log entry.
    std::unique_ptr<CORXSMTPException> failure;
    // Resetting failure first matters. An attempt that does not throw but leaves the connection
    // unconnected must be logged with the connection's own reply, not an earlier attempt's
    // exception.
    auto attempt = [&](int method) {
        failure.reset();
        try {
            connection->Connect(host, method, userName, password, static_cast<std::uint16_t>(port));
            return connection->IsConnected();
        } catch (const CORXSMTPException& e) {
            failure = std::make_unique<CORXSMTPException>(e);
            return false;
        }
    };

    bool connected = false;
    // Without a user name, one unauthenticated attempt is made and the authentication order is not
    // used.
    if (userName.empty()) {
        if (!attempt(CORXSMTPConnection::AUTH_NONE)) {
            Log(kLineNoAuthFailed, FormatMessage(u"Failed to connect to SMTP server w/o authentication!  Server's response: %1",
                                                 FailureReply(*connection, failure.get())));
            return 0;
        }
        connected = true;
    } else {
        // Tries the method that last worked, then the next two in cyclic order. With first 2, the
        // indices tried are 2, 0, 1, and the logged 1-based positions are 3, 1 and 2.
        const int first = m_currentMethod;
        connected = attempt(m_authenticationOrder[first]);
        for (int k = 1; !connected && k <= 2; ++k) {
            if (m_customOrder) {
                // Each entry names the method that just failed, 1-based: `first` when k is 1,
                // index (first + 1) % 3 when k is 2.
                const int position = k == 1 ? first + 1 : (first + 1) % 3 + 1;
                Log(k == 1 ? kLineFirstMethodFailed : kLineSecondMethodFailed,
                    FormatMessage(kMethodFailed, position, FailureReply(*connection, failure.get())));
            }
            const int next = (first + k) % 3;
            if (attempt(m_authenticationOrder[next])) {
                // Remembered, so the next send on this agent starts with the method that worked.
                m_currentMethod = next;
                connected = true;
            }
        }
        // Both entries go through Log. The second becomes the last error, and FailureReply takes
        // the reply code from the final attempt.
        if (!connected) {
            if (m_customOrder)
                Log(kLineThirdMethodFailed,
                    FormatMessage(kMethodFailed, (first + 2) % 3 + 1, FailureReply(*connection, failure.get())));
            Log(kLineAllMethodsFailed, FormatMessage(u"Failed to connect to SMTP server!  Server's response: %1",
                                                     FailureReply(*connection, failure.get())));
            return 0;
        }
    }

    // The sender comes from the same source as the server: the device record or the constructor's
    // values.
    if (sender != nullptr) {
        sender->m_sName = senderName;
        sender->m_sAddress = senderAddress;
    }
    return 1;
}

int CmoxEmailAgent::SendComposed(const char16_t* to, const char16_t* subject, int failureLine,
                                 const std::function<void(CORXSMTPMessage&)>& fill) {
    // A null or empty recipient returns 0 before any connection, without logging and without
    // changing the last error or the reply code.
    if (to == nullptr || *to == u'\0') return 0;
    // A new connection for each mail, reporting progress to the agent's callback.
    ReportingConnection connection(m_progress);
    CORXSMTPAddress sender;
    if (!CreateConnection(&connection, &sender)) return 0;

    CORXSMTPMessage message;
    message.m_From = sender;
    message.AddMultipleRecipients(to, CORXSMTPMessage::TO);
    message.m_sSubject = OrEmpty(subject);
    // fill runs inside the try, so an SMTP exception raised while composing is logged under
    // failureLine, as a send failure is.
    try {
        fill(message);
        connection.SendMessage(message);
    } catch (const CORXSMTPException& failure) {
        Log(failureLine, FormatMessage(kSendFailed, FailureReply(connection, &failure)));
        // A failure while closing is ignored, so the send failure stays the logged reason and 0 is
        // returned.
        try {
            connection.Disconnect(true);
        } catch (const CException&) {
        }
        return 0;
    }
    // The server took the mail with its reply to the end of data: a QUIT that goes wrong after
    // that must not make the caller send the alarm a second time.
    try {
        connection.Disconnect(true);
    } catch (const CORXSMTPException&) {
    }
    return 1;
}

int CmoxEmailAgent::Send(CmoxMessage* message) {
    std::u16string subject;
    std::u16string body;
    // `message` must not be null. The recipient string is held in `to`, so its c_str stays valid
    // for the whole send.
    CmoxMessage::SplitEmailData(message->GetData(), subject, body);
    const std::u16string to = message->GetRecipientAddress().GetAddress();
    return Send(to.c_str(), subject.c_str(), body.c_str());
}

int CmoxEmailAgent::Send(const char16_t* to, const char16_t* subject, const char16_t* body) {
    // The body becomes a plain text part; a null body becomes an empty text.
    return SendComposed(to, subject, kLineSendFailed,
                        [&](CORXSMTPMessage& message) { message.AddTextBody(OrEmpty(body)); });
}

int CmoxEmailAgent::SendWithAttachments(const char16_t* to, const char16_t* subject, const char16_t* attachments) {
    return SendWithAttachments(to, subject, nullptr, attachments);
}

int CmoxEmailAgent::SendWithAttachments(const char16_t* to, const char16_t* subject, const char16_t* body,
                                        const char16_t* attachments) {
    return SendComposed(to, subject, kLineSendWithAttachmentsFailed, [&](CORXSMTPMessage& message) {
        // A non-empty body switches the mail to MIME, with a text part before the files. Otherwise
        // the mail carries the attachments alone.
        if (body != nullptr && *body != u'\0') {
            message.SetMime(true);
            message.AddTextBody(body);
        }
        message.AddMultipleAttachments(OrEmpty(attachments));
    });
}

int CmoxEmailAgent::SendWithEmbededImages(const char16_t* to, const char16_t* subject, const char16_t* body,
                                          const BYTE* image, std::uint32_t imageSize, std::int16_t imageType) {
    return SendWithEmbededImages(to, subject, body, image, imageSize, imageType, nullptr);
}

int CmoxEmailAgent::SendWithEmbededImages(const char16_t* to, const char16_t* subject, const char16_t* body,
                                          const BYTE* image, std::uint32_t imageSize, std::int16_t imageType,
                                          const char16_t* attachments) {
    return SendComposed(to, subject, kLineSendWithEmbededImagesFailed, [&](CORXSMTPMessage& message) {
        message.SetMime(true);
        // Line feeds become <br> before the marker is replaced, so "a\nVISIT TIME IN" gives
        // "a<br>", then the picture tag, then the marker text again.
        std::u16string html = ReplaceAll(OrEmpty(body), u"\n", u"<br>");
        // Without a picture, the marker stays as plain text and no inline part is added.
        if (image != nullptr) html = ReplaceAll(std::move(html), kVisitTimeIn, kImageTag);
        message.AddHTMLBody(korva::base::Format(u"<html><body>%s</body></html>", html), u"multipart/mixed");
        if (image != nullptr) AddPicture(message, image, imageSize, imageType);
        // The files follow the picture; the multipart/mixed root holds both.
        message.AddMultipleAttachments(OrEmpty(attachments));
    });
}
