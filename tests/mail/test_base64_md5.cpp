/*
 * Tests the Base64 coder and the MD5 hash of the mail transport: encoded layout and predicted
 * length, tolerant decoding, round trips on random data, the exception for null input, and digest
 * and HMAC results against fixed vectors. The helpers use a fresh CORXSMTPBase64 per call and copy
 * its buffer out as a string, so each check sees only that call's output. Letters builds
 * repeatable printable input of any length, and the random tests use fixed seeds so a failure
 * replays the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "mail/transport/ORXMD5.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPException.h"

namespace {

// A new coder per call keeps output from an earlier call out of Buffer.
std::string Encode(const std::string& in, int flags) {
    CORXSMTPBase64 b;
    b.Encode(in.data(), in.size(), flags);
    return std::string(b.Buffer(), b.Size());
}

// The copy takes exactly Size bytes, so decoded output holding NUL bytes comes through whole.
std::string Decode(const std::string& in) {
    CORXSMTPBase64 b;
    b.Decode(in.data(), in.size());
    return std::string(b.Buffer(), b.Size());
}

// Cycles through the 26 lowercase letters; n = 28 gives the alphabet followed by "ab".
std::string Letters(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// 57 input bytes are 19 groups of 3, which encode to 19 * 4 = 76 characters, one full line. It is
// built with kNoLineBreaks so it carries no CR LF, and it is the reference for the line-break rows
// below.
TEST(Base64, EncodeLayout) {
    const std::string line57 = Encode(Letters(57), CORXSMTPBase64::kNoLineBreaks);
    ASSERT_EQ(line57.size(), 76u);
    struct Row {
        const char* name;
        std::string input;
        int flags;
        std::string expected;
    } rows[] = {
        {"empty", "", 0, ""},
        {"one byte pads twice", "f", 0, "Zg=="},
        {"one byte without fill", "f", CORXSMTPBase64::kNoPadding, "Zg"},
        {"two bytes", "fo", 0, "Zm8="},
        {"three bytes no fill", "foo", 0, "Zm9v"},
        {"rfc 4648 vector", "foobar", 0, "Zm9vYmFy"},
        {"57 bytes end in CR LF", Letters(57), 0, line57 + "\r\n"},
        {"58 bytes start a new line", Letters(58), 0, line57 + "\r\n" + Encode(Letters(58).substr(57), 0)},
        {"57 bytes on one line", Letters(57), CORXSMTPBase64::kNoLineBreaks, line57},
        {"both flags", "fo", CORXSMTPBase64::kNoPadding | CORXSMTPBase64::kNoLineBreaks, "Zm8"},
        {"high bytes", std::string("\xff\xfe\x00", 3), 0, "//4A"},
    };
    // Each row also checks EncodedLength, so the length predicted from the input size must match
    // what Encode writes, padding and CR LF included.
    for (const auto& row : rows) {
        EXPECT_EQ(Encode(row.input, row.flags), row.expected) << row.name;
        EXPECT_EQ(CORXSMTPBase64::EncodedLength(row.input.size(), row.flags), row.expected.size()) << row.name;
    }
    // 58 bytes leave a single byte for the second line, which pads with two fill characters.
    EXPECT_TRUE(Encode(Letters(58), 0).ends_with("=="));
}

TEST(Base64, NoLineIsLongerThan76AndLinesBreakOnlyWithoutFlag) {
    // Sizes at, just below and just above one and two full lines (57 and 114 bytes) catch a break
    // placed one group too early or too late.
    for (const std::size_t n : {0u, 1u, 56u, 57u, 58u, 113u, 114u, 115u, 1000u, 5700u}) {
        const std::string text = Encode(Letters(n), 0);
        std::size_t start = 0;
        // After the loop, start points just past the last CR LF.
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            EXPECT_EQ(end - start, 76u) << n;  // only full lines end in CR LF
        }
        // Only the tail after the last break may be short; for n = 0 the whole empty text is that
        // tail.
        EXPECT_LE(text.size() - start, 76u) << n;
        EXPECT_EQ(Encode(Letters(n), CORXSMTPBase64::kNoLineBreaks).find_first_of("\r\n"), std::string::npos);
    }
}

TEST(Base64, DecodeSkipsWhatIsNotInTheAlphabet) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    } rows[] = {
        {"plain", "Zm9vYmFy", "foobar"},
        {"blanks and line breaks", "Zm9v\r\n Ym\tFy", "foobar"},
        {"fill ignored", "Zg==", "f"},
        {"two chars give one byte", "Zg", "f"},
        {"three chars give two bytes", "Zm8", "fo"},
        {"one char gives nothing", "Z", ""},
        {"garbage only", "*** !!", ""},
        {"empty", "", ""},
    };
    // Characters outside the alphabet are skipped, fill counts as absent, and a lone trailing
    // character gives only 6 bits, so no byte.
    for (const auto& row : rows) EXPECT_EQ(Decode(row.input), row.expected) << row.name;
}

TEST(Base64, RoundTripsEveryLengthAndAnyPieceSplitOnWholeLines) {
    // Seed 7 gives the same data on every run; lengths 0 to 399 cover each remainder mod 3 and
    // many line counts.
    std::mt19937 random(7);
    std::string data(4000, '\0');
    for (auto& c : data) c = static_cast<char>(random());
    for (std::size_t n = 0; n < 400; ++n) {
        const std::string in = data.substr(0, n);
        EXPECT_EQ(Decode(Encode(in, 0)), in) << n;
        EXPECT_EQ(Decode(Encode(in, CORXSMTPBase64::kNoPadding | CORXSMTPBase64::kNoLineBreaks)), in) << n;
    }
    // Pieces of whole lines joined give the text of the whole: what streaming relies on.
    const std::string whole = Encode(data, 0);
    std::string pieces;
    // Each piece is 3 * kLineBytes input bytes, a whole number of lines, so its padding and breaks
    // fall exactly where the whole encoding puts them; only the last piece may be shorter, and the
    // whole encoding ends there too.
    for (std::size_t at = 0; at < data.size(); at += 3 * CORXSMTPBase64::kLineBytes) {
        pieces += Encode(data.substr(at, 3 * CORXSMTPBase64::kLineBytes), 0);
    }
    EXPECT_EQ(pieces, whole);
}

TEST(Base64, NullInputIsRefusedWithItsCode) {
    CORXSMTPBase64 b;
    for (const bool encode : {true, false}) {
        try {
            // The casts select the const char* overloads, and the one-argument forms must throw on
            // a null pointer instead of reading it.
            encode ? b.Encode(static_cast<const char*>(nullptr)) : b.Decode(static_cast<const char*>(nullptr));
            ADD_FAILURE() << "no exception";
        } catch (const CORXSMTPException& e) {
            // The result code depends on the direction, 540 for Encode and 539 for Decode; the
            // exception carries a message but no server response text.
            EXPECT_EQ(e.m_hr, korva::mail::MakeResult(encode ? 540 : 539, 4));
            EXPECT_TRUE(e.m_sLastResponse.empty());
            EXPECT_FALSE(e.GetErrorMessage().empty());
        }
    }
}

TEST(MD5, Rfc1321Vectors) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One CORXMD5 object hashes every vector, so Hash must carry no state from one call into the
    // next.
    CORXMD5 md5;
    for (const auto& [input, expected] : vectors) {
        std::uint8_t digest[16];
        ASSERT_TRUE(md5.Hash(input.data(), input.size(), digest));
        EXPECT_EQ(CORXMD5::ToHex(digest), expected) << input;
    }
}

TEST(MD5, Rfc2202HmacVectors) {
    struct Row {
        std::string key;
        std::string data;
        const char* expected;
    } rows[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", 25),
         std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    CORXMD5 md5;
    for (const auto& row : rows) {
        std::uint8_t digest[16];
        // The data comes first in the argument list, then the key.
        ASSERT_TRUE(md5.HMAC(row.data.data(), row.data.size(), row.key.data(), row.key.size(), digest));
        EXPECT_EQ(CORXMD5::ToHex(digest), row.expected) << row.data;
    }
}

// A key longer than the 64-byte block is replaced by its digest first, so HMAC with the 65-byte
// key and with its 16-byte digest must give the same result.
TEST(MD5, LongKeyEqualsItsDigestAndHexCase) {
    CORXMD5 md5;
    const std::string key(65, 'k');
    std::uint8_t keyDigest[16], a[16], b[16];
    ASSERT_TRUE(md5.Hash(key.data(), key.size(), keyDigest));
    ASSERT_TRUE(md5.HMAC("data", 4, key.data(), key.size(), a));
    ASSERT_TRUE(md5.HMAC("data", 4, keyDigest, sizeof keyDigest, b));
    EXPECT_EQ(0, std::memcmp(a, b, 16));

    // Only three bytes are set and the rest are zero, so only the first six hex digits are
    // compared, once in lower and once in upper case.
    const std::uint8_t digest[16] = {0xAB, 0x01, 0xF0};
    EXPECT_EQ(CORXMD5::ToHex(digest, false).substr(0, 6), "ab01f0");
    EXPECT_EQ(CORXMD5::ToHex(digest, true).substr(0, 6), "AB01F0");
    // Each of the 16 bytes gives two hex digits.
    EXPECT_EQ(CORXMD5::ToHex(digest).size(), 32u);
}

}  // namespace
