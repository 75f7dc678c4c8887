/*
 * Exercises CQelRegistry, a registry-style connection onto the settings store, by writing through
 * one connection and reading back through another or through SettingsStore directly. Each test
 * starts with a korva::test::SettingsHome, whose machineFile() and userFile() are the store files
 * the connections write. The cases pin down several behaviours: the byte layouts of strings and
 * DWORDs, environment expansion, refusal of writes when read-only, and case-insensitive names.
 * They also cover the 32-bit view being searched before the 64-bit one, file permissions, path
 * limits, and several processes writing at once.
 */
#include "platform/QelRegistry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/WideString.h"
#include "platform/SettingsHome.h"
#include "platform/SettingsStore.h"

using korva::platform::SettingsRoot;
using korva::platform::SettingsStore;
using korva::platform::SettingsValue;
using korva::platform::SettingsView;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The key a CQelRegistry opens when given no path or an empty one, so values that Put writes here
// are found by a default-constructed reader.
constexpr std::u16string_view kProduct = u"SOFTWARE\\Korva\\Ostrel";

// Writes a value of any type straight into the store, in the given view.
void Put(SettingsView view, std::u16string_view path, std::u16string_view name, SettingsValue value,
         SettingsRoot root = SettingsRoot::LocalMachine) {
    // OpenMode::Create makes the store file when the test has not written anything yet, so Put can
    // be a test's first step.
    auto store = SettingsStore::Open(root, SettingsStore::OpenMode::Create);
    // CreateKey makes each missing level of the path under the view's root, and SetValue stores
    // the type and bytes as given. This lets tests plant data the CQelRegistry setters would not
    // write, such as strings without a terminator.
    store->SetValue(store->CreateKey(SettingsStore::RootOf(view), path), name, value);
}

}  // namespace

// SetStringValue writes UTF-16LE with one zero unit by default, and with false it writes single
// bytes with one zero byte. An empty wide string is just the two-byte terminator.
TEST(QelRegistryTest, StringModesKeepTheirByteLayouts) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE);
    ASSERT_TRUE(writable.IsOpen());
    ASSERT_TRUE(writable.SetStringValue(u"Wide", u"AB"));
    ASSERT_TRUE(writable.SetStringValue(u"Narrow", u"AB", false));
    ASSERT_TRUE(writable.SetStringValue(u"Empty", u""));
    // A character outside the BMP is stored as a surrogate pair and must come back whole.
    ASSERT_TRUE(writable.SetStringValue(u"Astral", u"m\u00FC\U0001F600"));

    // A default CQelRegistry opens the product key, where the writable connection above stored its
    // values.
    CQelRegistry reader;
    Bytes raw;
    ASSERT_TRUE(reader.GetBinaryValue(u"Wide", raw));
    EXPECT_EQ(raw, (Bytes{0x41, 0x00, 0x42, 0x00, 0x00, 0x00}));
    ASSERT_TRUE(reader.GetBinaryValue(u"Narrow", raw));
    EXPECT_EQ(raw, (Bytes{0x41, 0x42, 0x00}));
    ASSERT_TRUE(reader.GetBinaryValue(u"Empty", raw));
    EXPECT_EQ(raw, (Bytes{0x00, 0x00}));

    std::u16string text;
    ASSERT_TRUE(reader.GetStringValue(u"Wide", text));
    EXPECT_EQ(text, u"AB");
    ASSERT_TRUE(reader.GetStringValue(u"Narrow", text, false));
    EXPECT_EQ(text, u"AB");
    ASSERT_TRUE(reader.GetStringValue(u"Astral", text));
    EXPECT_EQ(text, u"m\u00FC\U0001F600");
    // Narrow bytes read as wide text pair up into one unit: only the mode that wrote reads back.
    ASSERT_TRUE(reader.GetStringValue(u"Narrow", text));
    // Bytes 41 42 00 read as wide text: 0x41 is the low byte and 0x42 the high byte, giving unit
    // 0x4241, and the odd trailing zero byte does not become a character.
    EXPECT_EQ(text, u"\u4241");
}

