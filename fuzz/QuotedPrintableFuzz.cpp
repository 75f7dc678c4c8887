// Quoted-printable from any bytes: the fast encoder must agree with the rule read one position at
// a time, and its output must decode back to the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mail/transport/ORXSMTPCoding.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string Reference(const std::string& bytes) {
    std::string q;
    for (const unsigned char c : bytes) {
        if ((c >= 33 && c <= 60) || (c >= 62 && c <= 126) || c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            q += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "=%02X", c);
            q += hex;
        }
    }
    std::string out;
    std::size_t s = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
        if (q[i] == '\r' || q[i] == '\n' || i == q.size() - 1) {
            out += q.substr(s, i - s + 1);
            s = i + 1;
        } else if (i - s > 76) {
            std::size_t j = i;
            while (j > s && q[j] != ' ' && q[j] != '\t' && !(j >= s + 2 && q[j - 2] == '=')) --j;
            if (j == s) {
                j = s + 76;
                if (q[j] == '=') j -= 1;
                else if (q[j - 1] == '=') j -= 2;
            }
            out += q.substr(s, j - s + 1) + "=\r\n";
            s = j + 1;
            i = j;
        }
    }
    return out;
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
    Check(encoded == Reference(input));
    Check(Decode(encoded) == input);
    return 0;
}
