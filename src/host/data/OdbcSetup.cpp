/*
 * Confines unixODBC and libpq to one installation's configuration. Under a mutex it sets their
 * environment variables, but only those the process did not already have. It writes the
 * installation's odbcinst.ini, odbc.ini and pgpass by atomic replacement with mode 0600, and it
 * reads the data source back from odbc.ini. Values bound for those files or a driver connect
 * string first pass ValidateDataSource, which refuses characters that would change their
 * structure. ConnectStringForThisAccount reads the ini files through unixODBC, wherever the
 * variables point.
 */
#include "host/data/OdbcSetup.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <odbcinst.h>
#include <openssl/crypto.h>

#include "base/Exception.h"
#include "base/WideString.h"
#include "host/app/Installation.h"

namespace korva::host::data {

namespace {

// SQLite waits this long (ms) for another program's write to finish before reporting it busy.
constexpr int kSQLiteBusyTimeoutMs = 30000;

// userSet records whether the variable existed at the first Choose, so later calls never overwrite
// a value the user supplied but do replace their own earlier one.
struct Variable {
    const char* name;
    bool userSet = false;
};

// A function-local static, so the mutex exists before its first use whatever the order of static
// initialization.
std::mutex& SetupMutex() {
    static std::mutex m;
    return m;
}

// Writes `text` to `path` through a temporary file and a rename, with the given mode.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    const auto temporary = path.string() + ".tmp";
    // The temporary sits beside the target, so the rename stays on one file system and replaces
    // the target in one step. open applies its mode only when creating the file, filtered by the
    // umask, so fchmod then sets the mode outright, also on a leftover temporary.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw CException(korva::base::FromUtf8("cannot write " + temporary));
    ::fchmod(fd, mode);
    std::size_t done = 0;
    // write may store fewer bytes than asked or be interrupted, so it repeats from where it
    // stopped.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw CException(korva::base::FromUtf8("cannot write " + temporary));
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is synced before the rename makes it visible under the real name.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(temporary.c_str(), path.c_str()) != 0)
        throw CException(korva::base::FromUtf8("cannot replace " + path.string()));
}

// An empty value counts as missing. The refused characters end a line, a connect-string pair or an
// ini section or key, so a host such as "db;Driver=x" is rejected.
void CheckValue(const std::string& value, const char* what) {
    if (value.empty()) throw CInvalidArgException(korva::base::FromUtf8(std::string(what) + " is missing"));
    for (const char c : value) {
        if (c == '\n' || c == '\r' || c == ';' || c == '{' || c == '}' || c == '[' || c == ']' || c == '=' ||
            c == '\0')
            throw CInvalidArgException(
                korva::base::FromUtf8(std::string(what) + " contains a character that ODBC settings cannot hold"));
    }
}

