#pragma once
// Gathers one SMTP reply from a byte source: a 256-byte buffer that grows by 4096 bytes whenever
// a read fills it, until the data ends in CR LF and its last line is a final line (code and
// blank), up to a size limit. The source is given as two calls, so the same reader serves the
// socket and the tests.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class CORXSMTPReplyReader {
public:
    static constexpr std::size_t kInitialSize = 256;
    static constexpr std::size_t kGrowBy = 4096;

    enum class Result { Complete, TimedOut, Closed, TooLong };
    // True when data can be read, false when the wait ran out.
    using Wait = std::function<bool()>;
    // Reads at most `capacity` bytes into `buffer`; 0 when the peer closed.
    using Receive = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    explicit CORXSMTPReplyReader(std::size_t maxSize) : m_maxSize(maxSize) {}

    Result Read(const Wait& wait, const Receive& receive);

    // After Complete: every line without the final CR LF, and the code of the last line. After
    // any other result: whatever had arrived, and code 0.
    std::string_view Text() const { return m_text; }
    int Code() const { return m_code; }

private:
    std::size_t m_maxSize;
    std::string m_buffer;
    std::string_view m_text;
    int m_code = 0;
};
