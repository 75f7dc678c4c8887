/*
 * Reads one SMTP reply by alternating wait and receive calls into a growing buffer, stopping at a
 * CR LF that ends a final line, at the size limit, on time-out or on close; Text then views the
 * buffer until the next Read.
 */
#include "mail/transport/ORXSMTPReplyReader.h"

#include "base/WideString.h"

CORXSMTPReplyReader::Result CORXSMTPReplyReader::Read(const Wait& wait, const Receive& receive) {
    m_buffer.assign(kInitialSize, '\0');
    m_text = {};
    m_code = 0;
    std::size_t received = 0;
    const auto stop = [&](Result result) {
        m_text = std::string_view(m_buffer.data(), received);
        return result;
    };
    for (;;) {
        if (!wait()) return stop(Result::TimedOut);
        const std::size_t room = m_buffer.size() - received - 1;
        const std::size_t n = receive(m_buffer.data() + received, room);
        if (n == 0) return stop(Result::Closed);
        received += n;
        if (received > m_maxSize) return stop(Result::TooLong);
        if (n == room) m_buffer.resize(m_buffer.size() + kGrowBy);
        if (received <= 5 || m_buffer[received - 2] != '\r' || m_buffer[received - 1] != '\n') continue;
        const std::string_view text(m_buffer.data(), received - 2);
        // For "250-a CR LF 250 ok CR LF", text is "250-a CR LF 250 ok", the earlier CR LF is at 5,
        // the line starts at 7, text[10] is a blank, and the code is 250.
        const std::size_t previous = text.rfind("\r\n");
        const std::size_t lineStart = previous == std::string_view::npos ? 0 : previous + 2;
        // A final line is the code and a blank; a continuation line has a hyphen there.
        if (text.size() - lineStart < 4 || text[lineStart + 3] != ' ') continue;
        m_code = korva::base::Wtoi(korva::base::FromAnsi(text.substr(lineStart, 3)));
        m_text = text;
        return Result::Complete;
    }
}
