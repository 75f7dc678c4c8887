#include "host/app/InstallationSetup.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/Exception.h"
#include "base/PrivateFiles.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/Installation.h"
#include "host/data/QelDatabase.h"
#include "host/data/QelUserPermissionSet.h"
#include "host/data/QelUserSet.h"
#include "host/data/Schema.h"
#include "platform/InstallationKeys.h"
#include "platform/QelRegistry.h"

namespace korva::host {

namespace {

namespace fs = std::filesystem;
using korva::host::data::DataSource;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MakeFolder(const fs::path& folder) {
    std::error_code ec;
    const bool made = korva::base::CreatePrivateFolders(folder, ec);
    if (ec) throw CException(korva::base::FromUtf8("cannot create " + folder.string() + ": " + ec.message()));
    return made;
}

// The embedded database is made here, mode 0600, before the driver opens it: the driver would
// make it with the umask's mode, and SQLite gives its side files the database's mode.
void MakeDatabaseFile(const fs::path& file) {
    std::error_code ec;
    korva::base::CreatePrivateFile(file, ec);
    if (ec) throw CException(korva::base::FromUtf8("cannot create " + file.string() + ": " + ec.message()));
}

// Files are private whatever the folder's mode, but a folder that others may list shows what the
// installation holds, and files an older program made may be readable.
std::optional<std::string> FolderWarning(const fs::path& home) {
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0 || (st.st_mode & (S_IROTH | S_IXOTH)) == 0) return std::nullopt;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "the installation folder " + home.string() + " is open to other accounts (mode " + mode +
           "); 'chmod 700 " + home.string() + "' makes it private";
}

// Writes odbcinst.ini when it differs; true when it changed.
bool WriteDriverFile(const fs::path& home) {
    if (fs::exists(home / "odbcinst.ini") && ReadFile(home / "odbcinst.ini") == korva::host::data::DriverFileText())
        return false;
    korva::host::data::WriteDriverFile(home);
    return true;
}

// The installation's data source must be `source` or not exist yet; true when it must be written.
bool DataSourceMissing(const fs::path& home, const DataSource& source) {
    if (!fs::exists(home / "odbc.ini")) return true;
    if (ReadFile(home / "odbc.ini") != korva::host::data::DataSourceFileText("Korva", source))
        throw CInvalidArgException(korva::base::FromUtf8(
            "the installation in " + home.string() +
            " already has another data source \"Korva\" (odbc.ini); remove that file to point it elsewhere"));
    return false;
}

// The password file with the new password, in force only once a connection with it succeeded:
// a mistyped password never replaces a working one.
class PendingPassword {
public:
    PendingPassword(const fs::path& home, const DataSource& source, const std::string& password)
        : m_file(home / "pgpass"), m_pending(home / "pgpass.new") {
        std::error_code ec;
        fs::remove(m_pending, ec);
        if (fs::exists(m_file)) fs::copy_file(m_file, m_pending);
        korva::host::data::StorePostgreSQLPassword(m_pending, source, password);
        std::string before = ReadFile(m_file);
        std::string after = ReadFile(m_pending);
        m_changed = before != after;
        OPENSSL_cleanse(before.data(), before.size());
        OPENSSL_cleanse(after.data(), after.size());
        const char* current = std::getenv("PGPASSFILE");
        if (current != nullptr) m_saved = current;
        ::setenv("PGPASSFILE", m_pending.c_str(), 1);
    }
    PendingPassword(const PendingPassword&) = delete;
    PendingPassword& operator=(const PendingPassword&) = delete;
    ~PendingPassword() {
        Restore();
        std::error_code ec;
        fs::remove(m_pending, ec);
    }
    // Puts the new password in force; true when it differs from the stored one.
    bool Commit() {
        Restore();
        fs::rename(m_pending, m_file);
        return m_changed;
    }

private:
    void Restore() noexcept {
        if (m_saved.empty())
            ::unsetenv("PGPASSFILE");
        else
            ::setenv("PGPASSFILE", m_saved.c_str(), 1);
    }
    fs::path m_file;
    fs::path m_pending;
    std::string m_saved;
    bool m_changed = false;
};

std::int32_t RandomInstallationID() {
    unsigned char bytes[2];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw CException(u"the random generator failed");
    return 1 + ((bytes[0] << 8 | bytes[1]) % 32767);
}

bool EnsureInstallationID(std::int32_t& id) {
    CQelRegistry settings(FALSE);
    if (!settings.IsOpen()) throw CException(u"cannot open the installation's settings store");
    DWORD value = 0;
    if (settings.GetDWORDValue(u"QelDBID", value) && value != 0) {
        id = static_cast<std::int32_t>(value);
        return false;
    }
    id = RandomInstallationID();
    if (!settings.SetDWORDValue(u"QelDBID", static_cast<DWORD>(id)))
        throw CException(u"cannot write the installation identifier to the settings store");
    return true;
}

// An installation exists once it has a data source, an identifier or keys.
bool InstallationExists(const fs::path& home) {
    if (fs::exists(home / "odbc.ini")) return true;
    CQelRegistry settings;
    DWORD id = 0;
    std::u16string keyFile;
    return settings.GetDWORDValue(u"QelDBID", id) ||
           settings.GetStringValue(korva::crypto::InstallationKeys::kKeyFileSetting, keyFile);
}

// The keys of an existing installation must be readable. A missing key file is never replaced:
// it may be on a share that is not mounted or a disk that moved, and new keys would make every
// stored password unreadable for good.
void CheckKeyFile() {
    const fs::path file = korva::crypto::InstallationKeys::ConfiguredFile();
    try {
        korva::crypto::InstallationKeys::Load(file);
    } catch (const CException& e) {
        throw CException(korva::base::FromUtf8(
            std::string(e.what()) +
            ". mox init never replaces the keys of an installation, since every stored password would become "
            "unreadable: restore the file, point the setting KeyFile at it (mox reg set KeyFile REG_SZ PATH), or "
            "make new keys with 'mox keys create --force'"));
    }
}

bool EnsureKeyFile() {
    if (fs::exists(korva::crypto::InstallationKeys::ConfiguredFile())) return false;
    korva::crypto::CreateInstallationKeys(korva::crypto::InstallationKeys::DefaultFile());
    return true;
}

bool EnsureUser(CQelDatabase& db, const std::u16string& login) {
    bool changed = false;
    CQelUserSet users(&db);
    users.SetLoginNameFilter(login);
    users.Open();
    if (users.IsEOF()) {
        users.AddNew();
        users.m_LOGINNAME = login;
        users.Update();
        changed = true;
    }
    const auto granted = CAcsUser::ReadPermissions(db, login);
    CQelUserPermissionSet permissions(&db);
    permissions.Open();
    for (const auto permission : CAcsUser::ConfigurationPermissions()) {
        if (std::find(granted.begin(), granted.end(), permission) != granted.end()) continue;
        permissions.AddNew();
        permissions.m_LOGINNAME = login;
        permissions.m_PERMISSIONID = static_cast<std::int32_t>(permission);
        permissions.Update();
        changed = true;
    }
    return changed;
}

}  // namespace

