/*
 * Locates the installation folder: KORVA_HOME when it is set and non-empty, otherwise
 * .local/share/korva under HOME, under the password database's home directory, or under /tmp. The
 * log folder is its log subfolder.
 */
#include "host/app/Installation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace korva::host {

std::filesystem::path Installation::Home() {
    if (const char* home = std::getenv("KORVA_HOME"); home != nullptr && *home != '\0') return home;
    const char* user = std::getenv("HOME");
    if (user == nullptr || *user == '\0') {
        const passwd* pw = getpwuid(getuid());
        user = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    return std::filesystem::path(user) / ".local" / "share" / "korva";
}

std::filesystem::path Installation::LogFolder() { return Home() / "log"; }

}  // namespace korva::host
