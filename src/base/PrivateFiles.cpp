/*
 * Builds folders one path component at a time, using mkdir and then chmod to force mode 0700.
 * Creates files exclusively, using open and then fchmod to force mode 0600. A folder component or
 * file that already exists is not an error.
 */
#include "base/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace korva::base {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace

bool CreatePrivateFolders(const std::filesystem::path& folder, std::error_code& ec) {
    ec.clear();
    bool made = false;
    std::filesystem::path partial;
    for (const auto& part : folder.lexically_normal()) {
        partial /= part;
        if (part.empty() || part == "/" || part == "." || part == "..") continue;
        // made is reset for every real component, so at the end it reports only whether the last
        // component was created.
        made = false;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            // The umask may have taken bits away; the mode is exactly 0700.
            if (::chmod(partial.c_str(), 0700) != 0) {
                ec = LastError();
                return false;
            }
            made = true;
        } else if (errno != EEXIST) {
            ec = LastError();
            return false;
        }
    }
    // When the last component already existed, a directory gives false with ec clear, and any
    // other kind of entry gives not_a_directory.
    if (!made && !std::filesystem::is_directory(folder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    return made && !ec;
}

bool CreatePrivateFile(const std::filesystem::path& file, std::error_code& ec) {
    ec.clear();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // An already existing file returns false with ec left clear.
        if (errno != EEXIST) ec = LastError();
        return false;
    }
    const bool moded = ::fchmod(fd, 0600) == 0;
    if (!moded) ec = LastError();
    ::close(fd);
    return moded;
}

}  // namespace korva::base
