// The SMTP reply reader against any byte stream cut into any pieces: it must end (complete,
// closed, timed out or too long) without reading outside its buffer, and a complete reply must
// be the data up to the final CR LF with a final last line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/transport/ORXSMTPReplyReader.h"

namespace {
void Check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte cuts the stream into pieces, the second says how it ends.
    const std::size_t step = 1 + data[0] % 64;
    const bool endsInSilence = (data[1] & 1) != 0;
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t offset = 0;
    std::size_t limit = 1 + (data[1] >> 1) * 64;  // small limits reach the too-long path
    CORXSMTPReplyReader reader(limit);
    const auto result = reader.Read([&] { return offset < stream.size() || !endsInSilence; },
                                    [&](char* buffer, std::size_t capacity) {
                                        Check(capacity > 0);
                                        std::size_t n = std::min({capacity, step, stream.size() - offset});
                                        std::copy_n(stream.data() + offset, n, buffer);
                                        offset += n;
                                        return n;
                                    });
    const std::string_view text = reader.Text();
    Check(text.size() <= offset);
    Check(stream.substr(0, text.size()) == text);
    if (result == CORXSMTPReplyReader::Result::Complete) {
        Check(stream.substr(text.size(), 2) == "\r\n");
        Check(offset == text.size() + 2);
        const std::size_t previous = text.rfind("\r\n");
        const std::size_t last = previous == std::string_view::npos ? 0 : previous + 2;
        Check(text.size() - last >= 4 && text[last + 3] == ' ');
        Check(reader.Code() >= -99 && reader.Code() <= 999);
    } else if (result == CORXSMTPReplyReader::Result::TooLong) {
        Check(offset > limit);
    }
    return 0;
}
