#pragma once
// The exception of the SMTP classes. Its code is a 32-bit result: severity bit 31, the facility
// in bits 16 and up, the error number in the low 16 bits. Facility 4 (interface) holds the
// numbered protocol failures, whose texts come from the string table below with "%1" standing
// for the server's reply; facility 7 (Win32) holds system error numbers (errno here), whose
// texts come from the system, followed by the detail of the failing call when there is one.

#include <cstdint>
#include <string>

#include "base/Exception.h"

namespace korva::mail {

// Facilities of a result code.
constexpr std::uint32_t kFacilityItf = 4;
constexpr std::uint32_t kFacilityWin32 = 7;
// The out-of-memory result (facility 7, error 14).
constexpr std::uint32_t kOutOfMemory = 0x8007000EU;

std::uint32_t MakeResult(std::uint32_t error, std::uint32_t facility) noexcept;
std::uint32_t ResultFacility(std::uint32_t result) noexcept;
std::uint32_t ResultCode(std::uint32_t result) noexcept;

// The numbered protocol failures (facility 4).
enum SMTPFailure : std::uint32_t {
    kGreetingFailed = 512,
    kPartHeaderFailed = 513,
    kPartBodyFailed = 514,
    kPartFooterFailed = 515,
    kEhloFailed = 516,
    kHeloFailed = 517,
    kQuitFailed = 518,
    kMailFromFailed = 519,
    kDataFailed = 520,
    kEndOfDataFailed = 521,
    kRcptToFailed = 524,
    kLoginCommandFailed = 525,
    kLoginUserPromptWrong = 526,
    kLoginUserRefused = 527,
    kLoginPasswordPromptWrong = 528,
    kLoginPasswordRefused = 529,
    kPlainCommandFailed = 530,
    kPlainCredentialsRefused = 534,
    kCramCommandFailed = 535,
    kCramAnswerRefused = 536,
    kBase64DecodeFailed = 539,
    kBase64EncodeFailed = 540,
    kStartTlsFailed = 541,
    kStartTlsNotOffered = 542,
    kEndOfDataTimedOut = 543,    // no reply to the end of data within the time-out
    kEndOfDataUnanswered = 544,  // the connection closed before that reply
};

// The text of a numbered protocol failure from the resource library, with "%1" where the server's
// reply goes; empty for a number that has none.
std::u16string SMTPMessageString(std::uint32_t number);

}  // namespace korva::mail

class CORXSMTPException : public CException {
    DECLARE_DYNAMIC(CORXSMTPException)
public:
    // From a complete result code.
    CORXSMTPException(std::uint32_t result, std::u16string lastResponse);
    // From an error number and its facility; `detail` says what failed at the system level
    // (a host name that did not resolve, a certificate that did not verify).
    CORXSMTPException(std::uint32_t error, std::uint32_t facility, std::u16string lastResponse,
                      std::u16string detail = {});

    std::uint32_t m_hr;
    std::u16string m_sLastResponse;
    std::u16string m_sDetail;

    // The message string of a facility-4 failure with "%1" replaced by the reply; the system's
    // text of the error number otherwise (false and empty when the system has none and there
    // is no detail).
    bool GetErrorMessage(std::u16string& text) const override;
    std::u16string GetErrorMessage() const;
};

// Throws a CORXSMTPException; an error of 0 takes errno.
[[noreturn]] void ThrowSMTPException(std::uint32_t error, std::uint32_t facility,
                                     const std::u16string& reply, const std::u16string& detail = {});
