/*
 * Tests how outgoing mail is built: address parsing and formatting, header encoding and folding,
 * quoted-printable and dot stuffing, body part headers, bodies and deep copies, attachment
 * streaming and size limits, the plain message header, when a plain body must be encoded, and the
 * Date header across time zones. FixedMessage overrides the date and unique ID hooks, so a whole
 * header can be compared byte for byte. TempDir creates a fresh directory under /tmp for each
 * attachment test and removes it afterwards. Most tests are tables of rows, each labelled so a
 * failure names its case.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "base/Exception.h"
#include "base/WideString.h"
#include "mail/ReferenceQuotedPrintable.h"
#include "mail/transport/ORXSMTPBase64.h"
#include "mail/transport/ORXSMTPCoding.h"
#include "mail/transport/ORXSMTPMessage.h"

using namespace korva::mail;

namespace {

// A message with a fixed date and Message-ID, so its header can be compared byte for byte.
class FixedMessage : public CORXSMTPMessage {
protected:
    // The ID becomes the local part of the Message-ID; the domain after it comes from the From
    // address, or from the HELO name when From has none, as the header tests show.
    std::string DateText() const override { return "Tue, 05 Mar 2024 14:03:09 +0100"; }
    std::u16string UniqueID() const override { return u"00000000-0000-4000-8000-000000000000"; }
};

TEST(ParseRecipientList, CutsTrimsAndDropsEmptyEntries) {
    // Entries are split at both ';' and ','. Each is trimmed, and empty pieces between separators
    // or at the end are dropped, so this list gives three entries. A name may stand before angle
    // brackets or inside parentheses after the address.
    const auto list = CORXSMTPMessage::ParseRecipientList(
        u" a@x.org ; Bob Smith <bob@x.org>, carol@x.org (Carol C) ,, ;");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].m_sAddress, u"a@x.org");
    EXPECT_EQ(list[0].m_sName, u"");
    EXPECT_EQ(list[1].m_sAddress, u"bob@x.org");
    EXPECT_EQ(list[1].m_sName, u"Bob Smith");
    EXPECT_EQ(list[2].m_sAddress, u"carol@x.org");
    EXPECT_EQ(list[2].m_sName, u"Carol C");

    struct Row {
        const char16_t* text;
        const char16_t* name;
        const char16_t* address;
    } rows[] = {
        {u"<>", u"", u"<>"},                       // nothing between the brackets: the whole piece
        {u"x <a b>", u"x", u"a b"},                // the text between the brackets is not trimmed
        {u"box ()", u"", u"box ()"},
        {u"box (  Name )", u"Name", u"box"},
        {u"Name <box> (other)", u"Name", u"box"},  // brackets win over parentheses
    };
    // Each row goes straight through the CORXSMTPAddress constructor. A piece whose brackets or
    // parentheses hold nothing keeps the whole text as its address and gets no name, as "<>" and
    // "box ()" show.
    for (const auto& row : rows) {
        const CORXSMTPAddress a(row.text);
        // The address is narrowed to bytes only to label a failure, which works because every row
        // is ASCII.
        EXPECT_EQ(a.m_sName, row.name) << std::string(a.m_sAddress.begin(), a.m_sAddress.end());
        EXPECT_EQ(a.m_sAddress, row.address);
    }
    // A list of nothing but separators and blanks gives no entries.
    EXPECT_TRUE(CORXSMTPMessage::ParseRecipientList(u" ; , ").empty());
}

TEST(FormatAddress, EncodesNamesThatNeedIt) {
    struct Row {
        const char16_t* name;
        bool encode;
        const char16_t* expected;
    } rows[] = {
        {u"", true, u"m@x.org"},
        {u"Plain Name", true, u"Plain Name <m@x.org>"},
        {u"M\u00fcller", true, u"=?utf-8?q?M=C3=BCller?= <m@x.org>"},
        {u"M\u00fcller", false, u"M\u00fcller <m@x.org>"},
        {u"Smith, John", true, u"\"Smith, John\" <m@x.org>"},
        {u"Say \"hi\"", true, u"\"Say \\\"hi\\\"\" <m@x.org>"},
        {u"M\u00fcller, Hans", true, u"=?utf-8?q?M=C3=BCller=2C_Hans?= <m@x.org>"},
        {u"Evil\r\nBcc: x", true, u"\"Evil  Bcc: x\" <m@x.org>"},  // line breaks become blanks
    };
    // A name holding ',' or '"' is quoted, with inner quotes escaped by a backslash. A non-ASCII
    // name becomes a Q-encoded word when encode is true; there ',' turns into =2C and a blank into
    // '_', and no quotes are added. An empty name leaves the bare address without brackets. CR and
    // LF each become a blank, so a name cannot start a header line of its own.
    for (const auto& row : rows) {
        EXPECT_EQ(CORXSMTPAddress(row.name, u"m@x.org").FormatAddress(row.encode, u"utf-8"), row.expected);
    }
}

// Gives the UTF-8 form of a source text, to compare it with a header after folding is removed.
std::string Utf8(const std::u16string& s) { return korva::base::ToUtf8(s); }

// Checks the rules every encoded header value keeps: words of at most 75 characters, separated
// by CR LF and a blank, each decoding to whole UTF-8 characters.
void ExpectWellFormedWords(const std::string& value) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = value.find("\r\n ", start);
        // With end equal to npos, substr takes the rest of the value.
        const std::string word = value.substr(start, end == std::string::npos ? end : end - start);
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_TRUE(word.starts_with("=?utf-8?q?") && word.ends_with("?=")) << word;
        // The first byte of a word is never a UTF-8 continuation byte.
        EXPECT_FALSE(word.size() > 12 && word.substr(10, 2) == "=8") << word;
        EXPECT_FALSE(word.size() > 12 && (word.substr(10, 2) == "=9" || word.substr(10, 2) == "=A" ||
                                          word.substr(10, 2) == "=B"))
            << word;
        if (end == std::string::npos) break;
        // Skips the CR LF and the blank of the fold.
        start = end + 3;
    }
}

TEST(HeaderEncode, SingleWordsStayAsTheyWereAndLongTextsSplitCleanly) {
    // 71 letters have nothing to encode, so the text comes back untouched even though it is long.
    EXPECT_EQ(HeaderEncode(std::u16string(71, u'a'), u"utf-8"), std::string(71, 'a'));
    // In a Q word '=', '?' and '_' are escaped because they delimit the word or stand for a blank,
    // and the blank itself becomes '_'.
    EXPECT_EQ(HeaderEncode(u"Gr\u00fc\u00dfe = ? _", u"utf-8"), "=?utf-8?q?Gr=C3=BC=C3=9Fe_=3D_=3F_=5F?=");
    // The charset name is copied as given, case included.
    EXPECT_EQ(HeaderEncode(u"caf\u00e9", u"UTF-8"), "=?UTF-8?q?caf=C3=A9?=");
    EXPECT_EQ(QEncodeWord("plain", "utf-8"), "plain");
    // RFC 2047 keeps control characters out of encoded words; a header keeps them out of
    // plain text too, but TAB, which a header may hold.
    EXPECT_EQ(HeaderEncode(u"Gr\u00fc\u00dfe\tA\x01", u"utf-8"), "=?utf-8?q?Gr=C3=BC=C3=9Fe=09A=01?=");
    // DEL (0x7f) counts as a control character too.
    EXPECT_EQ(HeaderEncode(u"door\x01 4\x7f", u"utf-8"), "=?utf-8?q?door=01_4=7F?=");
    // TAB alone needs no encoding, so the text stays plain.
    EXPECT_EQ(HeaderEncode(u"door\t4", u"utf-8"), "door\t4");
    // QEncodeWord takes bytes already in the charset; ESC forces encoding while '[' stays literal.
    EXPECT_EQ(QEncodeWord("a\x1b[2J", "utf-8"), "=?utf-8?q?a=1B[2J?=");

    // Long non-ASCII subjects: many words, never a character split, never a word over 75.
    std::u16string mixed;
    // Each round adds a 2-byte, a 3-byte and a 4-byte UTF-8 character, and 40 rounds are far more
    // than one 75-character word can hold.
    for (int i = 0; i < 40; ++i) mixed += u"Alarm \u00e4\u20ac\U0001F514 ";
    const std::string encoded = HeaderEncode(mixed, u"utf-8");
    ExpectWellFormedWords(encoded);
    EXPECT_NE(encoded.find("=F0=9F=94=94"), std::string::npos);  // the astral character whole

    // Plain text longer than a header line is folded before a blank.
    std::u16string words;
    for (int i = 0; i < 300; ++i) words += u"word ";
    // Plain ASCII words are folded by inserting CR LF before an existing blank, so deleting every
    // CR LF gives back the text exactly.
    const std::string folded = HeaderEncode(words, u"utf-8", HeaderContext::Text, 9);
    EXPECT_NE(folded.find("\r\n "), std::string::npos);
    std::string unfolded = std::regex_replace(folded, std::regex("\r\n"), "");
    EXPECT_EQ(unfolded, Utf8(words));
    // ... and one without blanks becomes encoded words.
    ExpectWellFormedWords(HeaderEncode(std::u16string(2000, u'x'), u"utf-8"));
    // No line break or NUL survives.
    EXPECT_EQ(HeaderEncode(std::u16string(u"a\r\nb\0c", 6), u"utf-8"), "a  b c");
}

TEST(QuotedPrintable, EscapesAndSoftBreaks) {
    struct Row {
        const char* name;
        std::string input;
        std::string expected;
    } rows[] = {
        {"equals sign", "a=b", "a=3Db"},
        {"high bytes and controls", "\xc3\xa9\x01", "=C3=A9=01"},
        {"tab, blank and line ends stay", "a\tb c\r\nd", "a\tb c\r\nd"},
        {"100 letters", std::string(100, 'x'), std::string(75, 'x') + "=\r\n" + std::string(25, 'x')},
        {"76 letters keep whole", std::string(76, 'x') + "\r\n", std::string(76, 'x') + "\r\n"},
        {"77 letters do not", std::string(77, 'x'), std::string(75, 'x') + "=\r\nxx"},
        {"break after the blank at 70", std::string(70, 'x') + " " + std::string(29, 'y'),
         std::string(70, 'x') + " =\r\n" + std::string(29, 'y')},
        {"a hard break never splits an escape", std::string(74, 'x') + "\xc3\xa9" + std::string(10, 'z'),
         std::string(74, 'x') + "=\r\n=C3=A9" + std::string(10, 'z')},
    };
    // Lines are capped at 76 characters. A soft break goes after 75 characters so its '=' still
    // fits, and a line of exactly 76 before a hard CR LF needs none. A three-character escape is
    // never split, so the break moves in front of it. When a blank lies in a line that must break,
    // the break comes right after the blank, at column 71 in that row, instead of at 75.
    for (const auto& row : rows) EXPECT_EQ(QuotedPrintableEncode(row.input), row.expected) << row.name;
}

TEST(QuotedPrintable, AgreesWithThePlainReadingOnRandomText) {
    std::mt19937 random(21);
    // The alphabet is weighted toward 'a' and blanks, so long lines and blanks before line ends
    // come up often. It also mixes in '=', a two-byte UTF-8 letter, a control byte, and CR and LF,
    // which may appear alone.
    const char alphabet[] = "aaaaaaaaaaaaaaaa     \t\r\n=\xc3\xa9\x01~.";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 400, '\0');
        for (auto& c : text) c = alphabet[random() % (sizeof alphabet - 1)];
        const std::string encoded = QuotedPrintableEncode(text);
        // ASSERT stops the test at the first text where the encoder and the reference differ, so
        // only one failing input is printed.
        ASSERT_EQ(encoded, ReferenceQuotedPrintable(text)) << text;
        // RFC 2045: no encoded line over 76 characters, the "=" of a soft break included.
        for (std::size_t start = 0, end; start < encoded.size(); start = end + 1) {
            // Splitting at either CR or LF measures each line without its end; the empty piece
            // between a CR and its LF has length 0.
            end = encoded.find_first_of("\r\n", start);
            if (end == std::string::npos) end = encoded.size();
            ASSERT_LE(end - start, 76u) << encoded;
        }
    }
}

TEST(StuffDots, DoublesEveryDotThatStartsALine) {
    struct Row {
        std::string input;
        std::string expected;
    } rows[] = {
        {".", ".."}, {".\r\n", "..\r\n"}, {".leading", "..leading"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"}, {"a\r\n..x\r\n.", "a\r\n...x\r\n.."}, {"a.b\n.c", "a.b\n.c"},
    };
    // Only a dot at the very start or right after CR LF is doubled, even a final lone dot. A dot
    // after a bare LF is left alone, as "a.b\n.c" shows. The rows are ASCII, so widening them byte
    // by byte checks the char16_t overload on the same cases.
    for (const auto& row : rows) {
        EXPECT_EQ(StuffDots(row.input), row.expected) << row.input;
        const std::u16string wide(row.input.begin(), row.input.end());
        EXPECT_EQ(StuffDots(wide), std::u16string(row.expected.begin(), row.expected.end()));
    }
}

TEST(BodyPart, TextLineEndsAndMimeSwitch) {
    CORXSMTPBodyPart part;
    // Bare LF and bare CR both become CR LF, and existing CR LF pairs stay single.
    part.SetText(u"a\nb\rc\r\nd");
    EXPECT_EQ(part.GetText(), u"a\r\nb\r\nc\r\nd");

    CORXSMTPMessage message;
    message.AddTextBody(u"hi");
    // Switching to MIME moves the text into a text/plain child and gives the root the type
    // multipart/mixed and a fixed preamble text.
    message.SetMime(true);
    EXPECT_EQ(message.m_RootPart.GetText(), u"This is a multi-part message in MIME format");
    EXPECT_EQ(message.m_RootPart.m_sContentType, u"multipart/mixed");
    ASSERT_EQ(message.m_RootPart.GetNumberOfChildBodyParts(), 1);
    EXPECT_EQ(message.m_RootPart.GetChildBodyPart(0)->m_sContentType, u"text/plain");
    EXPECT_EQ(message.m_RootPart.GetChildBodyPart(0)->GetText(), u"hi");
    message.AddTextBody(u"again");  // replaces the text child
    EXPECT_EQ(message.m_RootPart.GetNumberOfChildBodyParts(), 1);
    EXPECT_EQ(message.m_RootPart.GetChildBodyPart(0)->GetText(), u"again");
    // An index past the last child throws CInvalidArgException instead of returning null.
    EXPECT_THROW(message.m_RootPart.GetChildBodyPart(1), CInvalidArgException);

    // A copy is deep and its children point to the copy.
    const CORXSMTPBodyPart copy = message.m_RootPart;
    EXPECT_EQ(copy.m_sBoundary, message.m_RootPart.m_sBoundary);
    // The copy rebuilds each child with its parent pointer set to the copy, so walking up from a
    // copied child never reaches the original.
    EXPECT_EQ(copy.GetChildBodyPart(0)->GetParentBodyPart(), &copy);
    EXPECT_NE(copy.GetChildBodyPart(0), message.m_RootPart.GetChildBodyPart(0));
    // The boundary has the form of a version-4 UUID in lowercase hex.
    EXPECT_TRUE(std::regex_match(korva::base::ToUtf8(copy.m_sBoundary),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

TEST(BodyPart, HeaderRows) {
    // parent supplies the "--P" line that opens each child's header, and "B" is each child's own
    // boundary, used in its footer.
    CORXSMTPBodyPart parent;
    parent.m_sBoundary = u"P";
    CORXSMTPBodyPart text;
    text.m_sBoundary = u"B";
    text.SetText(u"x");
    // withChild is copied before the child is added, so text itself stays without children.
    CORXSMTPBodyPart withChild = text;
    withChild.AddChildBodyPart(text);
    CORXSMTPBodyPart file;
    file.m_sBoundary = u"B";
    file.SetFilename(u"/tmp/dir/report \"q\".pdf");
    // raw starts as a copy of file, so it keeps the file's title; SetRawBody gives it bytes that
    // are already encoded, and the expected header shows it inline with its Content-ID.
    CORXSMTPBodyPart raw = file;
    raw.SetRawBody("QUJD");
    raw.m_sContentType = u"image/jpg";
    raw.SetContentID(u"10123456789");

    struct Row {
        const char* name;
        CORXSMTPBodyPart part;
        bool base64;
        bool qp;
        std::string expected;
    } rows[] = {
        {"text qp", text, false, true,
         "\r\n--P\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"},
        {"text base64", text, true, true,
         "\r\n--P\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"},
        {"text plain", text, false, false, "\r\n--P\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"},
        {"text with children", withChild, false, true,
         "\r\n--P\r\nContent-Type: text/plain; charset=utf-8; Boundary=\"B\"\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n"},
        {"attachment", file, false, true,
         "\r\n\r\n--P\r\nContent-Type: application/octet-stream; name=\"report \\\"q\\\".pdf\"\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"report \\\"q\\\".pdf\"\r\n\r\n"},
        {"inline pre-encoded", raw, true, true,
         "\r\n\r\n--P\r\nContent-Type: image/jpg; name=\"report \\\"q\\\".pdf\"; Boundary=\"B\"\r\n"
         "Content-Transfer-Encoding: base64\r\nContent-Disposition: inline; filename=\"report \\\"q\\\".pdf\"\r\n"
         "Content-ID: 10123456789\r\n\r\n"},
    };
    for (auto& row : rows) {
        // The flags are set on the row's copy before it is added, and the header is read back from
        // the child just added. Text parts use quoted-printable unless base64 is set, and no
        // encoding line when both flags are off. A file part is base64 even with base64 off, and
        // its header starts with an extra CR LF. Names keep only the last path component, with
        // inner quotes escaped.
        row.part.m_bBase64 = row.base64;
        row.part.m_bQuotedPrintable = row.qp;
        parent.AddChildBodyPart(row.part);
        std::string header;
        ASSERT_TRUE(parent.GetChildBodyPart(parent.GetNumberOfChildBodyParts() - 1)->GetHeader(header));
        EXPECT_EQ(header, row.expected) << row.name;
    }
    std::string body;
    // A raw body is returned exactly as given, with no second encoding.
    ASSERT_TRUE(raw.GetBody(true, body));
    EXPECT_EQ(body, "QUJD");
    std::string footer;
    // The footer closes the part's own boundary "B", not the parent's.
    ASSERT_TRUE(text.GetFooter(footer));
    EXPECT_EQ(footer, "\r\n--B--");
}

TEST(BodyPart, TextBodies) {
    CORXSMTPBodyPart part;
    part.SetText(u"\u00e9t\u00e9\r\n.\r\nend");
    std::string body;
    // With quoted-printable and true passed, the UTF-8 bytes are escaped and the line holding only
    // a dot is doubled.
    ASSERT_TRUE(part.GetBody(true, body));
    EXPECT_EQ(body, "=C3=A9t=C3=A9\r\n..\r\nend");
    part.m_bBase64 = true;
    // With base64 the dot is inside the encoding, so no stuffing shows.
    ASSERT_TRUE(part.GetBody(true, body));
    EXPECT_EQ(body, "w6l0w6kNCi4NCmVuZA==");
    part.m_bBase64 = false;
    part.m_bQuotedPrintable = false;
    // With both flags off and false passed, the UTF-8 bytes come out unchanged and the lone dot
    // stays single.
    ASSERT_TRUE(part.GetBody(false, body));
    EXPECT_EQ(body, "\xc3\xa9t\xc3\xa9\r\n.\r\nend");
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mox-mime-XXXXXX";
        // mkdtemp overwrites the X's in place, so pattern holds the created path afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // Removes the directory together with every file written into it.
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = m_dir + "/" + name;
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete when its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string m_dir;
};

using Attachment = TempDir;

TEST_F(Attachment, StreamedBodyEqualsTheWholeEncoding) {
    std::mt19937 random(3);
    const std::size_t piece = CORXSMTPBodySource::kPieceBytes;
    // Sizes just below, at and just above kPieceBytes, plus one reaching into a third piece, check
    // that sending piece by piece gives exactly the Base64 of the whole file, with no break or
    // padding in the wrong place between pieces.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{57}, piece - 1, piece, piece + 1, 2 * piece + 58}) {
        std::string bytes(size, '\0');
        for (auto& c : bytes) c = static_cast<char>(random());
        CORXSMTPBodyPart part;
        part.SetFilename(korva::base::FromUtf8(Write("f.bin", bytes)));
        CORXSMTPBodySource source;
        ASSERT_TRUE(part.OpenBody(true, source)) << size;
        std::string streamed;
        int pieces = 0;
        // Send calls the callback once per piece, and Length must equal the total it delivered.
        ASSERT_TRUE(source.Send([&](std::string_view p) { streamed.append(p); ++pieces; }));
        EXPECT_EQ(streamed.size(), source.Length());
        std::string whole;
        ASSERT_TRUE(part.GetBody(true, whole));
        EXPECT_EQ(streamed, whole) << size;
        CORXSMTPBase64 expected;
        expected.Encode(bytes.data(), bytes.size(), 0);
        EXPECT_EQ(whole, std::string(expected.Buffer(), expected.Size())) << size;
        // Even the largest size, just over two pieces, takes at most three callbacks.
        EXPECT_LE(pieces, 3);
    }
}

TEST_F(Attachment, MissingOversizedAndDirectoryFail) {
    CORXSMTPBodyPart part;
    std::string body;
    part.SetFilename(u"/nonexistent/file.txt");
    // SetFilename sets the title and content type even for a missing file; the failure shows only
    // when the body is read.
    EXPECT_EQ(part.m_sTitle, u"file.txt");
    EXPECT_EQ(part.m_sContentType, u"application/octet-stream");
    EXPECT_FALSE(part.GetBody(true, body));

    const std::string path = Write("big.bin", "");
    // One byte over kDefaultMaxAttachmentSize fails, while a file of exactly that size opens
    // below, so the limit itself is allowed.
    ASSERT_EQ(::truncate(path.c_str(), CORXSMTPBodyPart::kDefaultMaxAttachmentSize + 1LL), 0);  // sparse
    part.SetFilename(korva::base::FromUtf8(path));
    EXPECT_FALSE(part.GetBody(true, body));
    ASSERT_EQ(::truncate(path.c_str(), CORXSMTPBodyPart::kDefaultMaxAttachmentSize), 0);
    CORXSMTPBodySource source;
    EXPECT_TRUE(part.OpenBody(true, source));

    // A directory fails like a missing file.
    part.SetFilename(korva::base::FromUtf8(m_dir));
    EXPECT_FALSE(part.GetBody(true, body));
}

TEST(MessageHeader, PlainMessageBytes) {
    FixedMessage m;
    m.m_From = CORXSMTPAddress(u"Alarm Server", u"alarms@site.example");
    m.AddMultipleRecipients(u"a@x.org; B <b@x.org>");
    m.AddRecipient(CORXSMTPAddress(u"", u"c@x.org"), CORXSMTPMessage::CC);
    m.AddRecipient(CORXSMTPAddress(u"", u"hidden@x.org"), CORXSMTPMessage::BCC);
    // A recipient type outside the known lists is refused with -1, and that type counts no
    // recipients.
    EXPECT_EQ(m.AddRecipient(CORXSMTPAddress(), 7), -1);
    EXPECT_EQ(m.GetNumberOfRecipients(7), 0);
    m.m_sSubject = u"Door 4 forced";
    m.m_Priority = CORXSMTPMessage::HIGH_PRIORITY;
    m.m_ReplyTo = CORXSMTPAddress(u"", u"desk@site.example");
    // The CR LF inside a custom header turns into two blanks, so it cannot start a Bcc line of its
    // own.
    m.m_CustomHeaders.push_back(u"X-Site: North\r\nBcc: evil@x.org");
    m.AddTextBody(u"text");
    // BCC recipients never appear in the header, Content-Type puts its charset on a tab-indented
    // continuation line, HIGH_PRIORITY gives X-Priority 1, and the Message-ID domain comes from
    // the From address.
    EXPECT_EQ(m.GetHeader(u"helo.example"),
              "From: Alarm Server <alarms@site.example>\r\n"
              "To: a@x.org,B <b@x.org>\r\n"
              "Cc: c@x.org\r\n"
              "Subject: Door 4 forced\r\n"
              "X-Mailer: CORXSMTPConnection v2.61\r\n"
              "Content-Type: text/plain;\r\n\tcharset=utf-8\r\n"
              "Reply-To: desk@site.example\r\n"
              "Date: Tue, 05 Mar 2024 14:03:09 +0100\r\n"
              "Message-ID: <00000000-0000-4000-8000-000000000000@site.example>\r\n"
              "X-Priority: 1\r\n"
              "X-Site: North  Bcc: evil@x.org\r\n");
}

TEST(PlainBody, GoesAsItIsUnlessSmtpCannotCarryIt) {
    // 998 octets is the longest line SMTP carries, not counting CR LF.
    const std::string line998(998, 'x');
    struct Row {
        const char* name;
        std::u16string text;
        bool encoded;
    } rows[] = {
        {"ordinary text", u"Hall B\r\n.\r\n22:14", false},
        {"a line of 998 octets", korva::base::FromUtf8(line998 + "\r\n" + line998), false},
        {"a line of 999 octets", korva::base::FromUtf8(line998 + "y"), true},
        {"999 octets once its dot is doubled", korva::base::FromUtf8("." + std::string(997, 'x') + "\r\nz"), true},
        {"a bare CR", u"a\rb", true},
        {"a bare LF", u"a\nb", true},
        {"a NUL", std::u16string(u"a\0b", 3), true},
    };
    // A body goes unencoded only when every line stays within 998 octets after dot stuffing and it
    // holds no bare CR, bare LF or NUL. Otherwise the header gains MIME-Version and
    // quoted-printable, and the body is QP-encoded before the dots are stuffed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CORXSMTPMessage m;
        m.m_RootPart.m_sText = row.text;  // as it stands, past SetText's line-end repair
        const std::string header = m.GetHeader(u"helo.example");
        const std::string body = m.GetPlainBody();
        EXPECT_EQ(m.PlainBodyNeedsEncoding(), row.encoded);
        EXPECT_EQ(header.find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos, row.encoded);
        EXPECT_EQ(header.find("MIME-Version: 1.0\r\n") != std::string::npos, row.encoded);
        if (row.encoded) {
            EXPECT_EQ(body, StuffDots(QuotedPrintableEncode(korva::base::ToUtf8(row.text))));
        } else {
            EXPECT_EQ(body, StuffDots(korva::base::ToUtf8(row.text)));
        }
    }
}

TEST(MessageHeader, MimeHeaderFallbackDomainAndLongLists) {
    FixedMessage m;
    // A From address without '@' has no domain, so the Message-ID falls back to the HELO name.
    m.m_From = CORXSMTPAddress(u"", u"nodomain");
    // With the mailer name empty, no X-Mailer line is written.
    m.m_sXMailer.clear();
    m.SetMime(true);
    std::string header = m.GetHeader(u"helo.example");
    // Before any child exists, the multipart Content-Type line ends without a boundary parameter;
    // it appears once the text child is added.
    EXPECT_NE(header.find("\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n"), std::string::npos);
    EXPECT_NE(header.find("Message-ID: <00000000-0000-4000-8000-000000000000@helo.example>\r\n"), std::string::npos);
    EXPECT_EQ(header.find("X-Mailer"), std::string::npos);
    m.AddTextBody(u"x");
    // 100 named recipients make a To line far longer than 998 octets, so it must be folded after
    // its commas.
    for (int i = 0; i < 100; ++i) m.AddRecipient(CORXSMTPAddress(u"Some Recipient", u"recipient" + std::u16string(1, char16_t(u'a' + i % 26)) + u"@example.org"));
    header = m.GetHeader(u"helo.example");
    EXPECT_NE(header.find("; boundary=\"" + korva::base::ToUtf8(m.m_RootPart.m_sBoundary) + "\"\r\n"), std::string::npos);
    std::size_t start = 0;
    for (std::size_t end; (end = header.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_LE(end - start, 998u);
    }
    EXPECT_NE(header.find(",\r\n Some Recipient"), std::string::npos);
}

TEST(DateHeader, EnglishNamesAndZone) {
    struct Row {
        const char* zone;
        const char* expected;
    } rows[] = {
        {"UTC0", "Tue, 05 Mar 2024 13:03:09 +0000"},
        {"Asia/Kolkata", "Tue, 05 Mar 2024 18:33:09 +0530"},
        {"America/New_York", "Tue, 05 Mar 2024 08:03:09 -0500"},
        {"Europe/Berlin", "Tue, 05 Mar 2024 14:03:09 +0100"},
    };
    // TZ is saved so it can be restored at the end, or unset again if it was unset.
    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    // The same instant is formatted in four zones, and tzset makes the new TZ take effect each
    // time. Day and month names stay English, and the offset covers a half-hour zone and a
    // negative one.
    for (const auto& row : rows) {
        ::setenv("TZ", row.zone, 1);
        ::tzset();
        EXPECT_EQ(DateHeaderValue(1709643789), row.expected) << row.zone;
    }
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    EXPECT_EQ(DateHeaderValue(1720000000), "Wed, 03 Jul 2024 11:46:40 +0200");  // daylight time
    // Restores the caller's zone so later tests run with the TZ they started with.
    saved ? ::setenv("TZ", previous.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
