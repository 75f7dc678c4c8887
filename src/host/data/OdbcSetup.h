#pragma once
// Where unixODBC finds its configuration, and the installation's ODBC files.
//
// An installation (KORVA_HOME) holds its own odbcinst.ini (the drivers) and odbc.ini (the data
// source "Korva"); PostgreSQL passwords live in its pgpass file (mode 0600, the format of libpq's
// password file), never in odbc.ini or a command line. Nothing is read from or written to /etc or
// the user's ~/.odbc.ini.

#include <filesystem>
#include <optional>
#include <string>

namespace korva::host::data {

// Points unixODBC and libpq at the installation's files by setting
//   ODBCSYSINI = KORVA_HOME            (odbcinst.ini and odbc.ini),
//   ODBCINI    = KORVA_HOME/odbc.ini   (unixODBC would otherwise read ~/.odbc.ini of the account
//                                       in the password database),
//   PGPASSFILE = KORVA_HOME/pgpass.
// A variable that was set before the first call (by the user or the caller's environment) is left
// as it is. Programs call this at the start of main, before starting threads; the data layer calls
// it again before its first ODBC call, so a library user who forgets still gets the installation's
// files. Later calls follow a changed KORVA_HOME, but unixODBC keeps what it once read of a
// data source for the life of the process: a process works with one installation.
void UseInstallationOdbcFiles();
// The same, unless it was done before; the data layer's own call before its first ODBC call.
void UseInstallationOdbcFilesUnlessChosen();

// The driver names that the installation's odbcinst.ini defines.
inline constexpr char kSQLiteDriver[] = "SQLite3";
inline constexpr char kPostgreSQLDriver[] = "PostgreSQL Unicode";

// The database behind the data source "Korva".
struct DataSource {
    enum class Backend { SQLite, PostgreSQL };
    Backend backend = Backend::SQLite;
    std::filesystem::path file;  // SQLite: the database file
    std::string host;            // PostgreSQL: server, port, database and role
    int port = 5432;
    std::string database;
    std::string user;
};

// Raises CInvalidArgException when a value of `source` could change the meaning of an ini file or
// a connect string (line breaks, ';', '{', '}', '[', ']', '=' or a NUL), or is missing.
void ValidateDataSource(const DataSource& source);

// The text of odbcinst.ini with both drivers, and of odbc.ini with the one data source `name`.
std::string DriverFileText();
std::string DataSourceFileText(const std::string& name, const DataSource& source);
// The data source `name` as DataSourceFileText wrote it into `home`/odbc.ini; nullopt when the
// file or the section is missing or names another driver.
std::optional<DataSource> ReadDataSourceFile(const std::filesystem::path& home, const std::string& name);
// Write those texts to `home`, replacing earlier files.
void WriteDriverFile(const std::filesystem::path& home);
void WriteDataSourceFile(const std::filesystem::path& home, const std::string& name, const DataSource& source);
// Adds or replaces the line of `source`'s server, database and role in the password file
// `file` (libpq's format, mode 0600), for example KORVA_HOME/pgpass.
void StorePostgreSQLPassword(const std::filesystem::path& file, const DataSource& source, const std::string& password);

// `connect` as this account can use it. SQLite reads a database in write-ahead-log mode only
// with its side files (-wal, -shm), and an account that may only read the database's folder
// cannot make them. When they are missing, no program has the database open and the file holds
// everything, so for such an account a data source of the SQLite driver ("DSN=Korva;") opens
// as an unchanging file (writes are refused). Any other connect string comes back as it is.
std::u16string ConnectStringForThisAccount(const std::u16string& connect);

// A connect string for `source` that names the driver directly (no data source), without any
// password; PostgreSQL takes the password from the pgpass file.
std::u16string DriverConnectString(const DataSource& source);

}  // namespace korva::host::data
