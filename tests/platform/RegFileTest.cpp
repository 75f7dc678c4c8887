/*
 * Tests RegFile, which reads and writes registry export text against the settings store, together
 * with the mox reg command line that drives it. Files are either parsed into a RegFile and
 * applied, or streamed in with Import. The resulting stores are compared through Dump, which
 * exports both roots in both views, so equal text means equal contents. Cases cover every line
 * form, deletions, and UTF-8 and UTF-16 input. They also cover export and re-import round trips,
 * depth and name limits, refusals that report the failing line, an apply that fails partway, and
 * starting the mox program as a child process.
 */
#include "platform/RegFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "platform/QelRegistry.h"
#include "platform/SettingsHome.h"

using korva::platform::CRegFileException;
using korva::platform::RegFile;
using korva::platform::SettingsRoot;
using korva::platform::SettingsStore;
using korva::platform::SettingsValue;
using korva::platform::SettingsView;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every key and value of both roots and views, as export text: equal dumps, equal stores.
std::string Dump() {
    // value_or puts in a marker whenever Export returns nothing, so Dump always yields text that
    // can be compared.
    std::string dump;
    for (const auto root : {SettingsRoot::LocalMachine, SettingsRoot::CurrentUser}) {
        for (const auto view : {SettingsView::Bits32, SettingsView::Bits64}) {
            dump += RegFile::Export(root, view, u"").value_or("<no store>\n");
        }
    }
    return dump;
}

// Writes the FF FE byte-order mark, then each UTF-16 unit low byte first, so a surrogate pair
// takes four bytes.
std::string Utf16File(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// ASCII text as a UTF-16LE file with its byte-order mark.
std::string Utf16Bytes(const std::string& ascii) { return Utf16File(std::u16string(ascii.begin(), ascii.end())); }

// A stream that cannot seek, as standard input from a pipe.
class PipeBuffer : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;

protected:
    // Returning -1 is how a streambuf reports a failed seek, so any seek or tell on this stream
    // fails the way it would on a pipe.
    pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(-1); }
};

// Covers each line form the importer accepts. These include a comment, escaped quotes and
// backslashes, dword, the unnamed @ value, hex continued over a line by a trailing backslash, and
// empty hex. They also include hex(2) expand text, hex(b), spaces around = and leading
// indentation, the lowercase hklm abbreviation with a WOW6432Node path, and a second root.
const char kSample[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; the product's settings\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]\r\n"
    "\"SMTPAuthentication\"=\"CRAM-MD5,LOGIN\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\" C:\\\\temp\"\r\n"
    "\"DefaultKeyLength\"=dword:00000080\r\n"
    "@=\"unnamed\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  ff\r\n"
    "\"Empty\"=hex:\r\n"
    "\"Log\"=hex(2):25,00,48,00,25,00,00,00\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "  \"Indented\" = dword:1\r\n"
    "\r\n"
    "[hklm\\SOFTWARE\\WOW6432Node\\Korva\\Legacy]\r\n"
    "\"Where\"=\"32\"\r\n"
    "[HKEY_CURRENT_USER\\Software\\Korva]\r\n"
    "\"User\"=\"yes\"\r\n";

}  // namespace

