// `mox init` as users run it: the real program in a fresh KORVA_HOME, on SQLite and on the test
// PostgreSQL server, then the installation it made opened through the data source "Korva".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "host/app/AcsUser.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "host/data/Schema.h"
#include "platform/QelRegistry.h"
#include "support/MoxProgram.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using korva::test::Backend;
using korva::test::ReadAll;

// Runs `mox init` with `args` and `input` on standard input in the installation `home`.
korva::test::Outcome RunMox(const fs::path& home, const std::vector<std::string>& args, const std::string& input = {}) {
    std::vector<std::string> all = {"init"};
    all.insert(all.end(), args.begin(), args.end());
    return korva::test::RunMox(home, all, input);
}

std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

class InitCommandTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const auto& testHome = korva::test::TestHome();
        m_home = testHome / (GetParam() == Backend::SQLite ? "sqlite-installation" : "pg-installation");
        if (GetParam() == Backend::PostgreSQL) {
            m_database = korva::test::TestDatabase::Create(Backend::PostgreSQL, false);
            if (!m_database) GTEST_SKIP() << "PostgreSQL test server not configured (MOX_TEST_PG_*)";
            m_args = {"--postgres", "--host", std::getenv("MOX_TEST_PG_HOST"), "--port",
                      std::getenv("MOX_TEST_PG_PORT"), "--database", m_database->PostgreSQLName(),
                      "--user", std::getenv("MOX_TEST_PG_USER")};
            m_password = std::getenv("MOX_TEST_PG_PASSWORD") ? std::getenv("MOX_TEST_PG_PASSWORD") : "";
        }
    }

    fs::path m_home;
    std::unique_ptr<korva::test::TestDatabase> m_database;
    std::vector<std::string> m_args;
    std::string m_password;
};