// A string read stops at the first zero unit or at the end of the data, whichever comes first, and
// an odd trailing byte is dropped.
TEST(QelRegistryTest, StringsWithoutTerminatorOrWithOddLengthReadToTheirEnd) {
    korva::test::SettingsHome home;
    Put(SettingsView::Bits32, kProduct, u"NoZero", {REG_SZ, {'H', 0, 'i', 0}});
    Put(SettingsView::Bits32, kProduct, u"Odd", {REG_SZ, {'H', 0, 'i'}});
    // The units are 'a' then zero, so reading ends there and 'b' is never reached.
    Put(SettingsView::Bits32, kProduct, u"Inner", {REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}});
    // Narrow data with no zero byte: read with false, both bytes become characters.
    Put(SettingsView::Bits32, kProduct, u"NarrowNoZero", {REG_SZ, {'x', 'y'}});
    CQelRegistry reader;
    std::u16string text;
    ASSERT_TRUE(reader.GetStringValue(u"NoZero", text));
    EXPECT_EQ(text, u"Hi");
    ASSERT_TRUE(reader.GetStringValue(u"Odd", text));
    EXPECT_EQ(text, u"Hi");
    ASSERT_TRUE(reader.GetStringValue(u"Inner", text));
    EXPECT_EQ(text, u"a");
    ASSERT_TRUE(reader.GetStringValue(u"NarrowNoZero", text, false));
    EXPECT_EQ(text, u"xy");
}

// Only REG_EXPAND_SZ values go through environment expansion when read; a REG_SZ value keeps its
// %NAME% text.
TEST(QelRegistryTest, ExpandStringsAreExpandedPlainStringsAreNot) {
    korva::test::SettingsHome home;
    korva::test::ScopedEnv var("MOX_TEST_FOLDER", "/srv/korva");
    CQelRegistry writable(FALSE);
    ASSERT_TRUE(writable.SetStringValue(u"Plain", u"%MOX_TEST_FOLDER%\\log"));
    // REG_EXPAND_SZ data as the original writes them: UTF-16LE and a zero unit.
    Put(SettingsView::Bits32, kProduct, u"Expand", {REG_EXPAND_SZ, korva::base::ToUtf16LeBytes(u"%MOX_TEST_FOLDER%\\log")});

    std::u16string text;
    ASSERT_TRUE(writable.GetStringValue(u"Expand", text));
    // Only the %...% reference is replaced; the backslash separator after it stays as written.
    EXPECT_EQ(text, u"/srv/korva\\log");
    ASSERT_TRUE(writable.GetStringValue(u"Plain", text));
    EXPECT_EQ(text, u"%MOX_TEST_FOLDER%\\log");
}

// A %NAME% naming a set variable is replaced by its value, and an empty variable gives nothing. An
// unset name, a lone percent sign or a doubled one is copied as it stands.
TEST(QelRegistryTest, ExpandEnvironmentStringsKeepsWhatIsNoReference) {
    korva::test::ScopedEnv a("MOX_TEST_A", "1");
    korva::test::ScopedEnv empty("MOX_TEST_EMPTY", "");
    ::unsetenv("MOX_TEST_UNSET");
    const struct {
        std::u16string_view in, out;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%MOX_TEST_A%", u"1"},
        {u"x%MOX_TEST_A%y%MOX_TEST_A%z", u"x1y1z"},
        {u"%MOX_TEST_EMPTY%x", u"x"},
        {u"%MOX_TEST_UNSET%", u"%MOX_TEST_UNSET%"},
        {u"%MOX_TEST_UNSET%MOX_TEST_A%", u"%MOX_TEST_UNSET1"},  // the closing % opens the next reference
        {u"100%", u"100%"},
        {u"%%", u"%%"},
        {u"50% of %MOX_TEST_A%", u"50% of 1"},
    };
    // The input goes into the failure message so that a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(korva::platform::ExpandEnvironmentStrings(c.in), c.out) << korva::base::ToUtf8(c.in);
    }
}

