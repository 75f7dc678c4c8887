/*
 * Host helpers: shortening a name at a character boundary with an optional notice, resolving a
 * host to an IPv4 address, and number text.
 */
#include "host/app/SysInfo.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "base/Format.h"
#include "MOXResources.h"
#include "base/WideString.h"
#include "host/app/MessageService.h"

namespace korva::utility {
namespace {

enum StringId : std::uint32_t { kShortenedNotice = 60025 };

}  // namespace

bool SysInfo::TruncteToNETBIOSNameWithMessage(std::u16string& name, bool showMessage, const std::u16string& caption,
                                              std::size_t maxLength) {
    if (name.size() <= maxLength) return false;
    // Kept before the cut so the notice can show both the old and the new name.
    const std::u16string original = name;
    std::size_t length = maxLength;
    const auto isHighSurrogate = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLowSurrogate = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    // Example: maxLength 15, with a high surrogate at index 14 and its low surrogate at index 15,
    // cuts the name to 14 units.
    if (length > 0 && isHighSurrogate(name[length - 1]) && isLowSurrogate(name[length])) --length;
    name.resize(length);
    if (showMessage) {
        korva::host::MessageService::Current()->Show(korva::host::Message{
            korva::base::FormatMessage(korva::resources::LoadString(kShortenedNotice), caption, original,
                                       static_cast<std::uint64_t>(maxLength), name),
            kShortenedNotice, korva::host::MessageButtons::Ok, korva::host::MessageAnswer::Ok,
            korva::host::MessageIcon::Information});
    }
    return true;
}

std::uint32_t SysInfo::GetIPv4Address(const std::u16string& host) {
    constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    const std::string name = korva::base::ToUtf8(host);
    // A NUL inside the name would end c_str early and resolve a shorter name, so it is refused
    // like an empty one.
    if (name.empty() || name.find('\0') != std::string::npos) return kNone;
    addrinfo hints{};
    // AF_INET restricts the results to IPv4; SOCK_STREAM keeps one entry per address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return kNone;
    const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return address;
}

// The value is widened to 64 bits to match the 64-bit format.
std::u16string CreateLongString(long value) { return korva::base::Format(u"%I64d", static_cast<std::int64_t>(value)); }

}  // namespace korva::utility