// libpq's password file escapes ':' and '\' with a backslash.
std::string PgPassField(const std::string& value) {
    // A user "a:b" becomes "a\:b", so a colon inside a field does not split it.
    std::string out;
    for (const char c : value) {
        if (c == ':' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

namespace {

// Set by the first Choose and never cleared; UseInstallationOdbcFilesUnlessChosen reads it to skip
// later calls.
bool g_chosen = false;  // under SetupMutex

// Must run under SetupMutex. The first call records which variables were already set, and every
// call then points the others at the current installation home, values[i] pairing with
// variables[i].
void Choose() {
    static Variable variables[] = {{"ODBCSYSINI"}, {"ODBCINI"}, {"PGPASSFILE"}};
    if (!g_chosen) {
        for (auto& v : variables) v.userSet = std::getenv(v.name) != nullptr;
        g_chosen = true;
    }
    const auto home = korva::host::Installation::Home();
    const std::string values[] = {home.string(), (home / "odbc.ini").string(), (home / "pgpass").string()};
    for (std::size_t i = 0; i < std::size(variables); ++i) {
        if (!variables[i].userSet) ::setenv(variables[i].name, values[i].c_str(), 1);
    }
}

}  // namespace

// Repeats the choice on every call, following a changed installation home.
void UseInstallationOdbcFiles() {
    std::lock_guard lock(SetupMutex());
    Choose();
}

// Chooses only if nothing chose before, leaving an earlier UseInstallationOdbcFiles as it was.
void UseInstallationOdbcFilesUnlessChosen() {
    std::lock_guard lock(SetupMutex());
    if (!g_chosen) Choose();
}

// SQLite needs only its file path; PostgreSQL needs host, database and user free of refused
// characters and a port from 1 to 65535. The password is checked elsewhere.
void ValidateDataSource(const DataSource& source) {
    if (source.backend == DataSource::Backend::SQLite) {
        CheckValue(source.file.string(), "the database file");
        return;
    }
    CheckValue(source.host, "the PostgreSQL host");
    CheckValue(source.database, "the PostgreSQL database");
    CheckValue(source.user, "the PostgreSQL user");
    if (source.port < 1 || source.port > 65535) throw CInvalidArgException(u"the PostgreSQL port is not 1 to 65535");
}

std::string DriverFileText() {
    std::ostringstream text;
    // The section names are the same driver constants that DataSourceFileText and
    // DriverConnectString name, which keeps them in step with this file.
    text << "# ODBC drivers of this installation, written by mox init.\n"
         << "[" << kSQLiteDriver << "]\nDescription=SQLite 3 ODBC driver\nDriver=libsqlite3odbc.so\n\n"
         << "[" << kPostgreSQLDriver << "]\nDescription=PostgreSQL ODBC driver (Unicode)\nDriver=psqlodbcw.so\n";
    return text.str();
}

void WriteDriverFile(const std::filesystem::path& home) {
    WriteFileAtomically(home / "odbcinst.ini", DriverFileText(), 0600);
}

std::string DataSourceFileText(const std::string& name, const DataSource& source) {
    // Validated here because a value with a line break or '[' would add keys or sections to
    // odbc.ini.
    ValidateDataSource(source);
    CheckValue(name, "the data source name");
    std::ostringstream text;
    text << "# The data source of this installation, written by mox init.\n[" << name << "]\n";
    if (source.backend == DataSource::Backend::SQLite) {
        text << "Driver=" << kSQLiteDriver << "\nDatabase=" << source.file.string()
             << "\nTimeout=" << kSQLiteBusyTimeoutMs << "\n";
    } else {
        // The password is in the pgpass file beside this one.
        text << "Driver=" << kPostgreSQLDriver << "\nServername=" << source.host << "\nPort=" << source.port
             << "\nDatabase=" << source.database << "\nUsername=" << source.user << "\n";
    }
    return text.str();
}

// The section header must match exactly, letter case included. Lines split at the first '='
// without trimming, so it reads the form DataSourceFileText writes, and a repeated key keeps its
// last value.
std::optional<DataSource> ReadDataSourceFile(const std::filesystem::path& home, const std::string& name) {
    std::ifstream in(home / "odbc.ini");
    if (!in) return std::nullopt;
    std::map<std::string, std::string> values;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            inSection = line == "[" + name + "]";
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    DataSource source;
    // values[] adds an empty entry for a missing key, so a missing Driver falls through to nullopt
    // and a missing Port becomes 0 through atoi.
    if (values["Driver"] == kSQLiteDriver) {
        source.backend = DataSource::Backend::SQLite;
        source.file = values["Database"];
    } else if (values["Driver"] == kPostgreSQLDriver) {
        source.backend = DataSource::Backend::PostgreSQL;
        source.host = values["Servername"];
        source.port = std::atoi(values["Port"].c_str());
        source.database = values["Database"];
        source.user = values["Username"];
    } else {
        return std::nullopt;
    }
    return source;
}

void WriteDataSourceFile(const std::filesystem::path& home, const std::string& name, const DataSource& source) {
    WriteFileAtomically(home / "odbc.ini", DataSourceFileText(name, source), 0600);
}

void StorePostgreSQLPassword(const std::filesystem::path& file, const DataSource& source,
                             const std::string& password) {
    ValidateDataSource(source);
    if (password.find_first_of("\r\n") != std::string::npos)
        throw CInvalidArgException(u"the password contains a line break");
    // Each earlier line starting with this escaped prefix is dropped and the new one appended, so
    // one server, port, database and role keep one password; a missing file yields only the new
    // line.
    const std::string prefix = PgPassField(source.host) + ":" + std::to_string(source.port) + ":" +
                               PgPassField(source.database) + ":" + PgPassField(source.user) + ":";
    std::string kept;
    if (std::ifstream in(file); in) {
        std::string line;
        while (std::getline(in, line)) {
            if (line.compare(0, prefix.size(), prefix) != 0) kept += line + "\n";
        }
    }
    std::string text = kept + prefix + PgPassField(password) + "\n";
    WriteFileAtomically(file, text, 0600);
    // Wipes this copy of the whole file text, which holds the password, before its memory is
    // released.
    OPENSSL_cleanse(text.data(), text.size());
}

std::u16string DriverConnectString(const DataSource& source) {
    ValidateDataSource(source);
    std::string text;
    if (source.backend == DataSource::Backend::SQLite) {
        // No value needs braces, since ValidateDataSource refused ';', '{', '}' and '='.
        text = std::string("Driver=") + kSQLiteDriver + ";Database=" + source.file.string() +
               ";Timeout=" + std::to_string(kSQLiteBusyTimeoutMs) + ";";
    } else {
        text = std::string("Driver=") + kPostgreSQLDriver + ";Servername=" + source.host +
               ";Port=" + std::to_string(source.port) + ";Database=" + source.database + ";Username=" + source.user +
               ";";
    }
    return korva::base::FromUtf8(text);
}

namespace {

// A value of the data source `dsn` in the ini files unixODBC reads.
std::string DataSourceValue(const std::string& dsn, const char* key) {
    char value[4096] = {};
    // A missing or empty key yields an empty string.
    if (SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini") <= 0) return {};
    return value;
}

// A file name as the path of an SQLite URI: the characters that end or escape a path there are
// percent-encoded.
std::string UriPath(const std::string& path) {
    // "/data/50%.db" becomes "/data/50%25.db"; every other character passes unchanged.
    std::string out;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::u16string ConnectStringForThisAccount(const std::u16string& connect) {
    // Only a bare data source: "DSN=name;" (the form every record set's connect string takes).
    const std::string text = korva::base::ToUtf8(connect);
    // Matches "DSN=" in any letter case with at least one character after it; anything else, such
    // as a driver connect string, comes back unchanged.
    if (text.size() < 5 || strncasecmp(text.c_str(), "DSN=", 4) != 0) return connect;
    std::string dsn = text.substr(4);
    if (!dsn.empty() && dsn.back() == ';') dsn.pop_back();
    // Separators in the name mean the string holds more than a bare data source, which is left
    // alone.
    if (dsn.find_first_of(";={}") != std::string::npos) return connect;
    // Cheapest test first: every look-up in the ini files reads them again.
    const std::filesystem::path file = DataSourceValue(dsn, "Database");
    if (file.empty() || !file.is_absolute()) return connect;
    std::error_code ec;
    // Returned unchanged when the account can write the folder, cannot read the file, finds a -shm
    // file, or the data source is not the SQLite driver. exists with an error code reports false
    // on error instead of throwing.
    if (::access(file.parent_path().c_str(), W_OK) == 0 || ::access(file.c_str(), R_OK) != 0 ||
        std::filesystem::exists(file.string() + "-shm", ec) || DataSourceValue(dsn, "Driver") != kSQLiteDriver)
        return connect;
    // "DSN=Korva" with database /srv/k.db becomes
    // "DSN=Korva;Database=file:/srv/k.db?immutable=1;"; connect has at least five characters here,
    // so back() is valid.
    return connect + (connect.back() == u';' ? u"" : u";") +
           korva::base::FromUtf8("Database=file:" + UriPath(file.string()) + "?immutable=1;");
}

}  // namespace korva::host::data
