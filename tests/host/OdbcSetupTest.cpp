// The installation's ODBC files: a password with the password file's special characters reaches
// the server intact, and values that could rewrite a connect string or an ini file are refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/Exception.h"
#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/OdbcSetup.h"
#include "host/data/QelDatabase.h"
#include "support/TestDatabase.h"

namespace {

using korva::host::data::DataSource;

TEST(OdbcSetupTest, ValuesThatCouldRewriteTheSettingsAreRefused) {
    for (const char* bad : {"db;Driver=x", "a\nb", "{x}", "[Korva]", "a=b", ""}) {
        DataSource source;
        source.backend = DataSource::Backend::PostgreSQL;
        source.host = "127.0.0.1";
        source.database = "db";
        source.user = bad;
        EXPECT_THROW(korva::host::data::ValidateDataSource(source), CInvalidArgException) << bad;
    }
    DataSource source;
    source.backend = DataSource::Backend::PostgreSQL;
    source.host = "db.example.com";
    source.database = "korva";
    source.user = "mox";
    source.port = 0;
    EXPECT_THROW(korva::host::data::ValidateDataSource(source), CInvalidArgException);
}

TEST(OdbcSetupTest, PasswordsWithColonsAndBackslashesReachTheServer) {
    const char* host = std::getenv("MOX_TEST_PG_HOST");
    const char* port = std::getenv("MOX_TEST_PG_PORT");
    if (host == nullptr || port == nullptr) GTEST_SKIP() << "PostgreSQL test server not configured (MOX_TEST_PG_*)";
    // A role of this process with a fixed password that holds the file's separators.
    auto admin = korva::test::TestDatabase::Create(korva::test::Backend::PostgreSQL, false);
    ASSERT_TRUE(admin);
    const std::string role = "mox_pw_" + std::to_string(::getpid());
    auto db = admin->Connect();
    korva::host::data::odbc::Statement statement(static_cast<SQLHDBC>(db->GetConnectionHandle()));
    statement.Execute(korva::base::FromUtf8("CREATE ROLE " + role + " LOGIN PASSWORD 'p:w\\d:'"), {});

    DataSource source;
    source.backend = DataSource::Backend::PostgreSQL;
    source.host = host;
    source.port = std::atoi(port);
    source.database = admin->PostgreSQLName();
    source.user = role;
    korva::host::data::StorePostgreSQLPassword(korva::test::TestHome() / "pgpass", source, "p:w\\d:");
    CQelDatabase connection;
    EXPECT_NO_THROW(connection.OpenEx(korva::host::data::DriverConnectString(source)));
    connection.Close();
    statement.Execute(korva::base::FromUtf8("DROP ROLE " + role), {});
}

}  // namespace
