/*
 * Tests korva::base::Format, a printf-style formatter for UTF-16 and narrow strings, and
 * FormatMessage, which fills numbered inserts. The first test lists conversions with their
 * expected output. The second checks that a wrong argument type or count, or an unknown
 * conversion, throws CInvalidArgException naming the format. The third covers insert order,
 * conversions per insert and escape sequences.
 */
#include <gtest/gtest.h>

#include "base/Exception.h"
#include "base/Format.h"

using korva::base::Format;
using korva::base::FormatMessage;

TEST(FormatTest, PrintfConversions) {
    // Each row is formatted when the table is built; its name identifies the failing row in the
    // EXPECT_EQ output.
    struct Row {
        const char* name;
        std::u16string got;
        std::u16string want;
    };
    // Examples: %u of -1 gives the 32-bit reading 4294967295, and %d of 0xFFFFFFFF gives -1. %+.2d
    // always writes a sign and at least two digits, so -5 gives -05 and 0 gives +00. A narrow %s
    // argument is converted as UTF-8 into the wide result.
    const Row rows[] = {
        {"text and numbers", Format(u"%s(%d,%s)", u"moxEmailAgent", 219, std::u16string(u"x")), u"moxEmailAgent(219,x)"},
        {"percent", Format(u"100%%"), u"100%"},
        {"unsigned of negative int", Format(u"%u", -1), u"4294967295"},
        {"signed of large unsigned", Format(u"%d", 0xFFFFFFFFu), u"-1"},
        {"hex", Format(u"%x %X %08x", 255, 255, 0x20010001u), u"ff FF 20010001"},
        {"zone of -5 hours", Format(u"%+.2d", -5), u"-05"},
        {"zone of +1 hour", Format(u"%+.2d", 1), u"+01"},
        {"zone of 0", Format(u"%+.2d", 0), u"+00"},
        {"zero pad", Format(u"%02d:%02d", 7, 30), u"07:30"},
        {"width and left", Format(u"[%5s][%-5s]", u"ab", u"cd"), u"[   ab][cd   ]"},
        {"precision of text", Format(u"%.3s", u"abcdef"), u"abc"},
        {"COM name", Format(u"COM%u", 3u), u"COM3"},
        {"64-bit", Format(u"%I64d %lld", std::int64_t{-5000000000}, std::int64_t{5000000000}), u"-5000000000 5000000000"},
        {"narrow argument in wide format", Format(u"%s", "caf\xC3\xA9"), u"caf\u00E9"},
        {"minimum int", Format(u"%d", INT32_MIN), u"-2147483648"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.got, row.want) << row.name;
    // A narrow format string gives a narrow result.
    EXPECT_EQ(Format("%s <%d>", "narrow", 42), "narrow <42>");
}

TEST(FormatTest, MismatchesAreRefusedWithTheFormatInTheText) {
    EXPECT_THROW(Format(u"%d", u"text"), CInvalidArgException);
    EXPECT_THROW(Format(u"%s", 5), CInvalidArgException);
    // Too few arguments, like too many, is refused just as a type mismatch is.
    EXPECT_THROW(Format(u"%d %d", 5), CInvalidArgException);
    EXPECT_THROW(Format(u"%d", 5, 6), CInvalidArgException);
    try {
        Format(u"%q", 1);
        FAIL();
    } catch (const CInvalidArgException& e) {
        // The exception text must contain the offending conversion.
        EXPECT_NE(std::string(e.what()).find("%q"), std::string::npos);
    }
}

TEST(FormatTest, MessageInserts) {
    // !d! gives insert 1 a printf conversion, and the following ! is plain text, which produces
    // "#2!".
    EXPECT_EQ(FormatMessage(u"SMTP authentication failed for method #%1!d!!  Server's response: %2", 2,
                            u"535 denied"),
              u"SMTP authentication failed for method #2!  Server's response: 535 denied");
    EXPECT_EQ(FormatMessage(u"%1!d!", -17), u"-17");
    EXPECT_EQ(FormatMessage(u"%2 before %1", u"one", u"two"), u"two before one");
    EXPECT_EQ(FormatMessage(u"%1 of %2", 12, 4000u), u"12 of 4000");
    // %%, %. and %! each give their character, and %n gives CR LF.
    EXPECT_EQ(FormatMessage(u"100%% sure%. %!%nnext"), u"100% sure. !\r\nnext");
    // %0 ends the output at that point.
    EXPECT_EQ(FormatMessage(u"kept%0dropped"), u"kept");
    // Insert numbers may have two digits: %10 picks the tenth argument.
    EXPECT_EQ(FormatMessage(u"%10", u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"tenth"), u"tenth");
    // Referring past the last argument throws, and so does an unterminated !d conversion.
    EXPECT_THROW(FormatMessage(u"%3", u"a"), CInvalidArgException);
    EXPECT_THROW(FormatMessage(u"%1!d", 1), CInvalidArgException);
}
