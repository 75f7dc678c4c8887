#include "mail/transport/ORXSMTPCoding.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/WideString.h"
#include "mail/transport/ORXSMTPException.h"

using korva::base::EqualsNoCase;
using korva::base::ToAnsi;
using korva::base::ToUtf8;

namespace korva::mail {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, unsigned char byte) {
    out += '=';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// Control characters: RFC 2047 forbids them inside an encoded word, RFC 5322 in a header.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Text that cannot stand in a header as it is: a byte of 128 or more, or a control character
// other than TAB (which a header may hold).
bool NeedsEncodedWord(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128 || (IsControl(byte) && c != '\t')) return true;
    }
    return false;
}

// The characters that separate or delimit addresses; a display name must not hold them bare.
bool IsPhraseSpecial(char c) {
    switch (c) {
        case '"': case '(': case ')': case ',': case ':': case ';':
        case '<': case '>': case '@': case '[': case '\\': case ']':
            return true;
        default:
            return false;
    }
}

// Appends the "Q" form of the bytes of one character.
void AppendQ(std::string& out, std::string_view bytes, HeaderContext context) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += '_';
        } else if (byte >= 128 || IsControl(byte) || c == '=' || c == '?' || c == '_' ||
                   (context == HeaderContext::Phrase && IsPhraseSpecial(c))) {
            AppendEscape(out, byte);
        } else {
            out += c;
        }
    }
}

// The text in the charset's bytes, cut at character boundaries: cuts[i] is where character i
// starts, with one more entry at the end.
std::string ToCharsetUnits(std::u16string_view text, std::u16string_view charset, std::vector<std::size_t>& cuts) {
    const bool utf8 = IsUtf8Charset(charset);
    std::string bytes;
    cuts.clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            units = 2;
        }
        cuts.push_back(bytes.size());
        const std::u16string_view character = text.substr(i, units);
        bytes += utf8 ? ToUtf8(character) : ToAnsi(character);
        i += units;
    }
    cuts.push_back(bytes.size());
    return bytes;
}

std::string QuotePhrase(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Folds plain text before blanks so that no line passes kMaxHeaderLine; none when a run without
// blanks is too long for a line.
std::optional<std::string> FoldAtBlanks(std::string_view bytes, std::size_t column) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastBlank = std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if ((bytes[i] == ' ' || bytes[i] == '\t') && i > lineStart) lastBlank = i;
        if (column + (i - lineStart + 1) <= kMaxHeaderLine) continue;
        if (lastBlank == std::string_view::npos) return std::nullopt;
        out.append(bytes.substr(lineStart, lastBlank - lineStart));
        out += "\r\n";
        lineStart = lastBlank;
        column = 0;
        lastBlank = std::string_view::npos;
        i = lineStart;
    }
    out.append(bytes.substr(lineStart));
    return out;
}

std::string EncodedWords(std::string_view bytes, const std::vector<std::size_t>& cuts, std::string_view charset,
                         HeaderContext context) {
    const std::string open = "=?" + std::string(charset) + "?q?";
    std::string out;
    std::string word;
    std::string piece;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        piece.clear();
        AppendQ(piece, bytes.substr(cuts[i], cuts[i + 1] - cuts[i]), context);
        if (!word.empty() && open.size() + word.size() + piece.size() + 2 > kMaxEncodedWord) {
            out += open + word + "?=\r\n ";
            word.clear();
        }
        word += piece;
    }
    if (!word.empty()) out += open + word + "?=";
    return out;
}

}  // namespace

std::u16string HeaderSafe(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) {
        if (c == u'\r' || c == u'\n' || c == u'\0') c = u' ';
    }
    return out;
}

bool IsUtf8Charset(std::u16string_view charset) { return EqualsNoCase(charset, u"UTF-8"); }

std::string ToCharset(std::u16string_view text, std::u16string_view charset) {
    return IsUtf8Charset(charset) ? ToUtf8(text) : ToAnsi(text);
}

std::string QEncodeWord(std::string_view bytes, std::string_view charset) {
    if (!NeedsEncodedWord(bytes)) return std::string(bytes);
    std::string out = "=?" + std::string(charset) + "?q?";
    AppendQ(out, bytes, HeaderContext::Text);
    out += "?=";
    return out;
}

std::string HeaderEncode(std::u16string_view text, std::u16string_view charset, HeaderContext context,
                         std::size_t column) {
    std::vector<std::size_t> cuts;
    std::string bytes = ToCharsetUnits(HeaderSafe(text), charset, cuts);
    if (!NeedsEncodedWord(bytes)) {
        if (context == HeaderContext::Phrase) {
            for (const char c : bytes) {
                if (IsPhraseSpecial(c)) {
                    bytes = QuotePhrase(bytes);
                    break;
                }
            }
        }
        if (column + bytes.size() <= kMaxHeaderLine) return bytes;
        if (auto folded = FoldAtBlanks(bytes, column)) return *folded;
        bytes = ToCharsetUnits(HeaderSafe(text), charset, cuts);  // encode the original, not the quoted form
    }
    return EncodedWords(bytes, cuts, ToAnsi(HeaderSafe(charset)), context);
}

