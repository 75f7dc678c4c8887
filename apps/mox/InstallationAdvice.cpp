/*
 * Picks the advice by checking the causes in order: odbc.ini is missing in the installation home,
 * then the configured key file fails to load, then the home folder is not writable for this
 * account. The first cause that matches gives the text. When none matches, the result is an empty
 * string.
 */
#include "InstallationAdvice.h"

#include <unistd.h>

#include <filesystem>

#include "base/Exception.h"
#include "host/app/Installation.h"
#include "platform/InstallationKeys.h"

namespace mox {

std::string InstallationAdvice() {
    const std::filesystem::path home = korva::host::Installation::Home();
    std::error_code ec;
    if (!std::filesystem::exists(home / "odbc.ini", ec)) return "(Is the installation set up? Run 'mox init'.)";
    try {
        korva::crypto::InstallationKeys::Load(korva::crypto::InstallationKeys::ConfiguredFile());
    } catch (const CException& e) {
        return std::string("(") + e.what() +
               ". Restore it or point the setting KeyFile at it; 'mox keys show' checks it.)";
    }
    if (::access(home.c_str(), W_OK) != 0) return "(This account may only read the installation in " + home.string() + ".)";
    return {};
}

}  // namespace mox