// Applies kSample and reads each value back through CQelRegistry, and through the store itself
// where the stored type matters.
TEST(RegFileTest, ImportsEveryKindOfLine) {
    korva::test::SettingsHome home;
    korva::test::ScopedEnv env("MOX_TEST_H", "home");
    RegFile::Parse(kSample).Apply();

    CQelRegistry product;
    std::u16string text;
    DWORD number = 0;
    Bytes bytes;
    ASSERT_TRUE(product.GetStringValue(u"smtpauthentication", text));
    EXPECT_EQ(text, u"CRAM-MD5,LOGIN");
    ASSERT_TRUE(product.GetStringValue(u"Quoted", text));
    EXPECT_EQ(text, u"say \"hi\" C:\\temp");
    ASSERT_TRUE(product.GetStringValue(u"", text));
    EXPECT_EQ(text, u"unnamed");
    ASSERT_TRUE(product.GetDWORDValue(u"DefaultKeyLength", number));
    EXPECT_EQ(number, 128u);
    ASSERT_TRUE(product.GetDWORDValue(u"Indented", number));
    EXPECT_EQ(number, 1u);
    ASSERT_TRUE(product.GetBinaryValue(u"Blob", bytes));
    EXPECT_EQ(bytes, (Bytes{1, 2, 0xFF}));
    ASSERT_TRUE(product.GetBinaryValue(u"Empty", bytes));
    EXPECT_TRUE(bytes.empty());
    ::setenv("H", "expanded", 1);
    ASSERT_TRUE(product.GetStringValue(u"Log", text));
    EXPECT_EQ(text, u"expanded");
    ::unsetenv("H");

    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    const auto key = store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\Korva\\Ostrel");
    ASSERT_TRUE(key);
    // hex(b) stores type 0xb, which is 11. No getter here reads that type, so the raw type is
    // checked.
    EXPECT_EQ(store->QueryValue(*key, u"Qword")->type, 11u);
    EXPECT_EQ(store->QueryValue(*key, u"Log")->type, REG_EXPAND_SZ);
    // WOW6432Node names the 32-bit view of SOFTWARE\Korva\Legacy.
    EXPECT_TRUE(store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\Korva\\Legacy"));
    // The WOW6432Node component selects the view and is not kept as a key of its own.
    EXPECT_FALSE(store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\WOW6432Node"));

    ASSERT_TRUE(CQelRegistry(TRUE, u"Software\\Korva", HKEY_CURRENT_USER).GetStringValue(u"User", text));
    EXPECT_EQ(text, u"yes");
}

// A name followed by =- deletes that value, and [-path] deletes a key with its subtree. Deleting a
// value or key that is not there is not an error.
TEST(RegFileTest, DeletionsAndTheOtherView) {
    korva::test::SettingsHome home;
    RegFile::Parse(kSample).Apply();
    RegFile::Parse("Windows Registry Editor Version 5.00\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]\n"
                   "\"SMTPAuthentication\"=-\n"
                   "\"NotThere\"=-\n"
                   "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Legacy]\n"
                   "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Never\\Was]\n")
        .Apply();
    std::u16string text = u"preset";
    CQelRegistry product;
    EXPECT_FALSE(product.GetStringValue(u"SMTPAuthentication", text));
    EXPECT_TRUE(product.GetStringValue(u"Quoted", text));
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korva\\Legacy"));

    // A REGEDIT4 header is accepted too. Apply with Bits64 writes into the 64-bit view only,
    // leaving the 32-bit view without the key.
    RegFile::Parse("REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Only64]\n\"V\"=dword:40\n").Apply(SettingsView::Bits64);
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    EXPECT_FALSE(store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\Only64"));
    EXPECT_TRUE(store->FindKey(SettingsStore::RootOf(SettingsView::Bits64), u"SOFTWARE\\Only64"));
}

// UTF-16LE with a mark, UTF-8 with a mark, and REGEDIT4 text each decode to the same UTF-16 in the
// store.
TEST(RegFileTest, EncodingsOfTheOriginal) {
    korva::test::SettingsHome home;
    // Version 5.00 as the original writes it: UTF-16LE with a byte-order mark, CR LF.
    RegFile::Parse(Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\r\n"
                             u"\"Name\"=\"Gr\u00FC\u00DFe \U0001F514\"\r\n"))
        .Apply();
    std::u16string text;
    ASSERT_TRUE(CQelRegistry(TRUE, u"SOFTWARE\\K").GetStringValue(u"Name", text));
    EXPECT_EQ(text, u"Gr\u00FC\u00DFe \U0001F514");

    // UTF-8 with a byte-order mark.
    RegFile::Parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKLM\\SOFTWARE\\K]\n\"U\"=\"\xC3\xBC\"\n").Apply();
    ASSERT_TRUE(CQelRegistry(TRUE, u"SOFTWARE\\K").GetStringValue(u"U", text));
    EXPECT_EQ(text, u"\u00FC");

    // REGEDIT4 string data in hex are narrow text: they are stored as UTF-16.
    RegFile::Parse("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\K]\n\"E\"=hex(2):25,50,25,00\n").Apply();
    Bytes bytes;
    ASSERT_TRUE(CQelRegistry(TRUE, u"SOFTWARE\\K").GetBinaryValue(u"E", bytes));
    // Under REGEDIT4, hex(2) bytes are single-byte text widened one unit per byte, so the four
    // bytes become eight and the final 00 becomes a zero unit.
    EXPECT_EQ(bytes, (Bytes{'%', 0, 'P', 0, '%', 0, 0, 0}));
}

