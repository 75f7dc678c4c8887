// `mox paging-device` and `mox recipient` as administrators run them: the real program in an
// installation made by `mox init`, on SQLite and on the test PostgreSQL server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/MoxProgram.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using korva::test::Backend;
using korva::test::Outcome;

// Each test gets a freshly initialised installation, made by running `mox init` through the real
// program. The parameter picks the database backend.
class ConfigCommandsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The counter gives every test its own folder, so no test sees devices or recipients left
        // by another.
        static int counter = 0;
        m_home = korva::test::TestHome() / ("config-installation-" + std::to_string(++counter));
        std::vector<std::string> init = {"init"};
        std::string password;
        if (GetParam() == Backend::PostgreSQL) {
            // With PostgreSQL, a separate test database is created for each test. A null result
            // means the server settings are absent, and the test is skipped rather than failed.
            m_database = korva::test::TestDatabase::Create(Backend::PostgreSQL, false);
            if (!m_database) GTEST_SKIP() << "PostgreSQL test server not configured (MOX_TEST_PG_*)";
            init.insert(init.end(), {"--postgres", "--host", std::getenv("MOX_TEST_PG_HOST"), "--port",
                                     std::getenv("MOX_TEST_PG_PORT"), "--database", m_database->PostgreSQLName(),
                                     "--user", std::getenv("MOX_TEST_PG_USER")});
            // An unset password variable becomes an empty password, so init still receives a line
            // on standard input.
            password = std::getenv("MOX_TEST_PG_PASSWORD") ? std::getenv("MOX_TEST_PG_PASSWORD") : "";
        }
        // The password is fed as one line on standard input. For SQLite the line is empty.
        const auto made = korva::test::RunMox(m_home, init, password + "\n");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    Outcome Mox(const std::vector<std::string>& args) { return korva::test::RunMox(m_home, args); }
    // Output checks look for a part of the text, so surrounding lines and padding elsewhere do not
    // matter.
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    std::unique_ptr<korva::test::TestDatabase> m_database;
    fs::path m_home;
};

