#include "base/SystemError.h"

#include <cstring>
#include <string_view>

#include "base/WideString.h"

namespace korva::base {

std::u16string SystemErrorText(int errnum) {
    char buffer[256];
    // GNU strerror_r returns a pointer that may or may not be the buffer.
    const std::string_view text = ::strerror_r(errnum, buffer, sizeof buffer);
    if (text.empty() || text.starts_with("Unknown error")) return {};
    return FromAnsi(text);  // in the locale's character set
}

}  // namespace korva::base
