#pragma once
// The SMTP client: connects to a mail server (optionally over TLS), introduces itself, logs in,
// sends one message and says QUIT. Every failure becomes a CORXSMTPException: the numbered
// protocol failures with the server's reply, socket and TLS failures with their error number
// and a detail text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/transport/ORXSMTPException.h"
#include "mail/transport/ORXSMTPMessage.h"
#include "mail/transport/ORXSMTPReplyReader.h"
#include "mail/transport/WSocket.h"

class CORXSMTPConnection {
public:
    enum AuthenticationMethod { AUTH_NONE = 0, AUTH_CRAM_MD5 = 1, AUTH_LOGIN = 2, AUTH_PLAIN = 3 };

    // How the connection is protected.
    enum class Security {
        None,               // plain SMTP
        StartTlsIfOffered,  // STARTTLS when the EHLO reply offers it (implicit TLS on port 465)
        StartTlsRequired,   // STARTTLS, and fail (542) when the server does not offer it
        ImplicitTls         // TLS from the first byte (SMTPS)
    };

    static constexpr std::uint32_t kDefaultTimeout = 60000;
    static constexpr std::uint16_t kSmtpsPort = 465;
    // A reply that grows past this fails the step as a closed connection does.
    static constexpr std::size_t kMaxReplySize = 1024 * 1024;

    CORXSMTPConnection();
    virtual ~CORXSMTPConnection();
    CORXSMTPConnection(const CORXSMTPConnection&) = delete;
    CORXSMTPConnection& operator=(const CORXSMTPConnection&) = delete;

    // Connects, reads the greeting, says EHLO (HELO when the security mode is None and there is
    // no login, or when a server refuses EHLO with 5xx and neither a login nor required TLS
    // needs it), starts TLS as the security mode asks and logs in with `method`. On failure the connection is
    // closed again (after QUIT when the server is still in step) and Connect may be called anew.
    void Connect(const std::u16string& host, int method = AUTH_NONE, const std::u16string& user = {},
                 const std::u16string& password = {}, std::uint16_t port = 25);
    // Sends one message: envelope, DATA, header and body, end of data.
    void SendMessage(const CORXSMTPMessage& message);
    // With `graceful`, says QUIT first (unless the server is out of step); always closes the
    // socket, and only then throws a failure of QUIT.
    void Disconnect(bool graceful = true);

    std::u16string GetLastCommandResponse() const { return m_sLastCommandResponse; }
    int GetLastCommandResponseCode() const { return m_nLastCommandResponseCode; }
    bool IsConnected() const { return m_bConnected; }
    bool IsTls() const { return m_Socket.IsTls(); }
    // The keywords of the last EHLO reply ("STARTTLS", "AUTH LOGIN PLAIN", ...).
    const std::vector<std::u16string>& GetCapabilities() const { return m_Capabilities; }

    // "auto" stands for the local host name.
    void SetHeloHostname(const std::u16string& name);
    const std::u16string& GetHeloHostname() const { return m_sHeloHostname; }
    // Milliseconds allowed for the look-up and TCP connection, for each whole reply, and for a
    // write to make progress.
    void SetTimeout(std::uint32_t milliseconds) { m_dwTimeout = milliseconds; }
    std::uint32_t GetTimeout() const { return m_dwTimeout; }
    void SetSecurity(Security security) { m_Security = security; }
    Security GetSecurity() const { return m_Security; }
    void SetTlsOptions(const CWTlsOptions& options) { m_TlsOptions = options; }
    const CWTlsOptions& GetTlsOptions() const { return m_TlsOptions; }

protected:
    // Called as the message data goes out (bytes so far, bytes in all); returning false stops
    // the send (ECANCELED) and drops the connection, since the server holds half a message.
    virtual bool OnSendProgress(std::uint64_t sent, std::uint64_t total);
    virtual bool ExpectReply(int code1, int code2);
    virtual bool ExpectReply(int code);
    // Reads one complete reply into m_sLastCommandResponse and its code; false on time-out, a
    // closed connection or a reply over kMaxReplySize (what arrived is kept as the response).
    virtual bool ReadReply();

private:
    void ConnectSteps(const std::u16string& host, int method, const std::u16string& user,
                      const std::u16string& password, std::uint16_t port);
    void SendMessageSteps(const CORXSMTPMessage& message);
    void SendHelo();
    // False only when the server refused EHLO with 5xx and `heloWillDo`; fails (516) otherwise.
    bool SendEhlo(bool heloWillDo);
    void StartTls(const std::u16string& host);
    void AuthCramMD5(const std::u16string& user, const std::u16string& password);
    void AuthLogin(const std::u16string& user, const std::u16string& password);
    void AuthPlain(const std::u16string& user, const std::u16string& password);
    void SendRecipient(const CORXSMTPAddress& recipient);
    void CollectBodyPart(const CORXSMTPBodyPart& part, bool isRoot, std::vector<CORXSMTPBodySource>& pieces);

    // A command in the ANSI code page.
    void SendCommand(const std::u16string& command);
    void SendBytes(const void* data, std::size_t length);
    // Throws the numbered failure with the last reply.
    [[noreturn]] void Fail(std::uint32_t number);
    // Wraps a socket failure; the server is out of step from then on.
    [[noreturn]] void SocketFailure(const CWSocketException& e);
    // Closes without QUIT: the server is gone, silent or in the middle of a message.
    void Drop() noexcept;

    CWSocket m_Socket;
    bool m_bConnected = false;
    bool m_bInStep = false;  // replies and commands still pair up
    std::u16string m_sLastCommandResponse;
    int m_nLastCommandResponseCode = 0;
    std::u16string m_sHeloHostname;
    std::uint32_t m_dwTimeout = kDefaultTimeout;
    Security m_Security = Security::StartTlsIfOffered;
    CWTlsOptions m_TlsOptions;
    std::vector<std::u16string> m_Capabilities;
    CORXSMTPReplyReader::Result m_LastReadResult = CORXSMTPReplyReader::Result::Complete;
};