TEST_P(InitCommandTest, MakesAWorkingInstallationOnceAndThenChangesNothing) {
    const auto first = RunMox(m_home, m_args, m_password + "\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("created the schema"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("is ready"), std::string::npos);
    EXPECT_EQ(first.out.find(m_password.empty() ? "\x01" : m_password), std::string::npos);  // never shown

    const auto second = RunMox(m_home, m_args, m_password + "\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("nothing changed"), std::string::npos) << second.out;
    EXPECT_EQ(Lines(second.out), 1u);

    for (const char* secret : {"odbc.ini", "settings.db", "keys/installation.key"})
        EXPECT_EQ(fs::status(m_home / secret).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none)
            << secret;
    EXPECT_EQ(ReadAll(m_home / "odbc.ini").find("assword"), std::string::npos);

    // The installation as a program of the library sees it: through the data source "Korva".
    // unixODBC keeps what it read of an odbc.ini for the life of the process, so only the first
    // installation a process looks at can be checked (ctest runs each case in its own process).
    static bool dataSourceRead = false;
    if (std::exchange(dataSourceRead, true)) GTEST_SKIP() << "another installation's data source was read before";
    ::setenv("KORVA_HOME", m_home.c_str(), 1);
    korva::host::data::UseInstallationOdbcFiles();
    CQelDatabase db(u"DSN=Korva;");
    EXPECT_EQ(korva::host::data::Schema::Version(db), korva::host::data::Schema::CurrentVersion());
    CAcsUser user(&db);
    for (const auto permission : CAcsUser::ConfigurationPermissions()) EXPECT_TRUE(user.HasPermission(permission));
    EXPECT_GE(user.SystemOptions().QelDBID(), 1);
    EXPECT_LE(user.SystemOptions().QelDBID(), 32767);
    db.Close();
    ::setenv("KORVA_HOME", korva::test::TestHome().c_str(), 1);
    korva::host::data::UseInstallationOdbcFiles();
}

MOX_INSTANTIATE_DATA_TEST(InitCommandTest);

TEST(InitCommandErrorTest, FailuresAreOneLineAndLeaveNoDataSource) {
    const auto home = korva::test::TestHome() / "refused";
    // Usage errors exit with 2 and add a line that points to the help; failures exit with 1.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
        int status;
    } cases[] = {
        {{"--postgres", "--host", "127.0.0.1", "--port", "1", "--database", "x", "--user", "u"}, "Connection refused", 1},
        {{"--postgres", "--host", "a;Driver=evil", "--database", "x", "--user", "u"}, "cannot hold", 1},
        {{"--postgres", "--host", "h"}, "needs --host, --database and --user", 2},
        {{"--host", "h"}, "belong to --postgres", 2},
        {{"--port", "70000", "--postgres"}, "--port", 2},
        {{"--frobnicate"}, "unknown", 2},
    };
    for (const auto& c : cases) {
        const auto outcome = RunMox(home, c.args, "secret\n");
        EXPECT_EQ(outcome.status, c.status) << c.expected;
        EXPECT_EQ(Lines(outcome.err), c.status == 2 ? 2u : 1u) << outcome.err;
        EXPECT_NE(outcome.err.substr(0, outcome.err.find('\n')).find(c.expected), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("secret"), std::string::npos);
        EXPECT_FALSE(fs::exists(home / "odbc.ini"));
        EXPECT_FALSE(fs::exists(home / "pgpass"));
    }
}

// A key file that went missing (a share not mounted, a moved disk) is never replaced by mox init:
// the stored passwords would be lost for good. Only mox keys create --force makes new keys.
TEST(InitCommandKeyTest, AMissingKeyFileStopsInitAndOnlyKeysCreateForceReplacesIt) {
    const auto home = korva::test::TestHome() / "moved-keys";
    auto mox = [&](const std::vector<std::string>& args, const std::string& input = {}) {
        return korva::test::RunMox(home, args, input);
    };
    ASSERT_EQ(mox({"init"}).status, 0);
    const auto set = mox({"email-device", "set", "--host", "smtp.example.com", "--sender-address",
                          "alarms@example.com", "--user", "alarms", "--password-stdin"},
                         "secret\n");
    ASSERT_EQ(set.status, 0) << set.err;
    const fs::path keyFile = home / "keys" / "installation.key";
    const std::string keys = ReadAll(keyFile);
    fs::rename(keyFile, home / "elsewhere.key");

    const auto init = mox({"init"});
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(Lines(init.err), 1u) << init.err;
    EXPECT_NE(init.err.find(keyFile.string()), std::string::npos) << init.err;
    EXPECT_NE(init.err.find("mox keys create --force"), std::string::npos) << init.err;
    EXPECT_FALSE(fs::exists(keyFile));

    // The device's error names the key file and does not send the user to mox init.
    const auto device = mox({"email-device", "set", "--password-stdin"}, "other\n");
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find(keyFile.string()), std::string::npos) << device.err;
    EXPECT_EQ(device.err.find("mox init"), std::string::npos) << device.err;

    const auto plain = mox({"keys", "create"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("--force"), std::string::npos) << plain.err;
    EXPECT_FALSE(fs::exists(keyFile));

    const auto forced = mox({"keys", "create", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("warning: 1 stored device password was encrypted under the old keys"), std::string::npos)
        << forced.err;
    EXPECT_NE(ReadAll(keyFile), keys);
    EXPECT_NE(mox({"init"}).out.find("nothing changed"), std::string::npos);
}

// Under umask 000 in a folder of mode 0755 every file is still 0600 and every folder made 0700,
// the database's side files too; the open folder itself is kept and warned about.
TEST(InitCommandModeTest, FilesArePrivateWhateverTheUmaskAndTheFolder) {
    const auto home = korva::test::TestHome() / "open-folder";
    fs::create_directories(home);
    fs::permissions(home, fs::perms(0755));
    const mode_t saved = ::umask(0);
    const auto init = RunMox(home, {});
    const auto show = korva::test::RunMox(home, {"email-device", "show"});  // opens the database: WAL side files
    const auto set = korva::test::RunMox(home, {"reg", "set", "-k", "SOFTWARE\\Korva\\Ostrel\\Ports", "COM1", "REG_SZ", "/dev/x"});
    ::umask(saved);
    ASSERT_EQ(init.status, 0) << init.err;
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(init.err.find("warning: the installation folder " + home.string() + " is open to other accounts (mode 0755)"),
              std::string::npos)
        << init.err;
    EXPECT_TRUE(fs::exists(home / "korva.db-shm")) << show.err;

    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        const auto mode = entry.status().permissions();
        if (entry.is_directory()) {
            EXPECT_EQ(mode, fs::perms::owner_all) << entry.path();
        } else {
            EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << entry.path();
            ++files;
        }
    }
    EXPECT_GE(files, 7u);  // odbc.ini, odbcinst.ini, korva.db with -wal and -shm, settings.db, the key file
    EXPECT_EQ(fs::status(home).permissions(), fs::perms(0755));

    fs::permissions(home, fs::perms::owner_all);
    const auto again = RunMox(home, {});
    EXPECT_EQ(again.err.find("warning"), std::string::npos) << again.err;
}

// An account that may only read the installation reads it, also when no program has the database
// open (SQLite's write-ahead log then has no side files, and the reader cannot make them); what it
// may not write says so.
TEST(ReadOnlyInstallationTest, ReadingCommandsWorkAndWritesSayTheyAreNotAllowed) {
    const auto home = korva::test::TestHome() / "read-only";
    ASSERT_EQ(RunMox(home, {}).status, 0);
    const auto set = korva::test::RunMox(home, {"email-device", "set", "--host", "smtp.example.com",
                                                "--sender-address", "alarms@example.com"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The last program closes the database: everything goes into the file and the side files go.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home / "korva.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_FALSE(fs::exists(home / "korva.db-shm"));
    // Root may write anything: the reader is then "nobody", and the files are opened to others.
    const bool root = ::geteuid() == 0;
    for (auto path = home; path != path.root_path(); path = path.parent_path()) {
        if (root) fs::permissions(path, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        if (path == korva::test::TestHome()) break;
    }
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (root)
            fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
        else
            fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
    }
    if (!root) fs::permissions(home, fs::perms::owner_write, fs::perm_options::remove);

    const auto show = korva::test::RunMoxAsNobodyIfRoot(home, {"email-device", "show"});
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("smtp.example.com"), std::string::npos) << show.out;
    const auto get = korva::test::RunMoxAsNobodyIfRoot(home, {"reg", "get", "QelDBID"});
    EXPECT_EQ(get.status, 0) << get.err;
    const auto keys = korva::test::RunMoxAsNobodyIfRoot(home, {"keys", "show"});
    EXPECT_EQ(keys.status, 0) << keys.err;
    EXPECT_FALSE(fs::exists(home / "korva.db-shm"));

    const auto regSet = korva::test::RunMoxAsNobodyIfRoot(home, {"reg", "set", "X", "REG_SZ", "y"});
    EXPECT_EQ(regSet.status, 1);
    EXPECT_NE(regSet.err.find("may only be read by this account"), std::string::npos) << regSet.err;
    EXPECT_EQ(regSet.err.find("cannot create"), std::string::npos) << regSet.err;
    const auto init = korva::test::RunMoxAsNobodyIfRoot(home, {"init"});
    EXPECT_EQ(init.status, 1);
    EXPECT_NE(init.err.find("may only read the installation"), std::string::npos) << init.err;

    // Writable again, so that the test's folder can be removed.
    fs::permissions(home, fs::perms::owner_all);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        fs::permissions(entry.path(), fs::perms::owner_write | (entry.is_directory() ? fs::perms::owner_all : fs::perms::none),
                        fs::perm_options::add);
}

TEST(InitCommandErrorTest, AnInstallationKeepsItsDataSource) {
    const auto home = korva::test::TestHome() / "kept";
    ASSERT_EQ(RunMox(home, {}).status, 0);
    const auto other = RunMox(home, {"--postgres", "--host", "127.0.0.1", "--database", "x", "--user", "u"}, "pw\n");
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("already has another data source"), std::string::npos) << other.err;
    EXPECT_NE(ReadAll(home / "odbc.ini").find("SQLite3"), std::string::npos);
}

}  // namespace
