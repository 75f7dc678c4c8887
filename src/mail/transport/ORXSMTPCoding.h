#pragma once
// The text codings of a mail: header words (RFC 2047 "Q" encoded words), quoted-printable bodies
// (RFC 2045), dot-stuffing (RFC 5321) and the small helpers that header rendering shares.

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::mail {

// The longest header line we write (RFC 5322), and the longest encoded word (RFC 2047).
constexpr std::size_t kMaxHeaderLine = 998;
constexpr std::size_t kMaxEncodedWord = 75;

// What a header value may hold: every CR, LF and NUL becomes a blank, so no text can end a
// header line or start a new header.
std::u16string HeaderSafe(std::u16string_view text);

// True when the charset names UTF-8 (ignoring case); otherwise text goes in the ANSI code page.
bool IsUtf8Charset(std::u16string_view charset);
// The text in the charset's bytes: UTF-8, or the ANSI code page.
std::string ToCharset(std::u16string_view text, std::u16string_view charset);

// One "Q" encoded word of the bytes, or the bytes unchanged when none is 128 or more or a
// control character other than TAB. A blank becomes "_"; bytes of 128 and more, control
// characters (TAB included), "=", "?" and "_" become "=XX".
std::string QEncodeWord(std::string_view bytes, std::string_view charset);

// Where a header value goes: free text (Subject) or the display name of an address, where the
// characters that separate addresses must not appear bare.
enum class HeaderContext { Text, Phrase };

// A header value ready for the wire (ASCII unless the value is plain ANSI text):
//  - text without bytes of 128 or more and without control characters but TAB stays as it is (a display name holding one of
//    "(),:;<>@[\] or a quotation mark becomes a quoted string); a line that would pass
//    kMaxHeaderLine is folded before a blank;
//  - any other text becomes encoded words of at most kMaxEncodedWord characters that never split
//    a character, separated by CR LF and a blank.
// `column` is the length of the line before the value (for folding).
std::string HeaderEncode(std::u16string_view text, std::u16string_view charset,
                         HeaderContext context = HeaderContext::Text, std::size_t column = 0);

// Quoted-printable: bytes 33-60, 62-126, CR, LF, TAB and blank stay, every other byte becomes
// "=XX"; lines longer than 76 get soft breaks ("=" CR LF), after a blank or an escape where
// there is one.
std::string QuotedPrintableEncode(std::string_view bytes);

// Doubles the "." that starts the text and the one after every CR LF, so that no line of a body
// ends the DATA early.
std::string StuffDots(std::string_view text);
std::u16string StuffDots(std::u16string_view text);

// A random version-4 UUID in its 36-character lower-case form.
std::u16string NewUuid();

}  // namespace korva::mail
