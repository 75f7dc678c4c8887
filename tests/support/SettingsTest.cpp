/*
 * Backs the settings fixture and its free helpers with ODBC statements run directly on the test
 * database's connection. SetUp makes the test database the application's and signs in an
 * administrator. TableSnapshot and AuditTexts read state back as text for comparison.
 * InjectFailure and ExhaustIdentifiers change the database itself so that an operation fails
 * partway.
 */
#include "support/SettingsTest.h"

#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "host/data/Odbc.h"

namespace korva::test {

namespace {

using korva::host::data::odbc::Statement;

// The identifier counters are left out: identifiers are taken before an operation's transaction
// and are not given back when it fails.
const char* const kTables[] = {"WRKSTATION",           "MOX_DEVICE",           "MOX_RECIPIENT",
                               "MOX_RECIPIENTADDRESS", "MOX_MESSAGERECIPIENT", "QEL_AUDIT"};

}  // namespace

void SettingsTest::SetUp() {
    DataTest::SetUp();
    // A skipped test returns here, with no application database set and no user.
    if (IsSkipped()) return;
    CQelApp::GetApp()->SetAppDatabase(&Db());
    m_user = UserWith(CAcsUser::ConfigurationPermissions());
}

void SettingsTest::TearDown() {
    // Undoes SetUp in reverse order, detaching the application's database before the base class's
    // TearDown runs.
    CQelApp::GetApp()->SetAppDatabase(nullptr);
    m_user.reset();
    DataTest::TearDown();
}

std::unique_ptr<CAcsUser> SettingsTest::UserWith(std::vector<std::uint32_t> permissions) {
    return std::make_unique<CAcsUser>(u"admin", &Db(), CQelAcsSystemOptions(kInstallation), std::move(permissions));
}

std::vector<std::u16string> SettingsTest::AuditTexts() {
    Statement statement(static_cast<SQLHDBC>(Db().GetConnectionHandle()));
    statement.Execute(u"SELECT TEXT FROM QEL_AUDIT ORDER BY AUDITID", {});
    std::vector<std::u16string> texts;
    while (statement.Fetch()) texts.push_back(statement.GetText(1).value_or(u"NULL"));
    return texts;
}

std::vector<std::string> TableSnapshot(CQelDatabase& db) {
    std::vector<std::string> rows;
    for (const char* table : kTables) {
        Statement statement(static_cast<SQLHDBC>(db.GetConnectionHandle()));
        // Ordering by the first two columns lists rows of equal contents alike in two snapshots.
        // Each row becomes the table name and its values joined by "|": a two-column row 1, WS
        // gives "WRKSTATION|1|WS".
        statement.Execute(korva::base::FromUtf8(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2"), {});
        const SQLSMALLINT columns = statement.ColumnCount();
        while (statement.Fetch()) {
            std::string row = table;
            for (SQLUSMALLINT c = 1; c <= columns; ++c)
                row += "|" + korva::base::ToUtf8(statement.GetText(c).value_or(u"NULL"));
            rows.push_back(row);
        }
    }
    return rows;
}

void ExecuteSql(CQelDatabase& db, const std::string& sql) {
    Statement statement(static_cast<SQLHDBC>(db.GetConnectionHandle()));
    statement.Execute(korva::base::FromUtf8(sql), {});
}

void InjectFailure(CQelDatabase& db, Backend backend, const std::string& table, const std::string& operation,
                   const std::string& condition) {
    // The counter gives each trigger its own name, so several injected failures can coexist in one
    // database.
    static int counter = 0;
    const std::string name = "mox_injected_failure_" + std::to_string(++counter);
    auto Execute = [&db](const std::string& sql) { ExecuteSql(db, sql); };
    if (backend == Backend::SQLite) {
        Execute("CREATE TRIGGER " + name + " BEFORE " + operation + " ON " + table + " WHEN " + condition +
                " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
    } else {
        // Any backend other than SQLite takes this branch; the single trigger function is created
        // or replaced on each call and shared by every trigger that names it.
        Execute("CREATE OR REPLACE FUNCTION mox_injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'injected failure'; END $$");
        Execute("CREATE TRIGGER " + name + " BEFORE " + operation + " ON " + table + " FOR EACH ROW WHEN (" +
                condition + ") EXECUTE FUNCTION mox_injected_failure()");
    }
}

void SettingsTest::ExhaustIdentifiers(int idType) {
    // Sets the counter to 2147483647, the largest 32-bit signed value, leaving no larger
    // identifier of that type in range.
    Execute("UPDATE QEL_IDCOUNTER SET LASTID = 2147483647 WHERE IDTYPE = " + std::to_string(idType));
}

}  // namespace korva::test