// Builds a store with awkward key names, value names and data, exports each root in each encoding,
// and checks that importing the files into an empty home reproduces the same Dump.
TEST(RegFileTest, ExportReadsBackToTheSameStore) {
    korva::test::SettingsHome home;
    // A root that was never written exports as an empty file; a key in it does not exist.
    EXPECT_EQ(RegFile::Export(SettingsRoot::CurrentUser, SettingsView::Bits32, u""),
              "Windows Registry Editor Version 5.00\n\n");
    EXPECT_FALSE(RegFile::Export(SettingsRoot::CurrentUser, SettingsView::Bits32, u"Software"));
    RegFile::Parse(kSample).Apply();
    {
        // Quotes and brackets in a key name must survive the escaping done by export.
        CQelRegistry odd(FALSE, u"SOFTWARE\\Korva\\Odd \"keys\"\\[x]");
        ASSERT_TRUE(odd.SetStringValue(u"narrow", u"n\u00E4rrow", false));  // REG_SZ that is no UTF-16 text
        ASSERT_TRUE(odd.SetStringValue(u"multi line", u"a\r\nb"));
        ASSERT_TRUE(odd.SetStringValue(u"back\\slash \"q\"", u"\\\\server\\share"));
        ASSERT_TRUE(odd.SetBinaryValue(u"big", Bytes(300, 0xAB)));
        ASSERT_TRUE(odd.SetDWORDValue(u"zero", 0));
    }
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    // A REG_DWORD only two bytes long, set directly in the store, must also come back unchanged.
    store->SetValue(store->CreateKey(SettingsStore::RootOf(SettingsView::Bits64), u"SOFTWARE\\Korva"), u"short dword",
                    SettingsValue{REG_DWORD, {1, 2}});
    // The store handle is closed here, before Dump and the exports open the store themselves.
    store.reset();
    const std::string before = Dump();

    std::vector<std::string> files;
    for (const auto root : {SettingsRoot::LocalMachine, SettingsRoot::CurrentUser}) {
        for (const auto encoding : {RegFile::Encoding::Utf8, RegFile::Encoding::Utf16}) {
            // files ends up as machine UTF-8, machine UTF-16, user UTF-8 and user UTF-16, in that
            // order. The replay loop below indexes them as encoding and 2 + encoding.
            files.push_back(*RegFile::Export(root, SettingsView::Bits32, u"", encoding));
        }
    }
    const std::string file64 = *RegFile::Export(SettingsRoot::LocalMachine, SettingsView::Bits64, u"");
    EXPECT_NE(files[0].find("\"SMTPAuthentication\"=\"CRAM-MD5,LOGIN\"\n"), std::string::npos) << files[0];
    EXPECT_NE(files[0].find("\"DefaultKeyLength\"=dword:00000080\n"), std::string::npos);

    for (const auto encoding : {0, 1}) {
        // Each pass uses a fresh SettingsHome so that the imported store starts empty.
        korva::test::SettingsHome fresh;
        RegFile::Parse(files[encoding]).Apply();
        RegFile::Parse(files[2 + encoding]).Apply();
        // The 64-bit export is applied again with Bits64 so its keys return to the view they came
        // from.
        RegFile::Parse(file64).Apply(SettingsView::Bits64);
        EXPECT_EQ(Dump(), before) << "encoding " << encoding;
    }
}

