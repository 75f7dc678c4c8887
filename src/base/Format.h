#pragma once
// The two text formatters of the library, both type-checked:
//  - Format: printf notation ("%s(%d,%s)", "%+.2d", "%02x", "%%"), for wide and narrow texts;
//  - FormatMessage: the message formatter's insert notation ("%1", "%2", "%1!d!").
// A conversion that does not match its argument, or a missing argument, raises
// CInvalidArgException naming the format, instead of printing garbage.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace korva::base {

// One argument of a formatter: a signed or unsigned integer, or a text.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, WideText, NarrowText };

    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
    FormatArg(T v) noexcept : m_kind(Kind::Signed), m_signed(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
                 !std::is_same_v<T, char16_t>)
    FormatArg(T v) noexcept : m_kind(Kind::Unsigned), m_unsigned(v) {}
    template <typename E>
        requires std::is_enum_v<E>
    FormatArg(E v) noexcept : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
    FormatArg(std::u16string_view v) noexcept : m_kind(Kind::WideText), m_wide(v) {}
    FormatArg(const std::u16string& v) noexcept : m_kind(Kind::WideText), m_wide(v) {}
    FormatArg(const char16_t* v) noexcept : m_kind(Kind::WideText), m_wide(v ? v : u"") {}
    FormatArg(std::string_view v) noexcept : m_kind(Kind::NarrowText), m_narrow(v) {}
    FormatArg(const std::string& v) noexcept : m_kind(Kind::NarrowText), m_narrow(v) {}
    FormatArg(const char* v) noexcept : m_kind(Kind::NarrowText), m_narrow(v ? v : "") {}

    Kind kind() const noexcept { return m_kind; }
    bool isInteger() const noexcept { return m_kind == Kind::Signed || m_kind == Kind::Unsigned; }
    std::int64_t asSigned() const noexcept {
        return m_kind == Kind::Signed ? m_signed : static_cast<std::int64_t>(m_unsigned);
    }
    std::uint64_t asUnsigned() const noexcept {
        return m_kind == Kind::Unsigned ? m_unsigned : static_cast<std::uint64_t>(m_signed);
    }
    std::u16string_view wide() const noexcept { return m_wide; }
    std::string_view narrow() const noexcept { return m_narrow; }

private:
    Kind m_kind;
    std::int64_t m_signed = 0;
    std::uint64_t m_unsigned = 0;
    std::u16string_view m_wide;
    std::string_view m_narrow;
};

using FormatArgs = std::initializer_list<FormatArg>;

// printf notation: flags "-+ 0#", a width, a precision, the length prefixes h, l, ll, I64
// (accepted and ignored: arguments carry their own size) and the conversions d i u x X o c s %.
// Integer arguments are taken as 32-bit values unless a 64-bit prefix (ll, I64) is given, as the
// platform's printf does. A narrow text argument of a wide format is taken as UTF-8.
std::u16string FormatV(std::u16string_view format, FormatArgs args);
std::string FormatV(std::string_view format, FormatArgs args);

template <typename... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
    return FormatV(format, {FormatArg(args)...});
}
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatV(format, {FormatArg(args)...});
}

// Message-formatter notation: %1 to %99 insert the argument of that number (a text as it is,
// an integer in decimal); %n!spec! formats it with the printf spec (%1!d!, %2!s!, %1!04x!);
// %% gives %, %n a line break (CR LF), %. a point, %! an exclamation mark, "% " a blank;
// %0 ends the text. Every other character is literal.
std::u16string FormatMessageV(std::u16string_view format, FormatArgs args);

template <typename... Args>
std::u16string FormatMessage(std::u16string_view format, const Args&... args) {
    return FormatMessageV(format, {FormatArg(args)...});
}

}  // namespace korva::base