InitResult InitInstallation(InitOptions& options) {
    struct Wipe {
        std::string& text;
        ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
    } wipe{options.password};

    InitResult result;
    const fs::path home = Installation::Home();
    DataSource source = options.source;
    if (source.backend == DataSource::Backend::SQLite && source.file.empty()) source.file = home / "korva.db";
    if (source.backend == DataSource::Backend::PostgreSQL && options.password.empty())
        throw CInvalidArgException(u"no PostgreSQL password on standard input");
    korva::host::data::ValidateDataSource(source);
    // Before anything changes: an account that may only read, or an installation whose keys are
    // gone, stops here.
    if (fs::exists(home) && ::access(home.c_str(), W_OK) != 0)
        throw CException(korva::base::FromUtf8("this account may only read the installation in " + home.string() +
                                               "; run mox init as its owner"));
    if (InstallationExists(home) || fs::exists(korva::crypto::InstallationKeys::ConfiguredFile())) CheckKeyFile();

    if (MakeFolder(home)) result.created.push_back("created the installation folder " + home.string());
    if (auto warning = FolderWarning(home)) result.warnings.push_back(*warning);
    MakeFolder(Installation::LogFolder());
    if (source.backend == DataSource::Backend::SQLite) MakeDatabaseFile(source.file);
    const bool writeDataSource = DataSourceMissing(home, source);
    const bool driversChanged = WriteDriverFile(home);

    // The data source and the password are written only once the database answers, so a failed
    // attempt can be repeated with corrected options and never spoils a working installation.
    korva::host::data::UseInstallationOdbcFiles();
    std::optional<PendingPassword> password;
    if (source.backend == DataSource::Backend::PostgreSQL) password.emplace(home, source, options.password);
    CQelDatabase db;
    db.OpenEx(korva::host::data::DriverConnectString(source), CQelDatabase::noOdbcDialog);
    if (password && password->Commit()) result.created.push_back("stored the PostgreSQL password in pgpass");
    password.reset();
    if (writeDataSource) korva::host::data::WriteDataSourceFile(home, "Korva", source);
    if (writeDataSource || driversChanged)
        result.created.push_back("wrote the ODBC data source \"Korva\" (odbc.ini, odbcinst.ini)");
    CQelDatabase(u"DSN=Korva;").Close();  // the data source works as written
    const int before = korva::host::data::Schema::Upgrade(db);
    const int now = korva::host::data::Schema::CurrentVersion();
    if (before == 0)
        result.created.push_back("created the schema, version " + std::to_string(now));
    else if (before < now)
        result.created.push_back("upgraded the schema from version " + std::to_string(before) + " to " +
                                 std::to_string(now));

    std::int32_t id = 0;
    if (EnsureInstallationID(id)) result.created.push_back("set the installation identifier QelDBID to " + std::to_string(id));
    if (EnsureKeyFile()) result.created.push_back("created the key file " + korva::crypto::InstallationKeys::ConfiguredFile().string());
    const std::u16string login = CAcsUser::CurrentLoginName();
    if (EnsureUser(db, login))
        result.created.push_back("gave user " + korva::base::ToUtf8(login) + " every configuration permission");
    return result;
}

}  // namespace korva::host
