/*
 * Appends error entries to a named file in the installation's log folder, one line per entry:
 * local time, result code as eight hex digits, source file and line, and the text. Each append
 * holds an exclusive flock and uses O_APPEND, so processes writing the same file do not interleave
 * lines. When the folder or file cannot be written, the entry goes to stderr instead, and
 * independently of that the text may also be shown to the user.
 */
#include "host/app/Logger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/Format.h"
#include "base/PrivateFiles.h"
#include "base/WideString.h"
#include "host/app/Installation.h"
#include "host/app/MessageService.h"

namespace {

// A line break inside a text would split the entry; show it as a blank.
std::string OneLine(std::string text) {
    for (auto& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::string LocalTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

bool AppendLocked(const std::filesystem::path& path, const std::string& line) {
    // Creates the file with mode 0600 when it is missing; O_APPEND places every write at the end
    // even while other processes append.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = false;
    if (::flock(fd, LOCK_EX) == 0) {
        ssize_t written = 0;
        // Retried only when interrupted before anything was written; a short write counts as a
        // failure and is not continued.
        do {
            written = ::write(fd, line.data(), line.size());
        } while (written < 0 && errno == EINTR);
        ok = written == static_cast<ssize_t>(line.size());
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return ok;
}

}  // namespace

void CLogger::LogError(const std::u16string& logFile, const CResult& result, const std::u16string& sourceFile,
                       int line, const std::u16string& text, bool notifyUser) {
    using korva::base::ToUtf8;
    const std::string entry = korva::base::Format("%s 0x%08x %s:%d %s\n", LocalTimestamp(), result.GetCode(),
                                                  OneLine(ToUtf8(sourceFile)), line, OneLine(ToUtf8(text)));
    bool written = false;
    try {
        // Any std::exception raised while resolving the folder or building the path falls back to
        // stderr.
        const auto folder = korva::host::Installation::LogFolder();
        std::error_code ec;
        korva::base::CreatePrivateFolders(folder, ec);
        written = AppendLocked(folder / ToUtf8(logFile), entry);
    } catch (const std::exception&) {
        written = false;
    }
    // The stderr line is prefixed with the log file's name, so the entry can still be told apart.
    if (!written) std::fprintf(stderr, "%s: %s", ToUtf8(logFile).c_str(), entry.c_str());
    if (notifyUser) korva::host::MessageService::Current()->ShowError(text);
}
