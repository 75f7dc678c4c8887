#pragma once
// Small host utilities the pages use: computer names and decimal text.

#include <cstdint>
#include <string>

namespace korva::utility {

class SysInfo {
public:
    // Cuts `name` to `maxLength` characters (15, a NetBIOS computer name). When it was cut and
    // `showMessage` is set, the host message service tells the user "<caption>: ... shortened to
    // ...". Returns true when the name was cut.
    static bool TruncteToNETBIOSNameWithMessage(std::u16string& name, bool showMessage, const std::u16string& caption,
                                                std::size_t maxLength);
};

// Decimal text of a number.
std::u16string CreateLongString(long value);

}  // namespace korva::utility
