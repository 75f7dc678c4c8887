#include "mail/transport/ORXSMTPException.h"

#include <cerrno>

#include "base/Format.h"
#include "mail/transport/WSocket.h"

IMPLEMENT_DYNAMIC(CORXSMTPException, CException)

namespace korva::mail {

std::uint32_t MakeResult(std::uint32_t error, std::uint32_t facility) noexcept {
    return 0x80000000U | ((facility & 0x7FFFU) << 16) | (error & 0xFFFFU);
}

std::uint32_t ResultFacility(std::uint32_t result) noexcept { return (result >> 16) & 0x1FFFU; }

std::uint32_t ResultCode(std::uint32_t result) noexcept { return result & 0xFFFFU; }

namespace {

struct MessageString {
    std::uint32_t number;
    const char16_t* text;
};

// The numbered protocol texts. "%1" is the server's reply at the moment of the failure.
constexpr MessageString kMessageStrings[] = {
    {kGreetingFailed, u"The mail server did not greet with 220. Server response: %1"},
    {kPartHeaderFailed, u"The header of a message part could not be rendered."},
    {kPartBodyFailed, u"The body of a message part could not be rendered (an attachment that cannot be read or is too large)."},
    {kPartFooterFailed, u"The closing boundary of a message part could not be rendered."},
    {kEhloFailed, u"The mail server refused EHLO. Server response: %1"},
    {kHeloFailed, u"The mail server refused HELO. Server response: %1"},
    {kQuitFailed, u"The mail server did not confirm QUIT with 221. Server response: %1"},
    {kMailFromFailed, u"The mail server refused the sender (MAIL FROM). Server response: %1"},
    {kDataFailed, u"The mail server refused DATA. Server response: %1"},
    {kEndOfDataFailed, u"The mail server did not accept the message. Server response: %1"},
    {kRcptToFailed, u"The mail server refused a recipient (RCPT TO). Server response: %1"},
    {kLoginCommandFailed, u"The mail server refused AUTH LOGIN. Server response: %1"},
    {kLoginUserPromptWrong, u"The mail server did not ask for the user name in AUTH LOGIN. Server response: %1"},
    {kLoginUserRefused, u"The mail server refused the user name in AUTH LOGIN. Server response: %1"},
    {kLoginPasswordPromptWrong, u"The mail server did not ask for the password in AUTH LOGIN. Server response: %1"},
    {kLoginPasswordRefused, u"The mail server refused the login (AUTH LOGIN). Server response: %1"},
    {kPlainCommandFailed, u"The mail server refused AUTH PLAIN. Server response: %1"},
    {kPlainCredentialsRefused, u"The mail server refused the login (AUTH PLAIN). Server response: %1"},
    {kCramCommandFailed, u"The mail server refused AUTH CRAM-MD5. Server response: %1"},
    {kCramAnswerRefused, u"The mail server refused the login (AUTH CRAM-MD5). Server response: %1"},
    {kBase64DecodeFailed, u"Base64 decoding failed."},
    {kBase64EncodeFailed, u"Base64 encoding failed."},
    {kStartTlsFailed, u"The mail server refused STARTTLS. Server response: %1"},
    {kStartTlsNotOffered, u"The mail server does not offer STARTTLS, which this connection requires. Server response: %1"},
};

}  // namespace

std::u16string SMTPMessageString(std::uint32_t number) {
    for (const auto& entry : kMessageStrings) {
        if (entry.number == number) return entry.text;
    }
    return {};
}

}  // namespace korva::mail

namespace {

std::u16string RenderMessage(std::uint32_t result, const std::u16string& reply, const std::u16string& detail) {
    using namespace korva::mail;
    const std::uint32_t code = ResultCode(result);
    if (ResultFacility(result) == kFacilityItf) {
        const std::u16string format = SMTPMessageString(code);
        return format.empty() ? std::u16string() : korva::base::FormatMessage(format, reply);
    }
    std::u16string text;
    CWSocketException::SystemMessage(static_cast<int>(code), text);
    if (!detail.empty()) text += text.empty() ? detail : u": " + detail;
    return text;
}

}  // namespace

CORXSMTPException::CORXSMTPException(std::uint32_t result, std::u16string lastResponse)
    : m_hr(result), m_sLastResponse(std::move(lastResponse)) {
    SetMessage(RenderMessage(m_hr, m_sLastResponse, m_sDetail));
}

CORXSMTPException::CORXSMTPException(std::uint32_t error, std::uint32_t facility, std::u16string lastResponse,
                                     std::u16string detail)
    : m_hr(korva::mail::MakeResult(error, facility)),
      m_sLastResponse(std::move(lastResponse)),
      m_sDetail(std::move(detail)) {
    SetMessage(RenderMessage(m_hr, m_sLastResponse, m_sDetail));
}

bool CORXSMTPException::GetErrorMessage(std::u16string& text) const {
    text = RenderMessage(m_hr, m_sLastResponse, m_sDetail);
    return !text.empty();
}

std::u16string CORXSMTPException::GetErrorMessage() const {
    std::u16string text;
    GetErrorMessage(text);
    return text;
}

void ThrowSMTPException(std::uint32_t error, std::uint32_t facility, const std::u16string& reply,
                        const std::u16string& detail) {
    if (error == 0) error = static_cast<std::uint32_t>(errno);
    throw CORXSMTPException(error, facility, reply, detail);
}
