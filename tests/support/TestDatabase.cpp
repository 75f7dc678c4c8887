/*
 * Builds the real databases the data tests run on and the temporary installation folder they
 * share. TestHome makes one folder per process, exports it as KORVA_HOME, writes the ODBC driver
 * file there and, when the MOX_TEST_PG_* variables name a server, stores a password for it. Create
 * calls TestHome first, so every SQLite file lands in that folder. Each TestDatabase is either a
 * numbered SQLite file or a numbered PostgreSQL database made through the server's maintenance
 * database, and its destructor removes whichever it made. DataTest builds one per test case and
 * releases its connection before the database.
 */
#include "support/TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/OdbcSetup.h"
#include "host/data/Schema.h"
#include "host/data/SQLStatement.h"
#include "platform/InstallationKeys.h"

namespace korva::test {

namespace {

using korva::host::data::DataSource;

// Unset and empty variables both give null, so callers can test the result as a boolean.
const char* Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The password is not required here; TestHome stores an empty one when MOX_TEST_PG_PASSWORD is
// unset.
bool PostgreSQLAvailable() {
    return Env("MOX_TEST_PG_HOST") && Env("MOX_TEST_PG_PORT") && Env("MOX_TEST_PG_USER") && Env("MOX_TEST_PG_DB");
}

// Precondition: PostgreSQLAvailable() is true, because each field reads a variable for which Env
// would otherwise return null. The port text goes through atoi, so "5432" becomes 5432.
DataSource PostgreSQLSource(const std::string& database) {
    DataSource source;
    source.backend = DataSource::Backend::PostgreSQL;
    source.host = Env("MOX_TEST_PG_HOST");
    source.port = std::atoi(Env("MOX_TEST_PG_PORT"));
    source.user = Env("MOX_TEST_PG_USER");
    source.database = database;
    return source;
}

// Runs one administrative statement (CREATE or DROP DATABASE) on the server's maintenance
// database. The database name is made of our prefix and numbers and checked as an identifier.
void Administer(const std::string& statementStart, const std::string& name, const std::string& rest = {}) {
    // The name is pasted into the statement text, not bound as a parameter (Execute gets no
    // parameters), so it is checked before any connection is opened.
    CSQLStatement::ValidateIdentifier(korva::base::FromUtf8(name));
    CQelDatabase admin;
    // A database cannot be dropped by a session connected to it, so the statement runs on a
    // separate connection to the MOX_TEST_PG_DB database.
    admin.OpenEx(korva::host::data::DriverConnectString(PostgreSQLSource(Env("MOX_TEST_PG_DB"))));
    korva::host::data::odbc::Statement statement(static_cast<SQLHDBC>(admin.GetConnectionHandle()));
    // For example "CREATE DATABASE mox_test_4242_3", or the DROP form with " WITH (FORCE)"
    // appended.
    statement.Execute(korva::base::FromUtf8(statementStart + name + rest), {});
}

}  // namespace

// A function-local static is initialised once and thread-safely, so the folder, KORVA_HOME and the
// exit handler are set up on the first call only.
const std::filesystem::path& TestHome() {
    static const std::filesystem::path home = [] {
        // mkdtemp rewrites the trailing XXXXXX in place with a unique suffix, which is why the
        // pattern is a mutable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "mox-test.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        ::setenv("KORVA_HOME", pattern.c_str(), 1);
        // atexit takes a plain function pointer, so the lambda cannot capture pattern and reads
        // KORVA_HOME again instead; the error code keeps a failed removal from throwing at exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::getenv("KORVA_HOME"), ec);
        });
        korva::host::data::UseInstallationOdbcFiles();
        korva::host::data::WriteDriverFile(pattern);
        if (PostgreSQLAvailable()) {
            // The database is "*" rather than one name because this entry is written once, while
            // databases are created per test.
            korva::host::data::StorePostgreSQLPassword(std::filesystem::path(pattern) / "pgpass", PostgreSQLSource("*"),
                                                       Env("MOX_TEST_PG_PASSWORD") ? Env("MOX_TEST_PG_PASSWORD") : "");
        }
        return std::filesystem::path(pattern);
    }();
    return home;
}

void EnsureInstallationKeys() {
    static const bool created = [] {
        // TestHome runs first so the installation folder and KORVA_HOME exist before the key file
        // is created.
        TestHome();
        korva::crypto::CreateInstallationKeys(korva::crypto::InstallationKeys::DefaultFile(), true);
        return true;
    }();
    (void)created;
}

// Numbers come from one process-wide atomic counter, and the PostgreSQL name also carries the
// process id, so neither tests in one process nor parallel test processes on one server collide.
// Example: the third database of process 4242 is test3.db or mox_test_4242_3.
std::unique_ptr<TestDatabase> TestDatabase::Create(Backend backend, bool withSchema) {
    const auto& home = TestHome();
    static std::atomic<int> counter{0};
    const int number = ++counter;
    std::unique_ptr<TestDatabase> database(new TestDatabase);
    database->m_backend = backend;
    if (backend == Backend::SQLite) {
        DataSource source;
        source.file = home / ("test" + std::to_string(number) + ".db");
        database->m_file = source.file;
        database->m_connect = korva::host::data::DriverConnectString(source);
    } else {
        // Nothing is created when the server isn't configured; DataTest turns the null into a
        // skip.
        if (!PostgreSQLAvailable()) return nullptr;
        database->m_pgName = "mox_test_" + std::to_string(::getpid()) + "_" + std::to_string(number);
        // m_pgName is set before CREATE runs, so if it throws, destroying the half-made object
        // still tries DROP IF EXISTS.
        Administer("CREATE DATABASE ", database->m_pgName);
        database->m_connect = korva::host::data::DriverConnectString(PostgreSQLSource(database->m_pgName));
    }
    if (withSchema) {
        CQelDatabase db;
        db.OpenEx(database->m_connect, CQelDatabase::noOdbcDialog);
        korva::host::data::Schema::Upgrade(db);
    }
    return database;
}

TestDatabase::~TestDatabase() {
    if (!m_pgName.empty()) {
        try {
            // WITH (FORCE) ends other sessions still connected, so the drop isn't refused;
            // exceptions are swallowed because a destructor must not throw.
            Administer("DROP DATABASE IF EXISTS ", m_pgName, " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    if (!m_file.empty()) {
        std::error_code ec;
        // SQLite's WAL mode keeps -wal and -shm files beside the database; the error code lets
        // absent ones pass.
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(m_file.string() + suffix, ec);
    }
}

std::unique_ptr<CQelDatabase> TestDatabase::Connect() const {
    auto db = std::make_unique<CQelDatabase>();
    db->OpenEx(m_connect, CQelDatabase::noOdbcDialog);
    return db;
}

void DataTest::SetUp() {
    m_database = TestDatabase::Create(GetParam());
    // GTEST_SKIP in SetUp stops the test body from running, and m_db stays null.
    if (!m_database) GTEST_SKIP() << "PostgreSQL test server not configured (MOX_TEST_PG_*)";
    m_db = m_database->Connect();
}

void DataTest::TearDown() {
    // The fixture's connection is closed before ~TestDatabase drops the database or removes its
    // file.
    m_db.reset();
    m_database.reset();
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL"); }

}  // namespace korva::test
