#pragma once
// Wide text helpers. Text is UTF-16 in std::u16string, as on the original platform, so lengths,
// limits and byte layouts (2n + 2 bytes with the terminator) carry over unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::base {

// The blanks that trimming removes: the Unicode white-space characters (tab, line feed,
// vertical tab, form feed, carriage return, space, NEL, no-break space and the other spaces
// and separators of that property).
bool IsBlank(char16_t c) noexcept;

std::u16string TrimLeft(std::u16string_view text);
std::u16string TrimRight(std::u16string_view text);
std::u16string Trim(std::u16string_view text);

// Compares ignoring case (simple case mapping of each UTF-16 unit): < 0, 0 or > 0.
int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept;
std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);

// Reads a decimal number the way _wtol/_wtoi do: leading blanks, an optional sign, then digits
// up to the first non-digit; no digits give 0; overflow gives the 32-bit limit of its sign.
std::int32_t Wtol(std::u16string_view text) noexcept;
std::int32_t Wtoi(std::u16string_view text) noexcept;

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD, as the platform's converter does.
std::string ToUtf8(std::u16string_view text);
// UTF-8 to UTF-16. Each invalid or truncated sequence becomes U+FFFD.
std::u16string FromUtf8(std::string_view text);

// The character set of the process locale, the stand-in for the thread's ANSI code page
// ("UTF-8" for the C and POSIX locales).
std::string AnsiCodeSet();
// UTF-16 to the ANSI code page; a character the code page cannot hold becomes '?'.
std::string ToAnsi(std::u16string_view text);
// The ANSI code page to UTF-16; an invalid byte becomes U+FFFD.
std::u16string FromAnsi(std::string_view text);

// The stored form of a wide string: its UTF-16LE code units and one zero unit (2n + 2 bytes).
std::vector<std::uint8_t> ToUtf16LeBytes(std::u16string_view text);
// Reads stored UTF-16LE text up to the first zero unit, or to the end when there is none; an odd
// last byte is the low half of a unit whose high half is zero.
std::u16string FromUtf16LeBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace korva::base
