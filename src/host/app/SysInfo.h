#pragma once
// Small host utilities the pages use: computer names, host addresses and decimal text.

#include <cstdint>
#include <string>

namespace korva::utility {

class SysInfo {
public:
    // Cuts `name` to `maxLength` UTF-16 code units (15, a NetBIOS computer name), one fewer when
    // the cut would split a surrogate pair: a character is never cut in half. When it was cut
    // and `showMessage` is set, the host message service tells the user "<caption>: ...
    // shortened to ...". Returns true when the name was cut.
    static bool TruncteToNETBIOSNameWithMessage(std::u16string& name, bool showMessage, const std::u16string& caption,
                                                std::size_t maxLength);

    // The IPv4 address of `host` (a name or dotted decimal), in network byte order; all bits set
    // (INADDR_NONE) when it cannot be resolved. A name with several addresses gives the first
    // the resolver returns.
    static std::uint32_t GetIPv4Address(const std::u16string& host);
};

// Decimal text of a number.
std::u16string CreateLongString(long value);

}  // namespace korva::utility