// The streamed import reads line by line, from a file or from a pipe; it must build the same
// store as the whole file parsed at once, whatever the encoding and line ends.
TEST(RegFileTest, StreamedImportBuildsTheSameStoreAsParse) {
    // The third file mixes lone CR, CR LF and LF line ends, and splits even the two digits of one
    // hex byte across a continuation. The fourth file ends without a final line break.
    const std::string files[] = {
        kSample,
        Utf16Bytes(kSample),
        "REGEDIT4\r[HKLM\\SOFTWARE\\K]\r\r\n\"A\"=hex:01,\\\r  0\\\n2\r\n\"B\"=\"cr\"\r",
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKCU\\K]\n\"U\"=\"\xC3\xBC\"",
    };
    for (const auto& file : files) {
        // parsed holds the reference Dump built by Parse, which each streamed run must match.
        std::string parsed;
        {
            korva::test::SettingsHome home;
            RegFile::Parse(file).Apply();
            parsed = Dump();
        }
        for (const bool pipe : {false, true}) {
            korva::test::SettingsHome home;
            PipeBuffer pipeBuffer(file);
            std::istringstream seekable(file);
            // Both cases reach Import as a plain std::istream; only the buffer behind it decides
            // whether seeking works.
            std::istream in(pipe ? static_cast<std::streambuf*>(&pipeBuffer) : seekable.rdbuf());
            RegFile::Import(in);
            EXPECT_EQ(Dump(), parsed) << (pipe ? "pipe: " : "file: ") << file;
        }
    }
}

// The registry's limits hold for the whole path from the top, however a key is reached: what the
// store holds always exports to a file that imports again.
TEST(RegFileTest, DepthAndNameLimitsKeepEveryExportImportable) {
    korva::test::SettingsHome home;
    // levels(n) builds k\k\...\k with n components.
    auto levels = [](std::size_t n) {
        std::u16string path;
        for (std::size_t i = 0; i < n; ++i) path += i == 0 ? u"k" : u"\\k";
        return path;
    };
    {
        auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Create);
        const auto top = SettingsStore::RootOf(SettingsView::Bits32);
        // Depth is counted from the top: 500 levels plus 13 more fails, while 12 more fits, so 512
        // levels is the deepest a key can be.
        const auto deep = store->CreateKey(top, levels(500));
        EXPECT_THROW(store->CreateKey(deep, levels(13)), korva::platform::CSettingsException);
        const auto deepest = store->CreateKey(deep, levels(12));
        store->SetValue(deepest, std::u16string(SettingsStore::kMaxValueNameLength, u'n'), SettingsValue::FromDword(7));
        EXPECT_THROW(store->SetValue(deepest, std::u16string(SettingsStore::kMaxValueNameLength + 1, u'n'),
                                     SettingsValue::FromDword(8)),
                     korva::platform::CSettingsException);
    }
    // Below a key opened deep down, the same limit.
    HKEY deep = nullptr;
    // 511 levels, then one more through the handle makes 512 and succeeds, while two more would
    // make 513 and fail.
    ASSERT_TRUE(CQelRegistry::OpenKey(HKEY_LOCAL_MACHINE, levels(511), false, deep));
    HKEY sub = nullptr;
    EXPECT_TRUE(CQelRegistry::OpenKey(deep, u"k", false, sub));
    CQelRegistry::CloseKey(sub);
    EXPECT_FALSE(CQelRegistry::OpenKey(deep, u"k\\k", false, sub));
    CQelRegistry::CloseKey(deep);

    // The store now holds keys 512 levels deep and a value name at the length limit, and its
    // export must import into a fresh home unchanged.
    const std::string before = Dump();
    const std::string file = *RegFile::Export(SettingsRoot::LocalMachine, SettingsView::Bits32, u"");
    korva::test::SettingsHome fresh;
    RegFile::Parse(file).Apply();
    EXPECT_EQ(Dump(), before);
}

