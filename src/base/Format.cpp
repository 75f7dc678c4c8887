/*
 * Formats text in two styles over either narrow or UTF-16 strings. Printf walks a printf-style
 * format, copies literal characters, lets ParseSpec read flags, width, precision and length, and
 * lets FormatOne render each argument. The number of conversions must match the number of
 * arguments exactly. A mismatch, an unknown conversion or a text-versus-integer clash throws
 * CInvalidArgException naming the format. FormatMessageV resolves numbered %1 to %99 inserts and
 * hands any !spec! to FormatV.
 */
#include "base/Format.h"

#include <vector>

#include "base/Exception.h"
#include "base/WideString.h"

namespace korva::base {
namespace {

template <typename CharT>
using Text = std::basic_string<CharT>;

template <typename CharT>
Text<CharT> Ascii(std::string_view s) {
    return Text<CharT>(s.begin(), s.end());
}

template <typename CharT>
[[noreturn]] void Fail(std::basic_string_view<CharT> format, std::string_view why) {
    std::u16string text;
    if constexpr (std::is_same_v<CharT, char16_t>) {
        text = std::u16string(format);
    } else {
        text = FromUtf8(format);
    }
    throw CInvalidArgException(FromUtf8(why) + u" in format \"" + text + u"\"");
}

// One parsed printf conversion.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, alternate = false;
    int width = 0;
    // -1 means no precision was given. "%.d" sets it to 0, which is different.
    int precision = -1;
    bool wide64 = false;
    char conversion = 0;
};

template <typename CharT>
Text<CharT> TextOf(const FormatArg& arg) {
    if constexpr (std::is_same_v<CharT, char16_t>) {
        // Converts only when the argument's text kind differs from the output's character type.
        return arg.kind() == FormatArg::Kind::WideText ? Text<CharT>(arg.wide()) : FromUtf8(arg.narrow());
    } else {
        return arg.kind() == FormatArg::Kind::NarrowText ? Text<CharT>(arg.narrow()) : ToUtf8(arg.wide());
    }
}

template <typename CharT>
Text<CharT> Pad(Text<CharT> body, const Spec& spec) {
    // A width of 0, or a body at least that long, is returned unchanged. With width 5, "ab"
    // becomes "   ab", or "ab   " with the '-' flag.
    if (static_cast<int>(body.size()) >= spec.width) return body;
    const Text<CharT> fill(static_cast<std::size_t>(spec.width) - body.size(), CharT(' '));
    return spec.left ? body + fill : fill + body;
}

template <typename CharT>
Text<CharT> FormatOne(const Spec& spec, const FormatArg& arg, std::basic_string_view<CharT> format) {
    if (spec.conversion == 's') {
        if (arg.isInteger()) Fail(format, "%s given an integer");
        Text<CharT> text = TextOf<CharT>(arg);
        if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision)
            text.resize(static_cast<std::size_t>(spec.precision));
        return Pad<CharT>(std::move(text), spec);
    }
    if (!arg.isInteger()) Fail(format, std::string("%") + spec.conversion + " given a text");
    if (spec.conversion == 'c') {
        return Pad<CharT>(Text<CharT>(1, static_cast<CharT>(arg.asUnsigned())), spec);
    }

    std::string sign, prefix, digits;
    std::uint64_t magnitude = 0;
    if (spec.conversion == 'd' || spec.conversion == 'i') {
        // Without ll or I64, the value is narrowed to 32 bits first, so 4294967295 passed to %d
        // prints -1.
        const std::int64_t value = spec.wide64 ? arg.asSigned() : static_cast<std::int32_t>(arg.asSigned());
        // Subtracting in unsigned arithmetic gives the magnitude even for the most negative 64-bit
        // value, whose signed negation would overflow.
        magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        // '-' takes precedence over '+', which takes precedence over ' '.
        sign = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
    } else {
        magnitude = spec.wide64 ? arg.asUnsigned() : static_cast<std::uint32_t>(arg.asUnsigned());
    }
    const unsigned base = spec.conversion == 'x' || spec.conversion == 'X' ? 16 : spec.conversion == 'o' ? 8 : 10;
    const char* alphabet = spec.conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits are prepended, most significant first; a magnitude of 0 leaves the string empty.
    for (std::uint64_t m = magnitude; m != 0; m /= base) digits.insert(digits.begin(), alphabet[m % base]);
    // A zero with precision 0 prints no digits, so "%.0d" of 0 gives an empty body.
    if (magnitude == 0 && spec.precision != 0) digits = "0";
    // Precision is a minimum digit count: "%.4x" of 255 gives "00ff".
    if (spec.precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
    if (spec.alternate && magnitude != 0) {
        if (base == 16) prefix = spec.conversion == 'X' ? "0X" : "0x";
        // The octal prefix is skipped when the digits already begin with 0. For example, "%#.3o"
        // of 8 gives "010", not "0010".
        if (base == 8 && digits.front() != '0') prefix = "0";
    }
    const std::size_t used = sign.size() + prefix.size() + digits.size();
    // The '0' flag is ignored when combined with '-' or a precision. Its zeros go between the sign
    // or prefix and the digits: "%+06d" of 42 gives used 3 and three zeros, so "+00042".
    if (spec.zero && !spec.left && spec.precision < 0 && static_cast<int>(used) < spec.width)
        digits.insert(0, static_cast<std::size_t>(spec.width) - used, '0');
    return Pad<CharT>(Ascii<CharT>(sign + prefix + digits), spec);
}

// Parses the conversion that starts after a '%' at format[pos]; pos ends after it.
template <typename CharT>
Spec ParseSpec(std::basic_string_view<CharT> format, std::size_t& pos) {
    Spec spec;
    // Positions past the end read as 0. The parse then stops at the flag loop and falls into the
    // unknown-conversion failure instead of reading outside the format.
    auto at = [&](std::size_t i) -> CharT { return i < format.size() ? format[i] : CharT(0); };
    for (;; ++pos) {
        const CharT c = at(pos);
        if (c == '-') spec.left = true;
        else if (c == '+') spec.plus = true;
        else if (c == ' ') spec.space = true;
        else if (c == '0') spec.zero = true;
        else if (c == '#') spec.alternate = true;
        else break;
    }
    for (; at(pos) >= '0' && at(pos) <= '9'; ++pos) spec.width = spec.width * 10 + (at(pos) - '0');
    if (at(pos) == '.') {
        spec.precision = 0;
        for (++pos; at(pos) >= '0' && at(pos) <= '9'; ++pos) spec.precision = spec.precision * 10 + (at(pos) - '0');
    }
    // 'h' and a single 'l' are accepted and change nothing; only "ll" and "I64" select 64-bit
    // values.
    if (at(pos) == 'h') {
        ++pos;
    } else if (at(pos) == 'l') {
        ++pos;
        if (at(pos) == 'l') { ++pos; spec.wide64 = true; }
    } else if (at(pos) == 'I' && at(pos + 1) == '6' && at(pos + 2) == '4') {
        pos += 3;
        spec.wide64 = true;
    }
    const CharT c = at(pos);
    switch (c) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': case 's':
            spec.conversion = static_cast<char>(c);
            ++pos;
            return spec;
        // Fail does not return, so the function needs no return after the switch.
        default:
            Fail(format, "unknown or incomplete conversion");
    }
}