// A connection opened with TRUE refuses each setter and DeleteValue, yet still reads.
TEST(QelRegistryTest, ReadOnlyConnectionRefusesEveryWrite) {
    korva::test::SettingsHome home;
    {
        CQelRegistry writable(FALSE);
        ASSERT_TRUE(writable.SetDWORDValue(u"Kept", 7));
    }
    CQelRegistry reader(TRUE);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_FALSE(reader.SetStringValue(u"S", u"x"));
    EXPECT_FALSE(reader.SetDWORDValue(u"D", 1));
    EXPECT_FALSE(reader.SetBinaryValue(u"B", {1}));
    EXPECT_FALSE(reader.DeleteValue(u"Kept"));
    DWORD value = 0;
    EXPECT_TRUE(reader.GetDWORDValue(u"Kept", value));
    EXPECT_EQ(value, 7u);

    // A handle opened read-only stays read-only inside a writable object.
    HKEY key = nullptr;
    // OpenKey with true opens the product key read-only. Attach then gives this handle to an
    // object constructed for another path, and the handle's mode decides whether writes succeed.
    ASSERT_TRUE(CQelRegistry::OpenKey(HKEY_LOCAL_MACHINE, kProduct, true, key));
    CQelRegistry adopted(FALSE, u"SOFTWARE\\Other");
    adopted.Attach(key);
    EXPECT_FALSE(adopted.SetDWORDValue(u"D", 1));
    // Kept is found, so reads go to the attached key and not to SOFTWARE\Other.
    EXPECT_TRUE(adopted.GetDWORDValue(u"Kept", value));
}

// A read-only connection to a key that does not exist stays closed, and each call fails without
// touching its output. The exception is EnumSubKeys, which empties the list first.
TEST(QelRegistryTest, MissingKeyAnswersFalseEverywhere) {
    korva::test::SettingsHome home;
    CQelRegistry reader(TRUE, u"SOFTWARE\\Nobody");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(home.machineFile())) << "reading must not create the store";
    std::u16string text = u"preset";
    DWORD number = 5;
    Bytes bytes{9};
    std::vector<std::u16string> names{u"stale"};
    EXPECT_FALSE(reader.GetStringValue(u"x", text));
    EXPECT_FALSE(reader.GetDWORDValue(u"x", number));
    EXPECT_FALSE(reader.GetBinaryValue(u"x", bytes));
    EXPECT_FALSE(reader.EnumSubKeys(names));
    EXPECT_FALSE(reader.DeleteValue(u"x"));
    EXPECT_EQ(text, u"preset");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(bytes, Bytes{9});
    EXPECT_TRUE(names.empty());
    // KeyExists is static and takes a root and a path, so it needs no open connection.
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nobody"));
}

// On a key that exists, a missing value also leaves the outputs untouched, and DeleteValue reports
// false for a name that is not there.
TEST(QelRegistryTest, MissingValueLeavesTheOutArgumentsAsTheyWere) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE);
    std::u16string text = u"preset";
    DWORD number = 5;
    Bytes bytes{9};
    EXPECT_FALSE(writable.GetStringValue(u"Missing", text));
    EXPECT_FALSE(writable.GetDWORDValue(u"Missing", number));
    EXPECT_FALSE(writable.GetBinaryValue(u"Missing", bytes));
    EXPECT_FALSE(writable.DeleteValue(u"Missing"));
    EXPECT_EQ(text, u"preset");
    EXPECT_EQ(number, 5u);
    EXPECT_EQ(bytes, Bytes{9});
}