TEST_P(ConfigCommandsTest, PagingDevicesAreAddedListedModifiedAndDeleted) {
    auto added = Mox({"paging-device", "add", "--name", "Pager North", "--workstation", "ALARMSRV", "--spool-dir",
                      "/var/spool/pager"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(Has(added.out, "Added paging device 1: Pager North on ALARMSRV")) << added.out;

    auto listed = Mox({"paging-device", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The spacing is part of the expected table layout, so changes to column widths break this
    // check.
    EXPECT_TRUE(Has(listed.out, "1   Pager North  ALARMSRV     /var/spool/pager   own")) << listed.out;

    // The device is found by its name in any letter case: "pager NORTH" matches "Pager North".
    auto modified = Mox({"paging-device", "modify", "pager NORTH", "--name", "Pager North Wing"});
    ASSERT_EQ(modified.status, 0) << modified.err;
    auto json = Mox({"paging-device", "list", "--json"});
    EXPECT_TRUE(Has(json.out, "{\"id\": 1, \"name\": \"Pager North Wing\", \"workstation\": \"ALARMSRV\", "
                              "\"spoolDir\": \"/var/spool/pager\", \"installation\": "))
        << json.out;
    // The installation value is left open above and only the closing "own" flag is checked.
    EXPECT_TRUE(Has(json.out, "\"own\": true}"));

    auto deleted = Mox({"paging-device", "delete", "1"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    // An empty list still prints a JSON array and a newline.
    EXPECT_EQ(Mox({"paging-device", "list", "--json"}).out, "[]\n");
    auto missing = Mox({"paging-device", "delete", "1"});
    // A missing record is a failure with exit 1, not a usage error with exit 2.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Has(missing.err, "no paging device '1'")) << missing.err;
}

TEST_P(ConfigCommandsTest, RecipientsWithTheirAddressesAreAddedShownModifiedAndDeleted) {
    ASSERT_EQ(Mox({"paging-device", "add", "--name", "North", "--workstation", "WS", "--spool-dir", "/s"}).status, 0);
    // Each --description applies to the address option just before it: "Office" to the e-mail and
    // "On call" to the pager. --device matches "North" in any case.
    auto added = Mox({"recipient", "add", "--name", "Lee", "--first-name", "Ann", "--description", "Office", "--email",
                      "ann@example.com", "--pager", "5551234", "--device", "north", "--description", "On call"});
    ASSERT_EQ(added.status, 0) << added.err;
    // The addresses get IDs 1 and 2 in the order given. An e-mail without a device shows
    // "(Default)".
    EXPECT_TRUE(Has(added.out, "1   E-mail  ann@example.com  (Default)  Office")) << added.out;
    EXPECT_TRUE(Has(added.out, "2   Pager   5551234          North      On call")) << added.out;

    auto listed = Mox({"recipient", "list"});
    EXPECT_TRUE(Has(listed.out, "1   Lee, Ann  own           ann@example.com, 5551234")) << listed.out;
    auto json = Mox({"recipient", "list", "--json"});
    EXPECT_TRUE(Has(json.out, "\"lastName\": \"Lee\", \"firstName\": \"Ann\", \"middleName\": \"\""));
    // The device is given by its ID, 1, the device added first.
    EXPECT_TRUE(Has(json.out, "{\"id\": 2, \"type\": \"pager\", \"address\": \"5551234\", \"deviceId\": 1, "
                              "\"description\": \"On call\"}"))
        << json.out;

    // --remove-address 1 drops the e-mail. --address 2 with --to 5559999 changes the pager number.
    // --email adds a new address, and the following --description applies to it.
    auto modified = Mox({"recipient", "modify", "lee", "--middle-name", "M", "--remove-address", "1", "--address", "2",
                         "--to", "5559999", "--email", "ann@home.example", "--description", "Home"});
    ASSERT_EQ(modified.status, 0) << modified.err;
    auto shown = Mox({"recipient", "show", "1", "--json"});
    EXPECT_TRUE(Has(shown.out, "\"middleName\": \"M\"")) << shown.out;
    EXPECT_FALSE(Has(shown.out, "ann@example.com"));
    EXPECT_TRUE(Has(shown.out, "\"address\": \"5559999\", \"deviceId\": 1, \"device\": \"North\""));
    // An address with no device is stored with deviceId 0 and shown as "(Default)".
    EXPECT_TRUE(Has(shown.out, "\"address\": \"ann@home.example\", \"deviceId\": 0, \"device\": \"(Default)\", "
                               "\"description\": \"Home\""));

    // The recipient is named by last name here, after being shown by ID above.
    auto deleted = Mox({"recipient", "delete", "Lee"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(Mox({"recipient", "list", "--json"}).out, "[]\n");
}

// Every command here is refused. Exit 2 marks bad input and exit 1 a name that is not found. The
// standard error must contain each listed part, which names the option at fault. The list of
// devices must afterwards match its state before the commands, and the list of recipients must
// still be empty.
TEST_P(ConfigCommandsTest, RefusedInputNamesTheFieldAndWritesNothing) {
    ASSERT_EQ(Mox({"paging-device", "add", "--name", "North", "--workstation", "WS", "--spool-dir", "/s"}).status, 0);
    const std::string devicesBefore = Mox({"paging-device", "list", "--json"}).out;
    struct Row {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> expected;  // parts of standard error
    };
    // "north" collides with "North", so names are compared without case. Blank values are refused
    // even when they are only spaces. All three faulty fields are reported in one run.
    const Row rows[] = {
        {{"paging-device", "add", "--name", "N2", "--workstation", "WS"}, 2, {"'add' needs --spool-dir"}},
        {{"paging-device", "add", "--name", "north", "--workstation", "WS", "--spool-dir", "/t"}, 2,
         {"exists already", "(--name)"}},
        {{"paging-device", "add", "--name", " ", "--workstation", "", "--spool-dir", " "}, 2,
         {"(--name)", "(--workstation)", "(--spool-dir)"}},
        {{"paging-device", "modify", "Nowhere", "--name", "X"}, 1, {"no paging device 'Nowhere'"}},
        {{"recipient", "add", "--name", "  ", "--email", "a@b.example"}, 2, {"Enter a name for the recipient. (--name)"}},
        {{"recipient", "add", "--name", "X", "--email", "  "}, 2, {"Enter the address. (--email"}},
        {{"recipient", "add", "--name", "X", "--email", "a@b.example", "--description", ""}, 2,
         {"Enter a description for the address. (--description"}},
        {{"recipient", "add", "--name", "X", "--pager", "1", "--device", "Nowhere"}, 2,
         {"no paging device 'Nowhere' (--device); it has: North"}},
        {{"recipient", "add", "--name", "X", "--email", "a@b.example", "--device", "North"}, 2,
         {"no e-mail device 'North' (--device)"}},
        {{"recipient", "add", "--name", "X", "--to", "y"}, 2, {"--to follows an --address ID"}},
        {{"recipient", "add", "--name", "X", "--remove-address", "1"}, 2, {"--remove-address belongs to 'modify'"}},
        {{"recipient", "add", "--email", "a@b.example"}, 2, {"'add' needs --name"}},
        {{"recipient", "show", "Nobody"}, 1, {"no recipient 'Nobody'"}},
    };
    for (const auto& row : rows) {
        const auto outcome = Mox(row.args);
        std::string command;
        // The joined arguments only label a failing row in the test output.
        for (const auto& a : row.args) command += a + " ";
        EXPECT_EQ(outcome.status, row.status) << command << outcome.err;
        for (const auto& part : row.expected) EXPECT_TRUE(Has(outcome.err, part)) << command << "\n" << outcome.err;
    }
    EXPECT_EQ(Mox({"recipient", "list", "--json"}).out, "[]\n");
    EXPECT_EQ(Mox({"paging-device", "list", "--json"}).out, devicesBefore);
}

// Runs each TEST_P in this fixture once per backend the macro supplies.
MOX_INSTANTIATE_DATA_TEST(ConfigCommandsTest);

}  // namespace
