// The rules every mox command shares: the option parser itself, and the traps a user met before
// it, through the real program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Options.h"
#include "support/MoxProgram.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using korva::test::Outcome;

// One parse of the shared option table, either expected to succeed with these operands and this
// --key value or to fail with this error text.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> operands;  // when the parse succeeds
    // Empty when --key is absent, matching value_or("") below.
    std::string key;                    // value of --key when given
    const char* error;                  // part of the error; nullptr when the parse succeeds
};

TEST(OptionsTest, ParsesEveryFormAndNamesTheBadArgument) {
    const std::vector<ParseCase> cases = {
        {"separate value", {"--key", "K", "a"}, {"a"}, "K", nullptr},
        {"attached value", {"--key=K=1", "a"}, {"a"}, "K=1", nullptr},
        {"empty attached value", {"--key=", "a"}, {"a"}, "", nullptr},
        {"short option", {"-k", "K", "a"}, {"a"}, "K", nullptr},
        {"short option joined", {"-kK"}, {}, "K", nullptr},
        {"value that looks like an option", {"--key", "-h", "--", "--flag"}, {"--flag"}, "-h", nullptr},
        {"double dash ends options", {"a", "--", "-x", "--", "--key"}, {"a", "-x", "--", "--key"}, "", nullptr},
        {"lone dash is an operand", {"-", "--flag"}, {"-"}, "", nullptr},
        {"unknown long", {"a", "--nope"}, {}, "", "'--nope'"},
        {"unknown short", {"-x"}, {}, "", "'-x'"},
        {"unknown long with value", {"--nope=1"}, {}, "", "'--nope'"},
        {"missing value", {"a", "--key"}, {}, "", "'--key' needs a value"},
        {"missing short value", {"-k"}, {}, "", "'-k' needs a value"},
        {"value for a flag", {"--flag=yes"}, {}, "", "'--flag' takes no value"},
        {"repeated", {"--key", "1", "-k", "2"}, {}, "", "'-k' is given more than once"},
        {"repeated flag", {"--flag", "--flag"}, {}, "", "'--flag' is given more than once"},
    };
    for (const auto& c : cases) {
        mox::Options options;
        std::string error;
        // The option table has three entries. "key" takes a value and has the short name k. "flag"
        // takes none. "to" takes a value, has the short name t, and by its fourth field may be
        // repeated. That is why the repeated key fails while three values of "to" are kept.
        const bool ok = options.Parse(c.args, {{"key", true, 'k'}, {"flag", false}, {"to", true, 't', true}}, error);
        if (c.error != nullptr) {
            EXPECT_FALSE(ok) << c.name;
            // Only a part of the error is compared. For "repeated", the later spelling '-k' is
            // named even though --key came first.
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_TRUE(ok) << c.name << ": " << error;
        EXPECT_EQ(options.Operands(), c.operands) << c.name;
        EXPECT_EQ(options.Get("key").value_or(""), c.key) << c.name;
    }
}

// -t, --to= and the joined form -tc all add to the same option, in order, giving a, b, c.
TEST(OptionsTest, RepeatableOptionKeepsEveryValueAndFlagsReadAsSet) {
    mox::Options options;
    std::string error;
    ASSERT_TRUE(options.Parse({"-t", "a", "--flag", "--to=b", "-tc"},
                              {{"key", true, 'k'}, {"flag", false}, {"to", true, 't', true}}, error))
        << error;
    EXPECT_EQ(options.GetAll("to"), (std::vector<std::string>{"a", "b", "c"}));
    // Get on a repeatable option returns the last value given.
    EXPECT_EQ(options.Get("to"), "c");
    EXPECT_TRUE(options.Has("flag"));
    // A set flag reads as present with an empty value.
    EXPECT_EQ(options.Get("flag"), "");
    EXPECT_FALSE(options.Has("key"));
    EXPECT_TRUE(options.GetAll("key").empty());
    EXPECT_TRUE(options.HasAny());

    mox::Options operandsOnly;
    ASSERT_TRUE(operandsOnly.Parse({"a", "--", "--flag"}, {{"flag", false}}, error));
    // HasAny is false when only operands were given, including an option name after "--".
    EXPECT_FALSE(operandsOnly.HasAny());
}

// A help request throws HelpRequested wherever an option may stand, after operands too. As the
// value of --key, or after "--", "--help" and "-h" are plain data.
TEST(OptionsTest, HelpOnlyWhereAnOptionMayStand) {
    std::string error;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a", "--help"}, {"-h"}}) {
        mox::Options options;
        EXPECT_THROW(options.Parse(args, {{"key", true}}, error), mox::HelpRequested);
    }
    mox::Options options;
    EXPECT_TRUE(options.Parse({"--key", "--help", "--", "-h"}, {{"key", true}}, error));
    EXPECT_EQ(options.Get("key"), "--help");
    EXPECT_EQ(options.Operands(), std::vector<std::string>{"-h"});
}