// GetDWORDValue accepts data of any type up to four bytes, copied little-endian into the low bytes
// of the variable passed in. Data longer than four bytes fails.
TEST(QelRegistryTest, DwordReadsAtMostFourBytesOfAnyType) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE);
    ASSERT_TRUE(writable.SetDWORDValue(u"Dword", 0x11223344));
    ASSERT_TRUE(writable.SetBinaryValue(u"Binary4", {0x80, 0, 0, 0}));
    ASSERT_TRUE(writable.SetBinaryValue(u"Binary2", {0xAA, 0xBB}));
    ASSERT_TRUE(writable.SetBinaryValue(u"Binary5", {1, 2, 3, 4, 5}));

    Bytes raw;
    ASSERT_TRUE(writable.GetBinaryValue(u"Dword", raw));
    // SetDWORDValue stores little-endian: 0x11223344 becomes 44 33 22 11.
    EXPECT_EQ(raw, (Bytes{0x44, 0x33, 0x22, 0x11}));
    DWORD value = 0;
    ASSERT_TRUE(writable.GetDWORDValue(u"Binary4", value));
    EXPECT_EQ(value, 128u);
    value = 0x12345678;
    ASSERT_TRUE(writable.GetDWORDValue(u"Binary2", value));
    // Only two bytes are copied: AA BB replace the low 16 bits 0x5678, and the high 0x1234 stays,
    // giving 0x1234BBAA.
    EXPECT_EQ(value, 0x1234BBAAu);
    value = 9;
    // Five bytes is more than four, so the read fails and value keeps 9.
    EXPECT_FALSE(writable.GetDWORDValue(u"Binary5", value));
    EXPECT_EQ(value, 9u);
    // An empty binary value still exists and reads as an empty vector, replacing what raw held.
    ASSERT_TRUE(writable.SetBinaryValue(u"EmptyBinary", {}));
    raw = {1};
    ASSERT_TRUE(writable.GetBinaryValue(u"EmptyBinary", raw));
    EXPECT_TRUE(raw.empty());
}

// Key paths and value names match without regard to case, but keep the case they were first
// created with.
TEST(QelRegistryTest, NamesIgnoreCaseAndKeepTheirCase) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE, u"Software\\Korva\\Ostrel\\Ports");
    ASSERT_TRUE(writable.SetStringValue(u"Com1", u"/dev/ttyUSB0"));
    // The store is queried directly below to confirm there is one row, not two values that merely
    // read alike.
    ASSERT_TRUE(writable.SetStringValue(u"COM1", u"/dev/ttyUSB1"));  // the same value

    CQelRegistry reader(TRUE, u"SOFTWARE\\KORVA\\ostrel\\ports");
    std::u16string text;
    ASSERT_TRUE(reader.GetStringValue(u"com1", text));
    EXPECT_EQ(text, u"/dev/ttyUSB1");
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    const auto key = store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"software\\korva\\OSTREL\\PORTS");
    ASSERT_TRUE(key);
    const auto values = store->Values(*key);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, u"Com1");  // a replaced value keeps the name it was created with

    std::vector<std::u16string> names;
    // Enumerating under software lists Korva once, in its created case, despite the differently
    // cased paths used above.
    CQelRegistry top(TRUE, u"software");
    ASSERT_TRUE(top.EnumSubKeys(names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Korva"});
}

// An empty path is taken as the product key. Writing through it also creates the parent
// SOFTWARE\Korva, which KeyExists then finds.
TEST(QelRegistryTest, EmptyPathOpensTheProductKey) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE, u"");
    EXPECT_EQ(writable.GetKeyPath(), u"SOFTWARE\\Korva\\Ostrel");
    ASSERT_TRUE(writable.SetDWORDValue(u"DefaultKeyLength", 128));
    CQelRegistry reader(TRUE, u"SOFTWARE\\Korva\\Ostrel");
    DWORD value = 0;
    ASSERT_TRUE(reader.GetDWORDValue(u"DefaultKeyLength", value));
    EXPECT_EQ(value, 128u);
    EXPECT_TRUE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korva"));
}

