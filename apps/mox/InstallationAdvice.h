#pragma once
// What a command adds when it cannot use the installation, so that the advice fits the cause.

#include <string>

namespace mox {

// One line of advice after a failure to use the installation, or "" when there is none: an
// installation that is not set up, a key file that cannot be read, an installation that this
// account may only read.
std::string InstallationAdvice();

}  // namespace mox
