#pragma once
// The host's error log. Each entry is one line appended to a named file in the installation's
// log folder:
//   2026-12-13 09:41:07 0x20010001 moxMessagePriorityQueue:121 text
// An entry is written with a single append under an exclusive file lock, so entries from several
// threads and processes never interleave.

#include <cstdint>
#include <string>

// A result code as the host passes it to the logger.
class CResult {
public:
    explicit CResult(std::uint32_t code) noexcept : m_code(code) {}
    std::uint32_t GetCode() const noexcept { return m_code; }

private:
    std::uint32_t m_code;
};

class CLogger {
public:
    // The code every error entry of this library carries.
    static constexpr std::uint32_t kErrorCode = 0x20010001;

    // Appends one entry to `logFile` in the log folder. `notifyUser` also hands the text to the
    // host message service. Never throws: when the log cannot be written the entry goes to
    // standard error instead.
    static void LogError(const std::u16string& logFile, const CResult& result, const std::u16string& sourceFile,
                         int line, const std::u16string& text, bool notifyUser);
};