template <typename CharT>
Text<CharT> Printf(std::basic_string_view<CharT> format, FormatArgs args) {
    Text<CharT> out;
    // The reserve is only a size guess; the output grows past it when needed.
    out.reserve(format.size() + 16 * args.size());
    auto next = args.begin();
    for (std::size_t pos = 0; pos < format.size();) {
        const CharT c = format[pos++];
        if (c != '%') { out += c; continue; }
        // "%%" writes one '%' and consumes no argument.
        if (pos < format.size() && format[pos] == '%') { out += c; ++pos; continue; }
        const Spec spec = ParseSpec(format, pos);
        // An argument is taken per conversion in order. Running out throws, and so does an
        // argument left over after the loop.
        if (next == args.end()) Fail(format, "too few arguments");
        out += FormatOne(spec, *next++, format);
    }
    if (next != args.end()) Fail(format, "too many arguments");
    return out;
}

}  // namespace

// Both overloads share the Printf template, differing only in character type.
std::u16string FormatV(std::u16string_view format, FormatArgs args) { return Printf(format, args); }
std::string FormatV(std::string_view format, FormatArgs args) { return Printf(format, args); }

std::u16string FormatMessageV(std::u16string_view format, FormatArgs args) {
    // Copied into a vector so an insert number can index its argument directly.
    const std::vector<FormatArg> inserts(args);
    std::u16string out;
    for (std::size_t pos = 0; pos < format.size();) {
        const char16_t c = format[pos++];
        // A '%' at the very end of the format is kept literally.
        if (c != u'%' || pos == format.size()) { out += c; continue; }
        const char16_t d = format[pos];
        // "%0" ends the output; the rest of the format is dropped.
        if (d == u'0') return out;
        if (d < u'1' || d > u'9') {
            ++pos;
            switch (d) {
                // "%n" becomes CR LF. "%%", "%.", "%!" and "% " yield the second character alone.
                // Any other pair is kept as written, for example "%x" stays "%x".
                case u'n': out += u"\r\n"; break;
                case u'%': case u'.': case u'!': case u' ': out += d; break;
                default: out += u'%'; out += d; break;
            }
            continue;
        }
        std::size_t number = static_cast<std::size_t>(format[pos++] - u'0');
        // At most two digits are read: "%12" is insert 12, and "%123" is insert 12 followed by a
        // literal "3".
        if (pos < format.size() && format[pos] >= u'0' && format[pos] <= u'9')
            number = number * 10 + static_cast<std::size_t>(format[pos++] - u'0');
        // The number is at least 1 here because its first digit is 1 to 9, so number - 1 is a
        // valid index once this check passes.
        if (number > inserts.size()) Fail<char16_t>(format, "insert %" + std::to_string(number) + " has no argument");
        const FormatArg& arg = inserts[number - 1];
        if (pos < format.size() && format[pos] == u'!') {
            const std::size_t close = format.find(u'!', pos + 1);
            if (close == std::u16string_view::npos) Fail<char16_t>(format, "unterminated !spec!");
            // "%1!04d!" builds the format "%04d" and runs it through FormatV with the single
            // argument, so the count check there applies as well.
            const std::u16string spec = u"%" + std::u16string(format.substr(pos + 1, close - pos - 1));
            out += FormatV(spec, {arg});
            pos = close + 1;
        } else {
            // Without a spec, integers print in decimal at 64 bits, keeping their signedness, and
            // texts are inserted as UTF-16.
            out += arg.isInteger() ? FormatV(arg.kind() == FormatArg::Kind::Signed ? u"%I64d" : u"%I64u", {arg})
                                   : TextOf<char16_t>(arg);
        }
    }
    return out;
}

}  // namespace korva::base