// Constructing a writable connection on a path creates the key and its missing parents, and
// OpenConnection moves the object to another path, creating that path too.
TEST(QelRegistryTest, EnumSubKeys) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE, u"SOFTWARE\\Korva\\Ostrel\\Devices\\Pager");
    writable.OpenConnection(u"SOFTWARE\\Korva\\Ostrel\\Devices\\cctv", HKEY_LOCAL_MACHINE);
    writable.OpenConnection(u"SOFTWARE\\Korva\\Ostrel\\Devices\\Email\\Deeper", HKEY_LOCAL_MACHINE);

    CQelRegistry reader;
    // names starts non-empty, which shows that EnumSubKeys replaces the list rather than appending
    // to it.
    std::vector<std::u16string> names{u"stale"};
    ASSERT_TRUE(reader.EnumSubKeys(names));
    EXPECT_EQ(names, std::vector<std::u16string>{u"Devices"});
    ASSERT_TRUE(reader.EnumSubKeys(names, u"Devices"));
    // Only direct children are listed: Email appears, but Deeper does not. The order ignores case,
    // since a case-sensitive sort would put Email and Pager before cctv.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"cctv", u"Email", u"Pager"}));
    ASSERT_TRUE(reader.EnumSubKeys(names, u"Devices\\Pager"));
    EXPECT_TRUE(names.empty());
    names = {u"stale"};
    // A subkey path that does not exist fails and still leaves the list empty.
    EXPECT_FALSE(reader.EnumSubKeys(names, u"Devices\\Nothing"));
    EXPECT_TRUE(names.empty());
}

