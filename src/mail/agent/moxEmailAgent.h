#pragma once
// Turns a message, or a recipient, subject and text, into one e-mail and delivers it.
//
// The mail server comes either from the constructor's arguments or, for an agent built from a
// user, from the first e-mail device of the user's installation, read afresh at every send. The
// agent logs in with the first method of its order that the server accepts (the order is the
// setting "SMTPAuthentication", three letters of C, L and P; the method that worked is tried first
// next time), opens one connection per mail and writes every failure to "MOXEmailAgent.log".
//
// Connection security comes from the settings under the product key: "SMTPSecurity" (none,
// starttls-if-offered, starttls or tls; port 465 means tls unless set), "SMTPVerifyCertificate"
// (1 unless set to 0) and "SMTPCAFile" (a PEM file of trusted authorities; the system store
// otherwise). Like the login order they are read when the agent is built, so a server that
// sends many mails does not read its settings for each.
//
// An agent is used by one thread at a time; separate agents may send in parallel.

#include <cstdint>
#include <functional>
#include <string>

#include "base/WinTypes.h"

class CAcsUser;
class CmoxMessage;
class CORXSMTPAddress;
class CORXSMTPConnection;
class CORXSMTPException;
class CORXSMTPMessage;

class CmoxEmailAgent {
public:
    // The login methods, as the connection numbers them.
    enum AuthenticationMethod { AUTH_CRAM_MD5 = 1, AUTH_LOGIN = 2, AUTH_PLAIN = 3 };
    static constexpr std::size_t kMaxReplyShown = 512;
    // Called while a mail's data goes out: bytes sent so far, bytes in all.
    using ProgressCallback = std::function<void(std::uint64_t sent, std::uint64_t total)>;

    // An explicit server. Null pointers count as empty texts; an empty user name sends without
    // logging in. `flag` is kept for the owning server and not consulted here.
    CmoxEmailAgent(const char16_t* host, int port, const char16_t* userName, const char16_t* password,
                   const char16_t* senderName, const char16_t* senderAddress, bool flag);
    // The server of the first e-mail device of `user`'s installation, read at every send.
    explicit CmoxEmailAgent(const CAcsUser* user);
    CmoxEmailAgent(const CmoxEmailAgent& other) = default;
    CmoxEmailAgent& operator=(const CmoxEmailAgent& other) = default;
    // Wipes the password.
    virtual ~CmoxEmailAgent();

    // True when the application's database holds an e-mail device.
    bool CanSend();

    // The message's data is the subject, CR LF, and the body; its recipient address is the
    // mailbox. 1 when sent, 0 otherwise (the reason is in the log).
    int Send(CmoxMessage* message);
    // `to` is one address or several, separated by commas or semicolons.
    int Send(const char16_t* to, const char16_t* subject, const char16_t* body);
    // A mail whose content is the files of `attachments` (paths separated by commas or semicolons).
    int SendWithAttachments(const char16_t* to, const char16_t* subject, const char16_t* attachments);
    // The same with a text before the files (none when `body` is null or empty).
    int SendWithAttachments(const char16_t* to, const char16_t* subject, const char16_t* body,
                            const char16_t* attachments);
    // An HTML mail of `body` (line feeds become <br>) with one embedded picture shown above each
    // "VISIT TIME IN"; image types 9 (BMP), 10 (JPEG) and 75 (PNG). `image` may be null.
    int SendWithEmbededImages(const char16_t* to, const char16_t* subject, const char16_t* body, const BYTE* image,
                              std::uint32_t imageSize, std::int16_t imageType);
    // The same with the files of `attachments` (paths separated by commas or semicolons; none
    // when null or empty) attached after the picture.
    int SendWithEmbededImages(const char16_t* to, const char16_t* subject, const char16_t* body, const BYTE* image,
                              std::uint32_t imageSize, std::int16_t imageType, const char16_t* attachments);

    void SetProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
    // The text of the last failure as it was logged, for a caller that reports to a person. A
    // server's reply in it shows control characters escaped (\r, \n, \t, \xHH) and is cut
    // to its first kMaxReplyShown characters.
    const std::u16string& GetLastError() const noexcept { return m_lastError; }
    // The code of the server reply that made the last send fail (a 4xx is worth another try
    // later, a 5xx is not), or 0 when it failed without a reply: no connection, a time-out, no
    // server configured.
    int GetLastReplyCode() const noexcept { return m_lastReplyCode; }

private:
    void SetupAuthentication();
    int CreateConnection(CORXSMTPConnection* connection, CORXSMTPAddress* sender);
    // The shared frame of the three sending operations: connect, compose with `fill`, send, close.
    int SendComposed(const char16_t* to, const char16_t* subject, int failureLine,
                     const std::function<void(CORXSMTPMessage&)>& fill);
    void ReadSecuritySettings();
    void ApplySecuritySettings(CORXSMTPConnection& connection, int port) const;
    void Log(int line, const std::u16string& text);
    // The reply (or the reason without one) of a failed step; remembers its code.
    std::u16string FailureReply(const CORXSMTPConnection& connection, const CORXSMTPException* failure);

    std::u16string m_host;
    int m_port = 25;
    std::u16string m_userName;
    std::u16string m_password;
    std::u16string m_senderName;
    std::u16string m_senderAddress;
    const CAcsUser* m_user = nullptr;
    bool m_flag = false;
    int m_currentMethod = 0;
    AuthenticationMethod m_authenticationOrder[3] = {AUTH_CRAM_MD5, AUTH_LOGIN, AUTH_PLAIN};
    BOOL m_customOrder = FALSE;
    BOOL m_initialised = FALSE;
    ProgressCallback m_progress;
    std::u16string m_lastError;
    int m_lastReplyCode = 0;
    std::u16string m_securityMode;  // "SMTPSecurity", lower case; empty when unset
    bool m_verifyCertificate = true;
    std::string m_caFile;
};
