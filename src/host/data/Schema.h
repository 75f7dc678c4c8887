#pragma once
// The product database's tables: their key columns, and the versioned scripts in schema/ that
// create and upgrade them on SQLite and PostgreSQL.

#include <span>
#include <string>
#include <string_view>
#include <vector>

class CQelDatabase;

namespace korva::host::data {

// The key columns of a table of the product database, in key order; empty for a table this
// library does not know (such a table is read-only to the record sets).
const std::vector<std::u16string>& KeyColumns(std::u16string_view table);

class Schema {
public:
    // One upgrade step: the statements that bring version - 1 to version, per database.
    // Statements are separated by ';' at the end of a line; "--" starts a comment line.
    struct Script {
        int version;
        std::string_view sqlite;
        std::string_view postgresql;
    };

    // The scripts of schema/, built into the library, in version order.
    static std::span<const Script> Scripts();
    // The version that Scripts() lead to.
    static int CurrentVersion();

    // The schema version of `db`; 0 for a database without our tables.
    static int Version(CQelDatabase& db);
    // Runs every script above the database's version, each in its own transaction together with
    // the new version number, and returns the version found before. A database newer than the
    // scripts raises CDBException, as does a failing statement (its version is then not changed).
    static int Upgrade(CQelDatabase& db);
    static int Upgrade(CQelDatabase& db, std::span<const Script> scripts);
};

}  // namespace korva::host::data