namespace {

// How quoted-printable writes each byte: bytes 33-60, 62-126, CR, LF, TAB and blank as they
// are, every other one as "=XX". Up to three bytes, stored so that one 4-byte copy writes them.
struct QpCode {
    char bytes[4];
    std::uint8_t length;
};
constexpr std::array<QpCode, 256> kQpCodes = [] {
    std::array<QpCode, 256> table{};
    for (std::size_t c = 0; c < 256; ++c) {
        const bool literal = (c >= 33 && c <= 126 && c != '=') || c == '\r' || c == '\n' || c == '\t' || c == ' ';
        table[c] = literal ? QpCode{{static_cast<char>(c), 0, 0, 0}, 1}
                           : QpCode{{'=', kHexDigits[c >> 4], kHexDigits[c & 0x0F], 0}, 3};
    }
    return table;
}();

// RFC 2045 allows 76 characters on an encoded line, the "=" of a soft break included.
constexpr std::size_t kMaxQpLine = 76;

// The last byte kept on a line that runs over kMaxQpLine, so that with its soft break it fills
// 76 characters at most: its last blank or whole escape within the first 75 bytes, else the
// 75th byte moved in front of an escape it would split.
inline std::size_t SoftBreakAfter(const char* line) {
    constexpr std::size_t kLast = kMaxQpLine - 2;
    std::size_t cut = kLast;
    while (cut > 0 && !(line[cut] == ' ' || line[cut] == '\t' || (cut >= 2 && line[cut - 2] == '='))) --cut;
    if (cut == 0) {
        cut = kLast;
        if (line[cut] == '=') cut -= 1;
        else if (line[cut - 1] == '=') cut -= 2;
    }
    return cut;
}

// The bytes of the word that are not plain printable characters (below 0x20, above 0x7E, or
// "="), as the high bit of each such byte, by bit tricks on the whole word. Bytes above a marked
// byte may be marked wrongly; the lowest mark is always right.
inline std::uint64_t CarefulBytes(std::uint64_t x) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const std::uint64_t below = (x - kOnes * 0x20) & ~x;
    const std::uint64_t above = (x + kOnes * (127 - 0x7E)) | x;
    const std::uint64_t equals = x ^ (kOnes * '=');
    const std::uint64_t isEquals = (equals - kOnes) & ~equals;
    return (below | above | isEquals) & kHighs;
}

}  // namespace

std::string QuotedPrintableEncode(std::string_view bytes) {
    // Escaped bytes go straight to the output; a line that grows past 76 bytes gets its soft
    // break inserted behind it (moving at most 75 bytes), since where it goes depends only on
    // the line's first 75 bytes. A line of exactly 76 bytes at a CR, LF or the end keeps whole.
    std::string out(bytes.size() + bytes.size() / 2 + 64, '\0');
    char* w = out.data();
    char* lineStart = w;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        // Room for 8 plain bytes and 4 escapes, and the soft breaks they may cause.
        if (static_cast<std::size_t>(w - out.data()) + 32 > out.size()) {
            const std::size_t used = static_cast<std::size_t>(w - out.data());
            const std::size_t line = static_cast<std::size_t>(lineStart - out.data());
            out.resize(2 * out.size());
            w = out.data() + used;
            lineStart = out.data() + line;
        }
        bool lineEnd = false;
        std::size_t plain = 0;
        if (end - p >= 8) {
            // Plain bytes eight at a time, up to the first one that needs care.
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            std::memcpy(w, p, 8);
            const std::uint64_t careful = CarefulBytes(word);
            plain = careful == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(careful)) / 8;
            w += plain;
            p += plain;
        }
        // Then the bytes that need care, a few at a time (a UTF-8 character comes as 2 to 4).
        for (int k = 0; plain < 8 && k < 4 && p < end; ++k) {
            const unsigned char c = *p++;
            std::memcpy(w, kQpCodes[c].bytes, 4);
            w += kQpCodes[c].length;
            lineEnd = c == '\r' || c == '\n';
            if (lineEnd || p == end || kQpCodes[*p].length == 1) break;
        }
        while (static_cast<std::size_t>(w - lineStart) - (lineEnd ? 1 : 0) > kMaxQpLine) {
            char* const cut = lineStart + SoftBreakAfter(lineStart) + 1;
            std::memmove(cut + 3, cut, static_cast<std::size_t>(w - cut));
            std::memcpy(cut, "=\r\n", 3);
            w += 3;
            lineStart = cut + 3;
        }
        if (lineEnd) lineStart = w;
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

namespace {

template <typename Char>
std::basic_string<Char> StuffDotsT(std::basic_string_view<Char> text) {
    std::basic_string<Char> out;
    out.reserve(text.size() + 8);
    // Every body starts a line, so a leading dot needs its double as much as one after CR LF.
    if (!text.empty() && text[0] == Char('.')) out += Char('.');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == Char('\n') && i > 0 && text[i - 1] == Char('\r') && i + 1 < text.size() &&
            text[i + 1] == Char('.')) {
            out += Char('.');
        }
    }
    return out;
}

}  // namespace

std::string StuffDots(std::string_view text) { return StuffDotsT(text); }
std::u16string StuffDots(std::u16string_view text) { return StuffDotsT(text); }

std::u16string NewUuid() {
    // The kernel's generator: OpenSSL's would first load its configuration and providers, which
    // costs a program that sends one mail more than the rest of its start-up.
    std::uint8_t bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw CORXSMTPException(kOutOfMemory, std::u16string());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace korva::mail