// The program, in a throwaway installation and a working folder of its own.
class MoxCommandLineTest : public ::testing::Test {
protected:
    // Commands run with the working folder inside the temporary home, so a file that a command
    // writes to a relative path appears there. FilesInWorkingFolder can then detect it.
    void SetUp() override {
        m_previous = fs::current_path();
        fs::create_directories(m_home.path() / "work");
        fs::current_path(m_home.path() / "work");
    }
    // The process-wide working folder is put back so later tests do not run inside a removed
    // folder.
    void TearDown() override { fs::current_path(m_previous); }

    Outcome Mox(const std::vector<std::string>& args, const std::string& input = {}) {
        return korva::test::RunMox(m_home.korvaHome(), args, input);
    }
    std::vector<fs::path> FilesInWorkingFolder() const {
        return {fs::directory_iterator(m_home.path() / "work"), fs::directory_iterator()};
    }

    korva::test::TempHome m_home;
    fs::path m_previous;
};

// Every usage error: one line naming the bad argument, one line pointing to the help, exit 2.
TEST_F(MoxCommandLineTest, EveryUsageErrorNamesTheArgumentOnOneLineAndExitsWith2) {
    // Each argument list is paired with the text that must appear on the first line of standard
    // error. For "--port=0", the bad value '0' is named rather than the option.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"bogus"}, "'bogus'"},
        {{"--bogus"}, "'--bogus'"},
        {{"help", "bogus"}, "'bogus'"},
        {{"init", "--bogus"}, "'--bogus'"},
        {{"init", "--port=0"}, "'0'"},
        {{"init", "extra"}, "'extra'"},
        {{"keys", "frob"}, "'frob'"},
        {{"keys", "create", "extra"}, "'extra'"},
        {{"reg", "frob"}, "'frob'"},
        {{"reg", "get", "-x"}, "'-x'"},
        {{"reg", "get", "A", "B"}, "'B'"},
        {{"reg", "list", "--view=16"}, "'16'"},
        {{"email-device", "frob"}, "'frob'"},
        {{"email-device", "show", "--host"}, "'--host'"},
        {{"email-device", "show", "--host=h"}, "'show' takes no options"},
        {{"email-device", "--", "show", "extra"}, "'extra'"},
        {{"send", "--to", "a@example.com", "--to", "b@example.com"}, "'--to'"},
        {{"send", "--batch=x", "--priority", "1"}, "--priority"},
    };
    for (const auto& [args, named] : cases) {
        const auto outcome = Mox(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(outcome.status, 2) << shown << outcome.err;
        // There are exactly two newlines: the line naming the argument and the line pointing to
        // --help.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << shown << outcome.err;
        const std::string first = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_NE(first.find(named), std::string::npos) << shown << outcome.err;
        EXPECT_NE(outcome.err.find("--help"), std::string::npos) << shown << outcome.err;
        // A usage error writes nothing to standard output.
        EXPECT_TRUE(outcome.out.empty()) << shown;
    }
}