// Reads look in the 32-bit view first and fall back to the 64-bit view only when the key is
// missing there.
TEST(QelRegistryTest, The32BitViewIsLookedUpFirst) {
    korva::test::SettingsHome home;
    Put(SettingsView::Bits64, u"SOFTWARE\\Only64", u"V", {REG_DWORD, {64, 0, 0, 0}});
    Put(SettingsView::Bits64, u"SOFTWARE\\Both", u"V", {REG_DWORD, {64, 0, 0, 0}});
    Put(SettingsView::Bits32, u"SOFTWARE\\Both", u"V", {REG_DWORD, {32, 0, 0, 0}});

    DWORD value = 0;
    CQelRegistry only64(TRUE, u"SOFTWARE\\Only64");
    ASSERT_TRUE(only64.GetDWORDValue(u"V", value));
    EXPECT_EQ(value, 64u);
    CQelRegistry both(TRUE, u"SOFTWARE\\Both");
    ASSERT_TRUE(both.GetDWORDValue(u"V", value));
    EXPECT_EQ(value, 32u);

    // A writable connection creates the key in the 32-bit view, which then wins.
    CQelRegistry writable(FALSE, u"SOFTWARE\\Only64");
    // Constructing the writable connection created an empty SOFTWARE\Only64 in the 32-bit view,
    // which now hides the 64-bit V, so the read fails.
    EXPECT_FALSE(writable.GetDWORDValue(u"V", value));
    ASSERT_TRUE(writable.SetDWORDValue(u"V", 32));
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    EXPECT_TRUE(store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\Only64"));
    const auto in64 = store->FindKey(SettingsStore::RootOf(SettingsView::Bits64), u"SOFTWARE\\Only64");
    ASSERT_TRUE(in64);
    // The 64-bit copy keeps its 64; the write went only to the 32-bit view.
    EXPECT_EQ(store->QueryValue(*in64, u"V")->data, (Bytes{64, 0, 0, 0}));
}

// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are kept in separate files. Each file is created with
// mode 0600, and the user file's folder with mode 0700.
TEST(QelRegistryTest, RootsAreSeparateFilesCreatedPrivate) {
    korva::test::SettingsHome home;
    CQelRegistry machine(FALSE);
    ASSERT_TRUE(machine.SetStringValue(u"Where", u"machine"));
    // {} is an empty path, so this opens the product key under the user root.
    CQelRegistry user(FALSE, {}, HKEY_CURRENT_USER);
    ASSERT_TRUE(user.SetStringValue(u"Where", u"user"));

    std::u16string text;
    ASSERT_TRUE(CQelRegistry(TRUE, {}, HKEY_CURRENT_USER).GetStringValue(u"Where", text));
    EXPECT_EQ(text, u"user");
    ASSERT_TRUE(CQelRegistry().GetStringValue(u"Where", text));
    EXPECT_EQ(text, u"machine");

    for (const auto& file : {home.machineFile(), home.userFile()}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        // Only the permission bits are compared; the file-type bits are masked off.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
    struct stat folder {};
    ASSERT_EQ(::stat(home.userFile().parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

// Once the key's tree is deleted through the store behind a live connection, that connection fails
// both writes and reads rather than re-creating the key. The parent is left in place.
TEST(QelRegistryTest, KeyDeletedByAnotherConnectionRefusesWrites) {
    korva::test::SettingsHome home;
    CQelRegistry writable(FALSE, u"SOFTWARE\\Korva\\Ostrel\\Gone");
    ASSERT_TRUE(writable.SetDWORDValue(u"Before", 1));
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    ASSERT_TRUE(store->DeleteKeyTree(SettingsStore::RootOf(SettingsView::Bits32), u"SOFTWARE\\Korva\\Ostrel\\Gone"));
    EXPECT_FALSE(writable.SetDWORDValue(u"After", 1));
    DWORD value = 0;
    EXPECT_FALSE(writable.GetDWORDValue(u"Before", value));
    EXPECT_FALSE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korva\\Ostrel\\Gone"));
    EXPECT_TRUE(CQelRegistry::KeyExists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korva\\Ostrel"));
}

// A path with an empty component, a leading backslash, or a component of 256 units opens nothing.
// A component of exactly 255 units and a single trailing backslash are accepted.
TEST(QelRegistryTest, InvalidPathsOpenNothing) {
    korva::test::SettingsHome home;
    for (const std::u16string& path : std::vector<std::u16string>{u"SOFTWARE\\\\Korva", u"\\SOFTWARE", std::u16string(256, u'k')}) {
        EXPECT_FALSE(CQelRegistry(FALSE, path).IsOpen()) << korva::base::ToUtf8(path);
    }
    EXPECT_TRUE(CQelRegistry(FALSE, std::u16string(255, u'k')).IsOpen());
    EXPECT_TRUE(CQelRegistry(FALSE, u"SOFTWARE\\Trailing\\").IsOpen());
}

// Writers in several processes at once: every write arrives and the file stays sound.
TEST(QelRegistryTest, ConcurrentWritersInSeveralProcessesLoseNothing) {
    korva::test::SettingsHome home;
    // 4 processes times 60 writes gives 240 values. Even-numbered processes write each value under
    // its own key P0 to P59, while odd-numbered ones all write into P0, so both the creation of
    // new keys and writes to a shared key race.
    constexpr int kProcesses = 4;
    constexpr int kWrites = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // fork gives each writer its own process, so the writers share nothing but the store file.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child must not return into gtest, so it reports only through its exit status: 0
            // when every SetDWORDValue returned true.
            bool ok = true;
            for (int i = 0; i < kWrites; ++i) {
                // Each write opens its own connection, and half of them create a new key.
                const std::u16string key = u"SOFTWARE\\Korva\\Ostrel\\P" + korva::base::FromUtf8(std::to_string(p % 2 == 0 ? i : 0));
                CQelRegistry writable(FALSE, key);
                ok = ok && writable.SetDWORDValue(korva::base::FromUtf8("v" + std::to_string(p) + "_" + std::to_string(i)),
                                                  static_cast<DWORD>(i));
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Each child must exit normally with 0.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto store = SettingsStore::Open(SettingsRoot::LocalMachine, SettingsStore::OpenMode::Existing);
    int found = 0;
    const auto product = store->FindKey(SettingsStore::RootOf(SettingsView::Bits32), kProduct);
    ASSERT_TRUE(product);
    // Values are counted across all product subkeys, so a lost write shows up as fewer than 240.
    for (const auto& name : store->SubKeyNames(*product)) found += static_cast<int>(store->Values(*store->FindKey(*product, name)).size());
    EXPECT_EQ(found, kProcesses * kWrites);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(home.machineFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
