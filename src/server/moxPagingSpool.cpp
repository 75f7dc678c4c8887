/*
 * Writes one pager spool file per outbox row. Content builds the text, and Write puts it into a
 * dot-prefixed temporary file, fsyncs and closes it, then renames it to the final name. On any
 * error after the temporary file is created, Write removes it and throws std::system_error
 * carrying errno and the path.
 */
#include "server/moxPagingSpool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/WideString.h"

namespace {

[[noreturn]] void Fail(int error, const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

}  // namespace

std::string CmoxPagingSpool::FileName(std::int32_t id) {
    char name[32];
    // %010d pads the id to ten digits: 42 becomes "mox-0000000042.page".
    std::snprintf(name, sizeof name, "mox-%010d.page", id);
    return name;
}

std::string CmoxPagingSpool::Content(const std::u16string& address, const std::u16string& text) {
    std::string body = korva::base::ToUtf8(text);
    std::string normalised;
    // CR LF and a lone CR both become LF: "a\r\nb\rc" becomes "a\nb\nc".
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r') {
            normalised += '\n';
            if (i + 1 < body.size() && body[i + 1] == '\n') ++i;
        } else {
            normalised += body[i];
        }
    }
    std::string firstLine = korva::base::ToUtf8(address);
    for (char& c : firstLine) {
        if (c == '\r' || c == '\n') c = ' ';  // the address is one line, whatever was stored
    }
    // The body always ends in LF; empty text becomes a single "\n".
    if (normalised.empty() || normalised.back() != '\n') normalised += '\n';
    return firstLine + "\n" + normalised;
}

std::filesystem::path CmoxPagingSpool::Write(const std::filesystem::path& directory, std::int32_t id,
                                             const std::u16string& address, const std::u16string& text) {
    const std::string content = Content(address, text);
    const auto target = directory / FileName(id);
    const auto temporary = directory / ("." + FileName(id) + ".tmp");
    // O_TRUNC discards whatever an earlier failed attempt left under the temporary name;
    // O_NOFOLLOW refuses to open it through a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) Fail(errno, "cannot create", temporary);
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        // A write interrupted by a signal is retried, and a partial write continues from the bytes
        // already written.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            Fail(error, "cannot write", temporary);
        }
        written += static_cast<std::size_t>(n);
    }
    // Both fsync and close run and their errors are kept before either is reported; the fsync
    // error wins.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        const int error = synced != 0 ? synced : closed;
        ::unlink(temporary.c_str());
        Fail(error, "cannot flush", temporary);
    }
    // Because the temporary file is in the same directory, rename replaces any older file of the
    // same row in one step.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        Fail(error, "cannot rename into", target);
    }
    return target;
}