TEST_F(MoxCommandLineTest, HelpIsTheSameWhicheverWayItIsAskedFor) {
    for (const char* command : {"reg", "init", "keys", "send", "email-device"}) {
        const auto asked = Mox({command, "--help"});
        ASSERT_EQ(asked.status, 0) << command;
        // rfind with position 0 checks only whether the output starts with "usage: mox ".
        EXPECT_EQ(asked.out.rfind("usage: mox ", 0), 0u) << command;
        EXPECT_EQ(Mox({"help", command}).out, asked.out) << command;
        EXPECT_EQ(Mox({command, "-h"}).out, asked.out) << command;
    }
    EXPECT_EQ(Mox({"help"}).out, Mox({"--help"}).out);
    // Help asked for on a subcommand prints its command's help.
    EXPECT_EQ(Mox({"reg", "get", "--help"}).out, Mox({"help", "reg"}).out);
}

// Names and data that begin with "-" go after "--"; "-h" there is data, not a request for help.
TEST_F(MoxCommandLineTest, DoubleDashCarriesNamesAndDataThatBeginWithADash) {
    // After "--", "-h" is the value name and "--help" is its data, so neither asks for help. A
    // successful set prints nothing.
    const auto set = Mox({"reg", "set", "--", "-h", "REG_SZ", "--help"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(set.out.empty());
    EXPECT_EQ(Mox({"reg", "get", "--", "-h"}).out, "--help\n");
    // The attached --key= form and the joined -k form name the same key, and the DWORD 7 reads
    // back as "7".
    EXPECT_EQ(Mox({"reg", "set", "--key=SOFTWARE\\Korva\\Other", "N", "REG_DWORD", "7"}).status, 0);
    EXPECT_EQ(Mox({"reg", "get", "-kSOFTWARE\\Korva\\Other", "N"}).out, "7\n");
}

TEST_F(MoxCommandLineTest, RegExportTakesWindowsOrderAndNeverWritesAFileNamedAfterAKey) {
    ASSERT_EQ(Mox({"reg", "set", "Marker", "REG_SZ", "here"}).status, 0);
    // A lone key is refused with exit 2 and named in the error. None of the three spellings may be
    // taken as the output file.
    for (const char* key : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel", "HKLM", "hkcu\\Software"}) {
        const auto lone = Mox({"reg", "export", key});
        EXPECT_EQ(lone.status, 2) << key;
        EXPECT_NE(lone.err.find(key), std::string::npos) << lone.err;
    }
    EXPECT_TRUE(FilesInWorkingFolder().empty());

    // Key first, then the file, written relative to the working folder. The full root name is
    // written in the file's header.
    const auto windows = Mox({"reg", "export", "HKLM\\SOFTWARE\\Korva\\Ostrel", "settings.reg"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    const std::string text = korva::test::ReadAll(m_home.path() / "work" / "settings.reg");
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Marker\"=\"here\""), std::string::npos) << text;
    EXPECT_EQ(FilesInWorkingFolder().size(), 1u);

    // A key given both by -k and as an operand is a usage error.
    EXPECT_EQ(Mox({"reg", "export", "-k", "HKLM", "HKLM\\SOFTWARE", "x.reg"}).status, 2);
}

TEST_F(MoxCommandLineTest, KeyUnderARootTheStoreDoesNotHaveIsRefused) {
    // Roots other than the ones the store keeps are refused as unknown, whether spelled in full or
    // abbreviated.
    for (const char* key : {"HKEY_USERS\\S-1-5-18\\Software", "HKU\\x", "HKEY_CLASSES_ROOT"}) {
        const auto set = Mox({"reg", "set", "-k", key, "N", "REG_SZ", "v"});
        EXPECT_EQ(set.status, 2) << key;
        EXPECT_NE(set.err.find("unknown root"), std::string::npos) << set.err;
    }
    // Nothing landed below HKEY_LOCAL_MACHINE under the root's name.
    EXPECT_EQ(Mox({"reg", "list", "-k", "HKEY_USERS"}).status, 2);
    // Exit 1, not 2: the path is valid but has no key, so the earlier refused sets created no
    // subkey named after the root.
    EXPECT_EQ(Mox({"reg", "list", "-k", "HKLM\\HKEY_USERS"}).status, 1);
    // A key that only begins like a root is still a path below HKEY_LOCAL_MACHINE.
    EXPECT_EQ(Mox({"reg", "set", "-k", "HKLMX\\Sub", "N", "REG_SZ", "v"}).status, 0);
}

}  // namespace