// Each malformed file must throw CRegFileException naming the first bad line, counted from 1, and
// must leave nothing applied, not even the good key before the fault.
TEST(RegFileTest, MalformedFilesAreRefusedWithTheirLineAndImportNothing) {
    const std::string header = "Windows Registry Editor Version 5.00\n";
    const std::string good = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n\"A\"=dword:1\n";
    const struct {
        std::string text;
        int line;
    } cases[] = {
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n", 1},
        {"\n\nREGEDIT5\n", 3},
        {header + "\"A\"=\"value before a key\"\n", 2},
        {header + good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bad\n", 4},
        {header + good + "[HKEY_CLASSES_ROOT\\x]\n", 4},
        {header + good + "[HKEY_LOCAL_MACHINE]\n", 4},
        {header + good + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", 4},
        {header + good + "\"A\"=\"C:\\temp\"\n", 4},
        {header + good + "\"A\"=\"open\n", 4},
        {header + good + "\"A\"=\"x\" trailing\n", 4},
        {header + good + "\"A\" dword:1\n", 4},
        {header + good + "\"A\"=dword:123456789\n", 4},
        {header + good + "\"A\"=dword:\n", 4},
        {header + good + "\"A\"=hex:01,zz\n", 4},
        {header + good + "\"A\"=hex:01,,02\n", 4},
        {header + good + "\"A\"=hex(2:01\n", 4},
        {header + good + "\"A\"=text\n", 4},
        {header + good + "\"A\"=hex:01,\\\n", 4},
        {header + good + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Good]\n\"A\"=dword:1\n", 5},
        {header + good + "garbage\n", 4},
        {header + good + "\"A\"=\"\xC3\x28\"\n", 4},
        {header + good + "\"A\"=hex:01,\\\n  02,\\\n  zz\n", 6},
        {header + good + "\"" + std::string(16384, 'n') + "\"=dword:1\n", 4},
        {Utf16Bytes(header + good + "\"A\"=text\n"), 4},
        {Utf16Bytes(header + good) + "x", 4},
    };
    // Each case runs through both Parse with Apply and the streamed Import, and both must refuse
    // it in the same way.
    const std::function<void(const std::string&)> readers[] = {
        [](const std::string& text) { RegFile::Parse(text).Apply(); },
        [](const std::string& text) {
            std::istringstream in(text);
            RegFile::Import(in);
        },
    };
    for (const auto& read : readers) {
        for (const auto& c : cases) {
            korva::test::SettingsHome home;
            try {
                read(c.text);
                ADD_FAILURE() << "accepted: " << c.text;
            } catch (const CRegFileException& e) {
                EXPECT_EQ(e.GetLine(), c.line) << e.what() << "\n" << c.text;
                // what() must also begin with "line N: ".
                EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
            }
            // Checked whether or not the case threw, since a partly applied file would leave this
            // key behind.
            EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Good")) << c.text;
        }
    }
}

// Apply writes both roots as one unit, so the HKEY_CURRENT_USER key, which comes before the
// failing HKEY_LOCAL_MACHINE insert in the file, must be absent as well.
TEST(RegFileTest, AFailedApplyWritesNothingToEitherRoot) {
    korva::test::SettingsHome home;
    ASSERT_TRUE(CQelRegistry(FALSE).SetDWORDValue(u"Before", 1));
    // The installation's store refuses the next value written to it, as a full disk would.
    sqlite3* db = nullptr;
    // A trigger on the vals table aborts every insert with the message disk full, so the failure
    // comes from SQLite rather than from the parser.
    ASSERT_EQ(sqlite3_open(home.machineFile().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER full BEFORE INSERT ON vals BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const RegFile file = RegFile::Parse("Windows Registry Editor Version 5.00\n"
                                        "[HKEY_CURRENT_USER\\Software\\Korva]\n\"A\"=dword:1\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\New]\n\"B\"=dword:1\n");
    try {
        file.Apply();
        ADD_FAILURE() << "applied";
    } catch (const korva::platform::CSettingsException& e) {
        // The SQLite message must reach what() of the CSettingsException.
        EXPECT_NE(std::string(e.what()).find("disk full"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_CURRENT_USER, u"Software\\Korva"));
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korva\\New"));
}

// A value name that holds a line break cannot be written as export text, so Export throws rather
// than emitting it.
TEST(RegFileTest, NamesWithLineBreaksAreNotExported) {
    korva::test::SettingsHome home;
    ASSERT_TRUE(CQelRegistry(FALSE).SetDWORDValue(u"two\nlines", 1));
    EXPECT_THROW(RegFile::Export(SettingsRoot::LocalMachine, SettingsView::Bits32, u"SOFTWARE"),
                 korva::platform::CSettingsException);
}

// ParseTypeName accepts the name with or without the REG_ prefix and in any case, but not every
// type. ParseData takes a DWORD as decimal or 0x hex up to 0xFFFFFFFF, and binary data as pairs of
// hex digits separated by spaces or commas.
TEST(RegFileTest, TypedDataOfTheCommandLine) {
    EXPECT_EQ(RegFile::ParseTypeName(u"REG_DWORD"), REG_DWORD);
    EXPECT_EQ(RegFile::ParseTypeName(u"expand_sz"), REG_EXPAND_SZ);
    EXPECT_FALSE(RegFile::ParseTypeName(u"REG_QWORD"));
    EXPECT_EQ(RegFile::ParseData(REG_DWORD, u"4294967295"), SettingsValue::FromDword(0xFFFFFFFF));
    EXPECT_EQ(RegFile::ParseData(REG_DWORD, u"0x80"), SettingsValue::FromDword(128));
    EXPECT_EQ(RegFile::ParseData(REG_BINARY, u"01 02,ff"), (SettingsValue{REG_BINARY, {1, 2, 0xFF}}));
    // A value above the 32-bit range, a negative number, trailing junk and empty text each throw
    // CInvalidArgException.
    for (const auto& bad : {u"4294967296", u"-1", u"12x", u""}) {
        EXPECT_THROW(RegFile::ParseData(REG_DWORD, bad), CInvalidArgException) << korva::base::ToUtf8(bad);
    }
    // An odd count of hex digits, or a digit that is not hex, is refused.
    EXPECT_THROW(RegFile::ParseData(REG_BINARY, u"123"), CInvalidArgException);
    EXPECT_THROW(RegFile::ParseData(REG_BINARY, u"0g"), CInvalidArgException);
    // FormatData with true gives a DWORD in decimal and binary data as bare lowercase hex.
    EXPECT_EQ(RegFile::FormatData(SettingsValue::FromDword(7), true), u"7");
    EXPECT_EQ(RegFile::FormatData(SettingsValue{REG_BINARY, {0xAB, 1}}, true), u"ab01");
}

// ImportRegFile starts the real `mox reg import` without a shell; the name is taken literally.
TEST(RegFileTest, ImportRegFileStartsMoxRegImport) {
    korva::test::SettingsHome home;
    // KORVA_MOX tells ImportRegFile which program to start.
    korva::test::ScopedEnv program("KORVA_MOX", MOX_PROGRAM);
    // The name holds a space, a semicolon, $( and a quote, so if it passed through a shell, touch
    // would create pwned in the working folder.
    const auto file = home.path() / "a b;$(touch pwned)'.reg";
    std::ofstream(file) << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]\n"
                           "\"Imported\"=dword:2a\n";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(CQelRegistry::ImportRegFile(file, TRUE));
    // With TRUE, the call takes at least 2 seconds before it returns.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    // The import runs on its own; on a busy machine it may need longer than the 2 seconds.
    DWORD value = 0;
    for (int i = 0; i < 100 && !CQelRegistry().GetDWORDValue(u"Imported", value); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(value, 42u);
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    korva::test::ScopedEnv missing("KORVA_MOX", (home.path() / "no-such-program").string());
    // When the program named by KORVA_MOX does not exist, ImportRegFile returns false.
    EXPECT_FALSE(CQelRegistry::ImportRegFile(file, FALSE));
}

// A relative name that begins with "-" is a file, not an option of the child.
TEST(RegFileTest, ImportRegFileTakesANameThatBeginsWithADashAsAFile) {
    korva::test::SettingsHome home;
    korva::test::ScopedEnv program("KORVA_MOX", MOX_PROGRAM);
    const auto previous = std::filesystem::current_path();
    // The test works inside the home folder so that the relative name -x.reg is both written and
    // imported there.
    std::filesystem::current_path(home.path());
    std::ofstream("-x.reg") << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]\n"
                              "\"Dashed\"=dword:7\n";
    ASSERT_TRUE(CQelRegistry::ImportRegFile("-x.reg", FALSE));
    DWORD value = 0;
    for (int i = 0; i < 100 && !CQelRegistry().GetDWORDValue(u"Dashed", value); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(value, 7u);
}

// The mox reg command line, run as a user runs it.
class MoxRegCommandTest : public ::testing::Test {
protected:
    // status is the exit code, or -1 when the child did not exit normally; out is everything the
    // child wrote to standard output.
    struct Result {
        int status;
        std::string out;
    };
    // Runs MOX_PROGRAM reg with args, feeding input on standard input through one pipe and
    // capturing standard output through another, and returns once the child has exited.
    Result Run(std::vector<std::string> args, const std::string& input = "") {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            // argv[0] is the program path and reg is the first argument, so args holds what
            // follows mox reg.
            args.insert(args.begin(), {MOX_PROGRAM, "reg"});
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(MOX_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // Closing the write end after the input lets the child see end of file on standard input.
        EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(in[1]);
        Result result{-1, {}};
        char buffer[4096];
        // Reading runs until end of file, which comes once the child, which holds the only
        // remaining write end, exits.
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // A fresh store for each test of the fixture; the tests read with CQelRegistry what the child
    // wrote.
    korva::test::SettingsHome m_home;
};

// Exit codes seen here are 0 for success, 1 for a missing value, bad data or a failed import, and
// 2 for an unknown type or command.
TEST_F(MoxRegCommandTest, SetGetListDeleteAndExitCodes) {
    EXPECT_EQ(Run({"get", "SMTPAuthentication"}).status, 1);
    EXPECT_EQ(Run({"set", "SMTPAuthentication", "REG_SZ", "LOGIN,PLAIN"}).status, 0);
    // With no data argument, set reads the data from standard input without the trailing newline,
    // and get adds a newline when printing.
    EXPECT_EQ(Run({"set", "Secret", "REG_SZ"}, "from stdin\n").status, 0);
    EXPECT_EQ(Run({"set", "-k", "HKLM\\SOFTWARE\\Korva\\Ostrel\\Ports", "COM1", "sz", "/dev/pts/3"}).status, 0);
    EXPECT_EQ(Run({"set", "Bad", "REG_DWORD", "many"}).status, 1);
    EXPECT_EQ(Run({"set", "Bad", "REG_FLOAT", "1"}).status, 2);
    EXPECT_EQ(Run({"frobnicate"}).status, 2);

    EXPECT_EQ(Run({"get", "smtpauthentication"}).out, "LOGIN,PLAIN\n");
    EXPECT_EQ(Run({"get", "Secret"}).out, "from stdin\n");
    // list prints the key with its view, then subkeys with a trailing backslash, then values
    // ordered ignoring case, which puts Secret before SMTPAuthentication.
    EXPECT_EQ(Run({"list"}).out,
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]  (32-bit view)\n"
              "Ports\\\n"
              "\"Secret\"=\"from stdin\"\n"
              "\"SMTPAuthentication\"=\"LOGIN,PLAIN\"\n");
    std::u16string port;
    ASSERT_TRUE(CQelRegistry(TRUE, u"SOFTWARE\\Korva\\Ostrel\\Ports").GetStringValue(u"COM1", port));
    EXPECT_EQ(port, u"/dev/pts/3");

    const auto exported = m_home.path() / "out.reg";
    ASSERT_EQ(Run({"export", exported.string()}).status, 0);
    struct stat st {};
    ASSERT_EQ(::stat(exported.c_str(), &st), 0);
    // The exported file is created with mode 0600, like the store files.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(Run({"delete", "Secret"}).status, 0);
    EXPECT_EQ(Run({"delete", "Secret"}).status, 1);
    // delete --tree removes the key with everything under it, after which list fails with 1.
    EXPECT_EQ(Run({"delete", "--tree", "-k", "HKLM\\SOFTWARE\\Korva"}).status, 0);
    EXPECT_EQ(Run({"list"}).status, 1);
    // import - reads standard input, and the unclosed key line makes it fail.
    EXPECT_EQ(Run({"import", "-"}, "REGEDIT4\n[HKLM\\x\n").status, 1);
    EXPECT_EQ(Run({"import", exported.string()}).status, 0);
    EXPECT_EQ(Run({"get", "Secret"}).out, "from stdin\n");
}

// Standard input from a pipe cannot be read twice: the import copies it aside and still writes
// nothing when a late line is faulty.
TEST_F(MoxRegCommandTest, ImportFromAPipe) {
    const std::string good = "REGEDIT4\n[HKLM\\SOFTWARE\\Piped]\n\"A\"=dword:2\n";
    // The faulty line comes after a valid key, so exit code 1 together with the missing Piped key
    // shows that nothing was written.
    EXPECT_EQ(Run({"import", "-"}, good + "[HKLM\\SOFTWARE\\Late]\n\"B\"=oops\n").status, 1);
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Piped"));
    EXPECT_EQ(Run({"import", "-"}, good).status, 0);
    DWORD value = 0;
    ASSERT_TRUE(CQelRegistry(TRUE, u"SOFTWARE\\Piped").GetDWORDValue(u"A", value));
    EXPECT_EQ(value, 2u);
}
