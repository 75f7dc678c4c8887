/*
 * Keeps the key columns of the product tables for KeyColumns lookups and applies the versioned
 * scripts to a database. Upgrade reads the version through Version, which first checks the
 * backend's own catalog for QEL_SCHEMAVERSION. It then refuses a newer database or an unknown
 * backend and switches a fresh SQLite database to WAL. Last, it splits each newer script into
 * statements and runs them, with the version update, in one transaction per script. One
 * odbc::Statement is reused throughout and closed after each query.
 */
#include "host/data/Schema.h"

#include <algorithm>

#include "base/Format.h"
#include "base/WideString.h"
#include "host/data/Odbc.h"
#include "host/data/QelDatabase.h"

namespace korva::host::data {

namespace {

struct TableKey {
    std::u16string_view table;
    std::vector<std::u16string> columns;
};

// A function-local static, built on the first call.
const std::vector<TableKey>& TableKeys() {
    static const std::vector<TableKey> keys = {
        {u"WRKSTATION", {u"ID"}},
        {u"MOX_DEVICE", {u"MOX_DEVICEID"}},
        {u"MOX_RECIPIENT", {u"MOX_RECIPIENTID"}},
        {u"MOX_RECIPIENTADDRESS", {u"MOX_RECIPIENTADDRESSID"}},
        {u"MOX_MESSAGE", {u"MOX_MESSAGEID"}},
        {u"MOX_MESSAGERECIPIENT", {u"MOX_MESSAGEID", u"MOX_RECIPIENTADDRESSID"}},
        {u"MOX_ALARMMESSAGELINK", {u"ALARMID", u"MOX_MESSAGEID", u"SENDWHEN"}},
        {u"QEL_IDCOUNTER", {u"IDTYPE"}},
        {u"QEL_CONFIG", {u"SETTINGID"}},
        {u"QEL_USER", {u"LOGINNAME"}},
        {u"QEL_USERPERMISSION", {u"LOGINNAME", u"PERMISSIONID"}},
        {u"QEL_AUDIT", {u"AUDITID"}},
    };
    return keys;
}

// The statements of a script: split at ';' ending a line, comment lines dropped.
std::vector<std::u16string> Statements(std::string_view script) {
    std::vector<std::u16string> statements;
    std::string current;
    std::size_t start = 0;
    // For example, "CREATE TABLE A (X INT);\n-- note\nCREATE TABLE B (Y INT)" yields two
    // statements; the last has no ';' but is kept because it is not blank. "A; B;" on one line
    // stays one statement, "A; B", and a "--" after code stays in it.
    while (start < script.size()) {
        auto end = script.find('\n', start);
        if (end == std::string_view::npos) end = script.size();
        std::string line(script.substr(start, end - start));
        // Skips past the '\n'; on the last line end equals size, so start passes size and the loop
        // ends.
        start = end + 1;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "--") == 0) continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        const bool last = !line.empty() && line.back() == ';';
        if (last) line.pop_back();
        current += line + "\n";
        if (last) {
            // The script text is UTF-8 and becomes UTF-16 for execution.
            statements.push_back(korva::base::FromUtf8(current));
            current.clear();
        }
    }
    if (current.find_first_not_of(" \t\r\n") != std::string::npos) statements.push_back(korva::base::FromUtf8(current));
    return statements;
}

bool HasVersionTable(CQelDatabase& db, odbc::Statement& statement) {
    if (db.GetBackend() == CQelDatabase::Backend::SQLite) {
        statement.Execute(u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                          {odbc::Param::Text(u"QEL_SCHEMAVERSION")});
    } else {
        // PostgreSQL folds our unquoted names to lower case.
        statement.Execute(
            u"SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = ?",
            {odbc::Param::Text(u"qel_schemaversion")});
    }
    const bool found = statement.Fetch() && statement.GetLong(1).value_or(0) > 0;
    statement.Close();
    return found;
}

}  // namespace

const std::vector<std::u16string>& KeyColumns(std::u16string_view table) {
    // A static empty vector, so that a reference can be returned for an unknown table; names
    // compare without regard to case.
    static const std::vector<std::u16string> none;
    for (const auto& key : TableKeys()) {
        if (korva::base::EqualsNoCase(key.table, table)) return key.columns;
    }
    return none;
}

// The scripts come in version order, so the last holds the highest version.
int Schema::CurrentVersion() { return Scripts().empty() ? 0 : Scripts().back().version; }

int Schema::Version(CQelDatabase& db) {
    if (!db.IsOpen()) throw CDBException(u"HY010", u"the database is not open");
    odbc::Statement statement(static_cast<SQLHDBC>(db.GetConnectionHandle()));
    // A database without the version table counts as version 0.
    if (!HasVersionTable(db, statement)) return 0;
    statement.Execute(u"SELECT MAX(VERSION) FROM QEL_SCHEMAVERSION", {});
    const int version = statement.Fetch() ? statement.GetLong(1).value_or(0) : 0;
    statement.Close();
    return version;
}

int Schema::Upgrade(CQelDatabase& db) { return Upgrade(db, Scripts()); }

int Schema::Upgrade(CQelDatabase& db, std::span<const Script> scripts) {
    const int before = Version(db);
    const int newest = scripts.empty() ? 0 : scripts.back().version;
    // A database at version 5 with scripts up to 4 throws here, before any script runs.
    if (before > newest)
        throw CDBException(u"HY000", korva::base::Format(u"the database has schema version %d, newer than this "
                                                         u"program's %d",
                                                         before, newest));
    const bool sqlite = db.GetBackend() == CQelDatabase::Backend::SQLite;
    if (!sqlite && db.GetBackend() != CQelDatabase::Backend::PostgreSQL)
        throw CDBException(u"HY000", u"the database is neither SQLite nor PostgreSQL: " + db.GetDatabaseName());
    odbc::Statement statement(static_cast<SQLHDBC>(db.GetConnectionHandle()));
    // Runs before any BeginTrans, since SQLite cannot switch to WAL inside a transaction.
    if (sqlite && before == 0) {
        // Readers then never block a writer of another program (the server beside the pages).
        statement.Execute(u"PRAGMA journal_mode = WAL", {});
        statement.Close();
    }
    for (const auto& script : scripts) {
        // Applied scripts are skipped: at version 2 with scripts 1 to 4, scripts 3 and 4 run, in
        // that order.
        if (script.version <= before) continue;
        db.BeginTrans();
        try {
            for (const auto& sql : Statements(sqlite ? script.sqlite : script.postgresql)) {
                statement.Execute(sql, {});
                statement.Close();
            }
            // Delete then insert leaves exactly one row, holding the new version.
            statement.Execute(u"DELETE FROM QEL_SCHEMAVERSION", {});
            statement.Execute(u"INSERT INTO QEL_SCHEMAVERSION (VERSION) VALUES (?)",
                              {odbc::Param::Long(script.version)});
            statement.Close();
            // One commit per script, so a failure in script 4 leaves the database at version 3.
            db.CommitTrans();
        } catch (...) {
            db.Rollback();
            throw;
        }
    }
    // The caller can compare the returned value with CurrentVersion to see whether anything ran.
    return before;
}

}  // namespace korva::host::data
