/*
 * Turns a failure into the exception's 32-bit result and its text. MakeResult packs the facility
 * and error number, and the Result helpers unpack them. RenderMessage builds the text from the
 * result, the server's reply and the detail. Both constructors and both GetErrorMessage overloads
 * use RenderMessage, so the text given to SetMessage is the same one that GetErrorMessage returns
 * later.
 */
#include "mail/transport/ORXSMTPException.h"

#include <cerrno>

#include "MOXResources.h"
#include "base/Format.h"
#include "mail/transport/WSocket.h"

IMPLEMENT_DYNAMIC(CORXSMTPException, CException)

namespace korva::mail {

std::uint32_t MakeResult(std::uint32_t error, std::uint32_t facility) noexcept {
    return 0x80000000U | ((facility & 0x7FFFU) << 16) | (error & 0xFFFFU);
}

std::uint32_t ResultFacility(std::uint32_t result) noexcept { return (result >> 16) & 0x1FFFU; }

std::uint32_t ResultCode(std::uint32_t result) noexcept { return result & 0xFFFFU; }

std::u16string SMTPMessageString(std::uint32_t number) { return korva::resources::LoadString(number); }

}  // namespace korva::mail

namespace {

std::u16string RenderMessage(std::uint32_t result, const std::u16string& reply, const std::u16string& detail) {
    using namespace korva::mail;
    const std::uint32_t code = ResultCode(result);
    // For an interface failure such as 516, the text comes from the string-table entry 516, with
    // the reply in place of "%1". A number with no entry gives an empty text rather than the bare
    // reply.
    if (ResultFacility(result) == kFacilityItf) {
        const std::u16string format = SMTPMessageString(code);
        return format.empty() ? std::u16string() : korva::base::FormatMessage(format, reply);
    }
    std::u16string text;
    CWSocketException::SystemMessage(static_cast<int>(code), text);
    // The detail is joined with ": " only when the system had a text. Otherwise the detail stands
    // alone, so the message never begins with a separator.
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
    // errno is read only here, so the call must follow the failing system call before anything
    // else can change errno.
    if (error == 0) error = static_cast<std::uint32_t>(errno);
    throw CORXSMTPException(error, facility, reply, detail);
}
