// Quoted-printable from any bytes: the fast encoder must agree with the rule read one position at
// a time, its output must decode back to the input, and no line of it may pass 76 characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mail/ReferenceQuotedPrintable.h"
#include "mail/transport/ORXSMTPCoding.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        Check(i + 2 < text.size());
        if (text[i + 1] == '\r') {  // soft break
            Check(text[i + 2] == '\n');
            i += 2;
            continue;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        Check(high >= 0 && low >= 0);
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string encoded = korva::mail::QuotedPrintableEncode(input);
    Check(encoded == ReferenceQuotedPrintable(input));
    Check(Decode(encoded) == input);
    // RFC 2045: no encoded line over 76 characters, a soft break's "=" included.
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= encoded.size(); ++i) {
        if (i < encoded.size() && encoded[i] != '\r' && encoded[i] != '\n') continue;
        Check(i - lineStart <= 76);
        lineStart = i + 1;
    }
    return 0;
}
