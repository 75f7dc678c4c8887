#pragma once
// The fixture of the settings tests (the logic behind the configuration pages and their command
// lines): a fresh database as the application's database, a signed-in administrator of
// installation 3, the audit trail, whole-table snapshots, and failures injected into the database
// itself (a trigger that refuses a write) to show that an operation leaves nothing behind.

#include <memory>
#include <string>
#include <vector>

#include "host/app/AcsUser.h"
#include "support/TestDatabase.h"

namespace korva::test {

// Runs one statement (test set-up: rows of another installation, counters).
void ExecuteSql(CQelDatabase& db, const std::string& sql);
// Every row of every table a configuration change may touch, the audit trail included, as text.
std::vector<std::string> TableSnapshot(CQelDatabase& db);
// Makes the database refuse `operation` ("INSERT", "DELETE", "UPDATE") on `table` from now on,
// for rows that satisfy `condition` (an SQL condition on NEW or OLD; "1=1" for all).
void InjectFailure(CQelDatabase& db, Backend backend, const std::string& table, const std::string& operation,
                   const std::string& condition = "1=1");

class SettingsTest : public DataTest {
protected:
    static constexpr std::int32_t kInstallation = 3;

    void SetUp() override;
    void TearDown() override;

    CAcsUser& User() { return *m_user; }
    // A user of the same installation with only the given permissions.
    std::unique_ptr<CAcsUser> UserWith(std::vector<std::uint32_t> permissions);

    // The TEXT column of the audit trail, oldest first.
    std::vector<std::u16string> AuditTexts();
    std::vector<std::string> Snapshot() { return TableSnapshot(Db()); }
    void Execute(const std::string& sql) { ExecuteSql(Db(), sql); }
    void InjectFailure(const std::string& table, const std::string& operation, const std::string& condition = "1=1") {
        korva::test::InjectFailure(Db(), GetParam(), table, operation, condition);
    }
    // Uses up the identifiers of `idType`, so the generator yields none.
    void ExhaustIdentifiers(int idType);

private:
    std::unique_ptr<CAcsUser> m_user;
};

}  // namespace korva::test
