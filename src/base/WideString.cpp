/*
 * Text helpers for UTF-16 strings: blank trimming, case-insensitive comparison and case mapping,
 * decimal parsing, and conversion to and from UTF-8, the locale's character set and stored
 * UTF-16LE bytes. Case mapping goes through one lazily created C.UTF-8 locale, so results stay the
 * same whatever locale the process runs under. Conversions to and from the locale's character set
 * use iconv. They fall back to UTF-8 when the character set is UTF-8 or no converter can be
 * opened. Both iconv paths decode through FromUtf8, so every invalid input ends as U+FFFD in the
 * same way.
 */
#include "base/WideString.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>
#include <memory>

namespace korva::base {

// Only single UTF-16 units are tested, so no character outside the Basic Multilingual Plane counts
// as blank.
bool IsBlank(char16_t c) noexcept {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // The range 0x2000 to 0x200A covers the eleven fixed-width spaces that the case labels
            // above leave out.
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Returns a copy. Text made only of blanks gives an empty string, as does empty input.
std::u16string TrimLeft(std::u16string_view text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    return std::u16string(text.substr(first));
}

// Scans back from the end, so inner blanks stay; u" a b " becomes u" a b".
std::u16string TrimRight(std::u16string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return std::u16string(text.substr(0, end));
}

// The right trim runs first and its result is handed on as a view, so the left trim makes the one
// copy that is returned.
std::u16string Trim(std::u16string_view text) { return TrimLeft(TrimRight(text)); }

namespace {

// Case mapping must not depend on the process locale (a key looked up under the C locale must
// find what was stored under another), so it uses the C.UTF-8 locale's Unicode tables.
locale_t UnicodeLocale() noexcept {
    // A function-local static is created once, even under concurrent first calls. It is null when
    // the system has no C.UTF-8 locale, and every mapping outside ASCII then leaves its unit
    // unchanged.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char16_t FoldCase(char16_t c) noexcept {
    // ASCII is mapped without the locale; 'A' (0x41) becomes 'a' (0x61).
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;  // surrogates compare as they are
    const locale_t locale = UnicodeLocale();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    const auto lower = towlower_l(static_cast<wint_t>(c), locale);
    // A lowercase form above 0xFFFF cannot fit in one unit, so the unit is kept as it is.
    return lower > 0xFFFF ? c : static_cast<char16_t>(lower);
}

char16_t UpperCase(char16_t c) noexcept {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    const locale_t locale = UnicodeLocale();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    const auto upper = towupper_l(static_cast<wint_t>(c), locale);
    return upper > 0xFFFF ? c : static_cast<char16_t>(upper);
}

}  // namespace

// The result is the difference of the first two folded units that differ, so u"a" against u"B"
// gives 0x61 - 0x62 = -1. When one string is a prefix of the other, the shorter one sorts first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = FoldCase(a[i]);
        const int cb = FoldCase(b[i]);
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept {
    // The length test runs first, so strings of different lengths are never scanned.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string ToUpper(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = UpperCase(c);
    return out;
}

// Uses the same folding as CompareNoCase, so ToLower(a) == ToLower(b) exactly when EqualsNoCase(a,
// b).
std::u16string ToLower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = FoldCase(c);
    return out;
}

std::int32_t Wtol(std::u16string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    // Only one sign is taken, so u"+-5" gives 0. A sign with no digits after it also gives 0.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // The value is held in 64 bits so that it can exceed the 32-bit range before being
        // clamped.
        value = value * 10 + (text[i] - u'0');
        // Stopping once the value passes 2147483648 keeps it from overflowing 64 bits on long
        // digit runs; u"99999999999" stops there and is then clamped.
        if (value > std::int64_t{INT32_MAX} + 1) break;  // saturated either way
    }
    // u"-2147483648" reaches 2147483648, which is not above INT32_MAX + 1 and is above INT32_MAX,
    // so INT32_MIN is returned; u"-2147483647" is negated directly.
    if (negative) return value > std::int64_t{INT32_MAX} ? INT32_MIN : static_cast<std::int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

std::int32_t Wtoi(std::u16string_view text) noexcept { return Wtol(text); }

namespace {

// Expects a code point no higher than 0x10FFFF. U+20AC takes the three-byte branch and becomes E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // U+1F600 minus 0x10000 is 0xF600. Its top ten bits, 0x3D, give 0xD83D and its low ten
        // bits, 0x200, give 0xDE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    // One byte per unit is the least the result can need, so growth happens only for non-ASCII
    // text.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // This reverses AppendUtf16: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The pre-increment consumes the low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate without a low one after it, or a stray low surrogate, reaches this
            // branch.
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (b0 < 0x80) { out += static_cast<char16_t>(b0); ++i; continue; }
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte
        // forms, and bytes above 0xF4 would start code points past 0x10FFFF. All of these fall to
        // the replacement branch below.
        if (b0 >= 0xC2 && b0 <= 0xDF) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
        else { AppendUtf16(out, kReplacement); ++i; continue; }
        std::size_t j = i + 1;
        // Stops at the end of input or at the first byte that is not a continuation byte, so j
        // marks how far the sequence really went.
        for (; j < text.size() && j <= i + static_cast<std::size_t>(extra); ++j) {
            const auto b = static_cast<unsigned char>(text[j]);
            if ((b & 0xC0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The sequence is complete only if every expected continuation byte was found.
        const bool complete = j == i + 1 + static_cast<std::size_t>(extra);
        // Overlong forms are caught by the minimum: E0 80 80 decodes to 0, below 0x800. Surrogates
        // encoded directly, such as ED A0 80 giving 0xD800, are rejected too.
        if (!complete || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendUtf16(out, kReplacement);
            // The byte that broke the sequence is not consumed here, so it is read again as a lead
            // byte.
            i = j;  // the valid prefix of a broken sequence becomes one replacement
            continue;
        }
        AppendUtf16(out, cp);
        i = j;
    }
    return out;
}

std::string AnsiCodeSet() {
    // The result follows LC_CTYPE. Before the program calls setlocale it is that of the C locale,
    // which the check below maps to UTF-8.
    const char* codeset = nl_langinfo(CODESET);
    const std::string_view cs = codeset ? codeset : "";
    if (cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII" || cs == "US-ASCII") return "UTF-8";
    return std::string(cs);
}

namespace {

// Only these two spellings skip iconv. Any other name, even one meaning UTF-8, is converted
// through iconv.
bool IsUtf8(const std::string& codeset) { return codeset == "UTF-8" || codeset == "utf8"; }

// Holding the descriptor in a unique_ptr closes it on every return path, including when appending
// to a string throws.
struct IconvCloser {
    void operator()(iconv_t cd) const noexcept { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenConverter(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open signals failure with (iconv_t)-1, not null. That value becomes an empty handle,
    // which callers treat as "fall back to UTF-8".
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return IconvHandle(cd);
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
    const std::string codeset = AnsiCodeSet();
    if (IsUtf8(codeset)) return ToUtf8(text);
    // The source is UTF-32LE because each character is fed below as four little-endian bytes.
    IconvHandle cd = OpenConverter(codeset, "UTF-32LE");
    if (!cd) return ToUtf8(text);
    std::string out;
    // One character at a time, so that an unconvertible one becomes '?' and the rest goes on.
    const std::u16string wide(text);
    // Each character is converted in its own iconv call, so a failure costs only that character.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++i] - 0xDC00);
        // U+00E9 is fed as E9 00 00 00. An unpaired surrogate is passed on as its own code point.
        unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                               static_cast<unsigned char>(cp >> 16), static_cast<unsigned char>(cp >> 24)};
        // Sixteen bytes are enough for the output of one character in the character sets iconv
        // handles.
        char buffer[16];
        char* inPtr = reinterpret_cast<char*>(in);
        std::size_t inLeft = sizeof in;
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            // The call with null buffers returns the converter to its initial shift state, so the
            // next character starts from a known state.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            out += '?';
        } else {
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        }
    }
    return out;
}

std::u16string FromAnsi(std::string_view text) {
    const std::string codeset = AnsiCodeSet();
    if (IsUtf8(codeset)) return FromUtf8(text);
    IconvHandle cd = OpenConverter("UTF-8", codeset);
    if (!cd) return FromUtf8(text);
    std::string utf8;
    // iconv takes a non-const char**, so the input is copied into a modifiable buffer.
    std::string input(text);
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char buffer[256];
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // iconv advances inPtr and inLeft past what it converted and outPtr past what it wrote,
        // even when it stops with an error.
        const std::size_t rc = iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        utf8.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG only means the 256-byte buffer filled up, so the loop goes on with the rest of the
        // input. Any other error skips one byte, so each pass makes progress.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // The three bytes are the UTF-8 form of U+FFFD.
            utf8 += "\xEF\xBF\xBD";  // an invalid byte: replace it and go on after it
            ++inPtr;
            --inLeft;
        }
    }
    // Going through UTF-8 lets FromUtf8 build the surrogate pairs for characters above 0xFFFF.
    return FromUtf8(utf8);
}

std::vector<std::uint8_t> ToUtf16LeBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    // The buffer holds two bytes per unit plus the two-byte terminator, so u"A" gives 41 00 00 00.
    bytes.reserve(text.size() * 2 + 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

std::u16string FromUtf16LeBytes(const std::vector<std::uint8_t>& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // A missing high byte is taken as zero, so the single byte 41 reads as u"A".
        const unsigned high = i + 1 < bytes.size() ? bytes[i + 1] : 0u;
        const auto unit = static_cast<char16_t>(bytes[i] | high << 8);
        // The first zero unit ends the text, and nothing after it is read.
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

}  // namespace korva::base
