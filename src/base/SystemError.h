#pragma once
// The system's text for an error number, the stand-in for FormatMessage on a system error code.

#include <string>

namespace korva::base {

// The text of errno value `errnum` ("No such file or directory"), or empty when the system has
// no text for it (glibc answers "Unknown error N" for those).
std::u16string SystemErrorText(int errnum);

}  // namespace korva::base
