/*
 * Checks the UTF-16 string helpers in korva::base. They cover trimming a fixed set of blank
 * characters, case-insensitive comparison that also folds letters outside ASCII, and Wtol/Wtoi
 * parsing with clamping to the int32 range. They also cover UTF-8 conversion that puts U+FFFD in
 * place of broken input, and ANSI conversion that follows the process's LC_CTYPE locale.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "base/WideString.h"

using namespace korva::base;

TEST(WideStringTest, TrimRemovesTheBlankSet) {
    // The blank set reaches past ASCII whitespace to the no-break space and the ideographic space.
    const std::u16string blanks = u" \t\r\n\v\f\u00A0\u3000";
    EXPECT_EQ(Trim(blanks + u"a b" + blanks), u"a b");
    EXPECT_EQ(TrimLeft(u"  a  "), u"a  ");
    EXPECT_EQ(TrimRight(u"  a  "), u"  a");
    EXPECT_EQ(Trim(blanks), u"");
    EXPECT_EQ(Trim(u"x\u200Bx"), u"x\u200Bx");  // zero-width space is not a blank
}

TEST(WideStringTest, CompareNoCase) {
    EXPECT_EQ(CompareNoCase(u"SOFTWARE\\Korva", u"software\\KORVA"), 0);
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
    // When one string is a prefix of the other, the longer one compares greater.
    EXPECT_GT(CompareNoCase(u"abcd", u"ABC"), 0);
    // Case folding also covers letters outside ASCII, such as the A with diaeresis.
    EXPECT_TRUE(EqualsNoCase(u"\u00C4rger", u"\u00E4RGER"));
    EXPECT_FALSE(EqualsNoCase(u"a", u"ab"));
}

TEST(WideStringTest, WtolReadsLikeTheRuntime) {
    struct Row {
        std::u16string text;
        std::int32_t want;
    };
    // Parsing skips leading whitespace, takes one optional sign, and stops at the first non-digit.
    // So "\t 12 3" gives 12. Text with no digits gives 0. Values beyond int32 clamp to INT32_MAX
    // or INT32_MIN instead of wrapping.
    const Row rows[] = {
        {u"42", 42},          {u"  -17xyz", -17},   {u"+8", 8},
        {u"", 0},             {u"abc", 0},          {u"2147483647", 2147483647},
        {u"2147483648", INT32_MAX}, {u"-2147483648", INT32_MIN}, {u"-99999999999999", INT32_MIN},
        {u"\t 12 3", 12},
    };
    for (const auto& row : rows) EXPECT_EQ(Wtol(row.text), row.want) << ToUtf8(row.text);
    EXPECT_EQ(Wtoi(u"7"), 7);
}

TEST(WideStringTest, Utf8RoundTripAndReplacement) {
    const std::u16string text = u"A\u00E9\u20AC\U0001F6A8z";
    // The character outside the BMP is a surrogate pair in UTF-16 and becomes one four-byte
    // sequence, so the round trip must pair it up again.
    EXPECT_EQ(ToUtf8(text), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\xA8z");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    // Unpaired surrogates become U+FFFD.
    EXPECT_EQ(ToUtf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(ToUtf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
    // A high surrogate at the end of the text has no partner and is replaced like any other
    // unpaired one.
    EXPECT_EQ(ToUtf8(std::u16string{u'x', char16_t(0xD83D)}), "x\xEF\xBF\xBD");
    // Broken UTF-8: stray continuation, truncated sequence, overlong form, encoded surrogate.
    EXPECT_EQ(FromUtf8("\x80"), u"\uFFFD");
    EXPECT_EQ(FromUtf8("a\xE2\x82"), u"a\uFFFD");
    // The overlong two-byte form gives one replacement per byte, two in all. The encoded surrogate
    // below gives only one for its three bytes.
    EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");
    EXPECT_EQ(FromUtf8("\xED\xA0\x80"), u"\uFFFD");
}

TEST(WideStringTest, AnsiFollowsTheProcessLocale) {
    // The C locale counts as UTF-8.
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // The pointer from setlocale may be overwritten by the next setlocale call, so the name is
    // copied into a std::string before the locale is changed.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(AnsiCodeSet(), "UTF-8");
    EXPECT_EQ(ToAnsi(u"\u00E9"), "\xC3\xA9");
    EXPECT_EQ(FromAnsi("\xC3\xA9"), u"\u00E9");
    // The saved locale is restored so that later tests in the process see the original LC_CTYPE.
    std::setlocale(LC_CTYPE, saved.c_str());
}
