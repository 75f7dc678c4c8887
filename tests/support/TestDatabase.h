#pragma once
// Real databases for the data tests: a fresh SQLite file, or a fresh database on the throwaway
// PostgreSQL server that scripts/test starts (MOX_TEST_PG_* variables), each with the current
// schema, reached through the real ODBC drivers. Data tests are parametrised over both:
//
//     class RecipientSetTest : public korva::test::DataTest {};
//     TEST_P(RecipientSetTest, ...) { CmoxRecipientRecordSet set(&Db()); ... }
//     MOX_INSTANTIATE_DATA_TEST(RecipientSetTest);
//
// The PostgreSQL cases skip when the server's variables are absent.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "host/data/QelDatabase.h"

namespace korva::test {

enum class Backend { SQLite, PostgreSQL };

class TestDatabase {
public:
    // A new database with the current schema (or none); null when the backend is not available.
    static std::unique_ptr<TestDatabase> Create(Backend backend, bool withSchema = true);
    ~TestDatabase();

    Backend GetBackend() const { return m_backend; }
    // A connect string for further connections to the same database.
    const std::u16string& ConnectString() const { return m_connect; }
    // A new connection.
    std::unique_ptr<CQelDatabase> Connect() const;
    // PostgreSQL: the database's name; SQLite: the file.
    const std::string& PostgreSQLName() const { return m_pgName; }
    const std::filesystem::path& File() const { return m_file; }

private:
    TestDatabase() = default;
    Backend m_backend = Backend::SQLite;
    std::u16string m_connect;
    std::string m_pgName;         // PostgreSQL: the database to drop again
    std::filesystem::path m_file;  // SQLite: the file
};

// The test process's installation folder (KORVA_HOME), made once with the ODBC driver file.
const std::filesystem::path& TestHome();
// Creates the key file of the test installation once, for tests that store device passwords.
void EnsureInstallationKeys();

// A parametrised fixture: Db() is an open connection to a fresh database with the schema.
class DataTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    CQelDatabase& Db() { return *m_db; }
    TestDatabase& Database() { return *m_database; }
    bool IsSQLite() const { return GetParam() == Backend::SQLite; }

private:
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<CQelDatabase> m_db;
};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);
// Names the backend in test output.
void PrintTo(Backend backend, std::ostream* out);

}  // namespace korva::test

#define MOX_INSTANTIATE_DATA_TEST(fixture)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Backends, fixture,                                                               \
                             ::testing::Values(::korva::test::Backend::SQLite, ::korva::test::Backend::PostgreSQL), \
                             ::korva::test::BackendName)
