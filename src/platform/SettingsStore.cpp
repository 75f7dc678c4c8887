/*
 * Keeps a tree of keys with typed, named values in one SQLite file. Open optionally creates the
 * file with private modes, opens the connection, sets the busy wait and foreign keys, and builds
 * or checks the schema. Each SQL text is prepared once and cached by its literal's pointer; each
 * use goes through a short-lived Query that binds parameters in order, steps, reads columns and
 * resets the statement when destroyed. Paths are resolved name by name through FindChild on
 * upper-cased folds. Multi-statement writes run inside a Transaction that joins any open one, and
 * every failure becomes a CSettingsException naming the file.
 */
#include "platform/SettingsStore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/Format.h"
#include "base/PrivateFiles.h"
#include "base/WideString.h"
#include "host/app/Installation.h"

namespace korva::platform {

IMPLEMENT_DYNAMIC(CSettingsException, CException)

namespace {

using korva::base::FromUtf8;
using korva::base::ToUtf8;

// Written into the file as user_version; CreateSchema rejects any file whose user_version differs,
// so a file at format 2 throws instead of being read.
constexpr int kSchemaVersion = 1;
// How long a write waits for another process's transaction to end.
constexpr int kBusyTimeoutMs = 10000;
// The fixed ids of the two views' top keys.
constexpr SettingsStore::KeyId kRoot32 = 1;
// These must match the two rows kSchema inserts with ids 1 and 2.
constexpr SettingsStore::KeyId kRoot64 = 2;

// Every statement is idempotent, so running it on a file that already has the tables changes
// nothing. The two top keys have a NULL parent, and SQLite treats NULLs as distinct under UNIQUE,
// so both can share the empty name. ON DELETE CASCADE only acts while foreign keys are on for the
// connection.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id     INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name   TEXT NOT NULL,
  fold   TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS vals(
  key  INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES (1, NULL, '', ''), (2, NULL, '', '');
PRAGMA user_version = 1;
)sql";

// Names are matched through their upper-case form, as the registry matches them.
std::string Fold(std::u16string_view name) { return ToUtf8(korva::base::ToUpper(name)); }

// XDG_CONFIG_HOME is used only when it is an absolute path; otherwise HOME, then the account's
// home from the password database, then /tmp, with .config appended. E.g. XDG_CONFIG_HOME=cfg and
// HOME=/home/u give /home/u/.config.
std::filesystem::path UserConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw != nullptr ? pw->pw_dir : "/tmp";
    }
    return std::filesystem::path(home) / ".config";
}

// Creates the folders of `file` (mode 0700) and the file itself (mode 0600) when missing, so
// that SQLite never creates it with the process's default mode.
void CreateFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto folder = file.parent_path();
    // A bare file name has no folder part, so folder creation is skipped and ec stays clear.
    if (!folder.empty()) korva::base::CreatePrivateFolders(folder, ec);
    if (ec) {
        throw CSettingsException(
            korva::base::Format(u"Cannot create the folder %s: %s", folder.string(), FromUtf8(ec.message())));
    }
    // A file that exists is left alone: an account that may only read it is told so on opening.
    korva::base::CreatePrivateFile(file, ec);
    if (ec) {
        throw CSettingsException(
            korva::base::Format(u"Cannot create the settings file %s: %s", file.string(), FromUtf8(ec.message())));
    }
}

}  // namespace

// A prepared statement, kept for reuse by the store.
class SettingsStore::Statement {
public:
    // A failed prepare throws through Fail, so make_unique in Prepare never completes and the
    // cache slot stays empty, to be prepared again on the next use.
    Statement(SettingsStore& store, const char* sql) : m_store(store) {
        if (sqlite3_prepare_v2(store.m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) store.Fail(u"prepare");
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Finalizing frees the statement; the store must do this for every Statement before it closes
    // the connection.
    ~Statement() { sqlite3_finalize(m_stmt); }

private:
    friend class SettingsStore::Query;
    SettingsStore& m_store;
    sqlite3_stmt* m_stmt = nullptr;
};

SettingsStore::Query::Query(Statement& statement) : m_statement(statement) {}

// Resetting ends the statement's read of the file, so that other connections may write.
SettingsStore::Query::~Query() {
    sqlite3_reset(m_statement.m_stmt);
    // Clearing the bindings means the next Query starts from unbound parameters rather than the
    // previous call's values.
    sqlite3_clear_bindings(m_statement.m_stmt);
}

SettingsStore::Query& SettingsStore::Query::Bind(std::int64_t value) {
    // SQLite numbers parameters from 1, which is why m_next starts at 1; each Bind takes the next
    // number, so calls must follow the order of the ? marks.
    Check(sqlite3_bind_int64(m_statement.m_stmt, m_next++, value));
    return *this;
}

SettingsStore::Query& SettingsStore::Query::Bind(std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass
    // temporaries such as Fold(name) that are destroyed before Step runs in a separate statement.
    Check(sqlite3_bind_text(m_statement.m_stmt, m_next++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

// vals.data is NOT NULL, so a NULL bound for an empty value would make SetValue fail.
SettingsStore::Query& SettingsStore::Query::BindBlob(const std::vector<std::uint8_t>& data) {
    // A zero-length blob must still be a blob, not NULL.
    Check(sqlite3_bind_blob(m_statement.m_stmt, m_next++, data.empty() ? "" : static_cast<const void*>(data.data()),
                            static_cast<int>(data.size()), SQLITE_TRANSIENT));
    return *this;
}

// Any other result, including a file still busy after the time-out, throws through Fail, which
// never returns.
bool SettingsStore::Query::Step() {
    const int rc = sqlite3_step(m_statement.m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_statement.m_store.Fail(u"step");
}

// Steps until SQLITE_DONE; any rows produced are dropped.
void SettingsStore::Query::Run() {
    while (Step()) {
    }
}

std::int64_t SettingsStore::Query::Int(int column) const { return sqlite3_column_int64(m_statement.m_stmt, column); }

// A NULL column gives a null pointer and thus an empty string; the length is taken from
// sqlite3_column_bytes rather than from a terminating zero.
std::u16string SettingsStore::Query::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.m_stmt, column));
    return FromUtf8(text != nullptr ? std::string_view(text, sqlite3_column_bytes(m_statement.m_stmt, column)) : "");
}

// A zero-length blob comes back as a null pointer, which gives an empty vector.
std::vector<std::uint8_t> SettingsStore::Query::Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement.m_stmt, column));
    const int size = sqlite3_column_bytes(m_statement.m_stmt, column);
    return data != nullptr ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>{};
}

void SettingsStore::Query::Check(int rc) {
    if (rc != SQLITE_OK) m_statement.m_store.Fail(u"bind");
}

// Low byte first: 0x12345678 becomes the bytes 78 56 34 12, with type 4.
SettingsValue SettingsValue::FromDword(std::uint32_t number) {
    return {4, {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)}};
}

// Data of 3 or 5 bytes give nullopt; the bytes 78 56 34 12 give 0x12345678.
std::optional<std::uint32_t> SettingsValue::AsDword() const {
    if (data.size() != 4) return std::nullopt;
    return std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
           std::uint32_t{data[3]} << 24;
}

std::filesystem::path SettingsStore::FileOf(SettingsRoot root) {
    if (root == SettingsRoot::LocalMachine) return korva::host::Installation::Home() / "settings.db";
    return UserConfigHome() / "korva" / "settings.db";
}

std::shared_ptr<SettingsStore> SettingsStore::Open(const std::filesystem::path& file, OpenMode mode) {
    std::error_code ec;
    if (mode == OpenMode::Create) {
        CreateFile(file);
    } else if (!std::filesystem::exists(file, ec)) {
        return nullptr;
    }
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE SQLite creates no file here; a file this account cannot write is
    // opened read-only rather than failing.
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // A handle may come back even on failure; its message is more precise than the bare code's
        // text, and it must still be closed.
        const std::u16string reason = FromUtf8(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw CSettingsException(korva::base::Format(u"Cannot open the settings file %s: %s", file.string(), reason));
    }
    // In Existing mode a read-only file is accepted for reading; only Create, which is used to
    // write, refuses it up front.
    if (mode == OpenMode::Create && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw CSettingsException(korva::base::Format(
            u"The settings file %s may only be read by this account; nothing was written", file.string()));
    }
    std::shared_ptr<SettingsStore> store(new SettingsStore(file, db));
    // Set before CreateSchema so that its BEGIN IMMEDIATE waits out another process's write
    // instead of failing at once.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Foreign keys are a per-connection setting; without it deleting a key would leave its
    // sub-keys and values behind and SetValue could write under a deleted key.
    store->Execute("PRAGMA foreign_keys = ON");
    store->CreateSchema();
    return store;
}

SettingsStore::SettingsStore(std::filesystem::path file, sqlite3* db) : m_file(std::move(file)), m_db(db) {}

SettingsStore::~SettingsStore() {
    // sqlite3_close refuses a connection with unfinalized statements, and the map member would
    // otherwise be destroyed only after this body.
    m_statements.clear();
    sqlite3_close(m_db);
}

void SettingsStore::CreateSchema() {
    auto version = [this] {
        auto stmt = Prepare("PRAGMA user_version");
        return stmt.Step() ? stmt.Int(0) : 0;
    };
    // The check outside the lock lets a store that already has the schema skip taking the write
    // lock.
    if (version() == 0) {
        // Another process may be creating it at the same moment: decide inside the write lock.
        Transaction transaction(*this);
        if (version() == 0) Execute(kSchema);
        transaction.Commit();
    }
    if (const auto found = version(); found != kSchemaVersion) {
        throw CSettingsException(korva::base::Format(
            u"The settings file %s has format %d; this program reads format %d", m_file.string(), found,
            kSchemaVersion));
    }
}

void SettingsStore::Fail(std::u16string_view what) const {
    throw CSettingsException(korva::base::Format(u"Settings file %s: %s (%s)", m_file.string(),
                                                 FromUtf8(sqlite3_errmsg(m_db)), what));
}

// sqlite3_exec runs every statement in the text, which kSchema needs; the message it allocates
// must be released with sqlite3_free.
void SettingsStore::Execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::u16string text = FromUtf8(message != nullptr ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw CSettingsException(korva::base::Format(u"Settings file %s: %s", m_file.string(), text));
    }
}

// The cache is keyed by the pointer, not the text: each call site passes its own string literal,
// which lives as long as the program, so one call site keeps reusing one prepared statement.
SettingsStore::Query SettingsStore::Prepare(const char* sql) {
    auto& slot = m_statements[sql];
    if (!slot) slot = std::make_unique<Statement>(*this, sql);
    return Query(*slot);
}

// SQLite leaves autocommit mode exactly while a BEGIN is open, which tells Transaction whether to
// join an outer transaction.
bool SettingsStore::InTransaction() const noexcept { return sqlite3_get_autocommit(m_db) == 0; }

SettingsStore::KeyId SettingsStore::RootOf(SettingsView view) noexcept {
    return view == SettingsView::Bits32 ? kRoot32 : kRoot64;
}

// Only one trailing backslash is dropped: "A\B\" checks as A and B and passes, while "A\\" and
// "A\\B" leave an empty name and fail, as does a 256-character name or a 513th name.
bool SettingsStore::IsValidPath(std::u16string_view path) {
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    if (path.empty()) return true;
    std::size_t depth = 0;
    for (std::size_t start = 0;;) {
        // find returns npos after the last separator; min clamps it to the end so the last name is
        // measured too.
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        const std::size_t length = end - start;
        if (length == 0 || length > kMaxKeyNameLength || ++depth > kMaxDepth) return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

// Applies no checks of its own and drops one trailing backslash, as IsValidPath does, so both see
// the same names.
std::vector<std::u16string> SettingsStore::SplitPath(std::u16string_view path) {
    std::vector<std::u16string> names;
    if (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    if (path.empty()) return names;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find(u'\\', start), path.size());
        names.emplace_back(path.substr(start, end - start));
        if (end == path.size()) return names;
        start = end + 1;
    }
}

// Matches on fold, so "software" finds a key created as "Software"; UNIQUE(parent, fold) allows at
// most one row.
std::optional<SettingsStore::KeyId> SettingsStore::FindChild(KeyId parent, std::u16string_view name) {
    auto stmt = Prepare("SELECT id FROM keys WHERE parent = ? AND fold = ?");
    stmt.Bind(parent).Bind(Fold(name));
    if (!stmt.Step()) return std::nullopt;
    return stmt.Int(0);
}

// Walks parent links up to the top key and counts the rows: a top key gives 1 row and depth 0, a
// key two levels below it gives 3 rows and depth 2.
std::size_t SettingsStore::Depth(KeyId key) {
    auto stmt = Prepare(
        "WITH RECURSIVE up(id, parent) AS (SELECT id, parent FROM keys WHERE id = ? "
        "UNION ALL SELECT keys.id, keys.parent FROM keys JOIN up ON keys.id = up.parent) "
        "SELECT count(*) - 1 FROM up");
    stmt.Bind(key);
    return stmt.Step() ? static_cast<std::size_t>(stmt.Int(0)) : 0;
}

bool SettingsStore::KeyExists(KeyId key) {
    auto stmt = Prepare("SELECT 1 FROM keys WHERE id = ?");
    stmt.Bind(key);
    return stmt.Step();
}

// The parent is checked even for the empty path, which returns the parent itself; the walk stops
// at the first name not found.
std::optional<SettingsStore::KeyId> SettingsStore::FindKey(KeyId parent, std::u16string_view path) {
    if (!IsValidPath(path)) return std::nullopt;
    std::optional<KeyId> key = parent;
    if (!KeyExists(parent)) return std::nullopt;
    for (const auto& name : SplitPath(path)) {
        key = FindChild(*key, name);
        if (!key) break;
    }
    return key;
}

SettingsStore::KeyId SettingsStore::CreateKey(KeyId parent, std::u16string_view path) {
    if (!IsValidPath(path)) {
        throw CSettingsException(korva::base::Format(u"Invalid key path \"%s\"", path));
    }
    // Holding the write lock across the check, the depth and the inserts keeps other processes
    // from deleting the parent or adding the same child meanwhile.
    Transaction transaction(*this);
    if (!KeyExists(parent)) {
        throw CSettingsException(korva::base::Format(u"Settings file %s: the key was deleted", m_file.string()));
    }
    const auto names = SplitPath(path);
    // The limit holds for the whole path from the top: a tree deeper than that could be built key
    // by key, but its export would not import again.
    if (const std::size_t depth = Depth(parent) + names.size(); depth > kMaxDepth) {
        throw CSettingsException(korva::base::Format(u"The key \"%s\" would lie %u levels deep; keys go at most %u levels deep",
                                                     path, depth, kMaxDepth));
    }
    // Keys already on the way are reused with their stored case; only missing ones are inserted,
    // with the case given here.
    KeyId key = parent;
    for (const auto& name : names) {
        if (const auto child = FindChild(key, name)) {
            key = *child;
            continue;
        }
        Prepare("INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)").Bind(key).Bind(ToUtf8(name)).Bind(Fold(name)).Run();
        // keys.id is an INTEGER PRIMARY KEY and so the rowid, which makes the last inserted rowid
        // the new key's id.
        key = sqlite3_last_insert_rowid(m_db);
    }
    transaction.Commit();
    return key;
}

bool SettingsStore::DeleteKeyTree(KeyId parent, std::u16string_view path) {
    // An empty path or a lone backslash splits to nothing and would name the parent itself, so
    // false is returned without deleting.
    if (SplitPath(path).empty()) return false;
    Transaction transaction(*this);
    // Looked up inside the transaction, so the key found is still the one deleted.
    const auto key = FindKey(parent, path);
    if (!key) return false;
    // The foreign keys cascade to every sub-key and value.
    Prepare("DELETE FROM keys WHERE id = ?").Bind(*key).Run();
    transaction.Commit();
    return true;
}

std::optional<std::pair<SettingsStore::KeyId, SettingsView>> SettingsStore::FindKeyInViews(
    std::u16string_view path, std::optional<SettingsView> view) {
    // The 32-bit view is tried first, so a path present in both views yields the 32-bit key unless
    // `view` names the 64-bit one.
    for (const auto candidate : {SettingsView::Bits32, SettingsView::Bits64}) {
        if (view && *view != candidate) continue;
        if (const auto key = FindKey(RootOf(candidate), path)) return std::pair(*key, candidate);
    }
    return std::nullopt;
}

std::u16string SettingsStore::KeyName(KeyId key) {
    auto stmt = Prepare("SELECT name FROM keys WHERE id = ?");
    stmt.Bind(key);
    return stmt.Step() ? stmt.Text(0) : std::u16string();
}

std::vector<std::pair<SettingsStore::KeyId, std::u16string>> SettingsStore::SubKeys(KeyId key) {
    // Ordering by fold sorts without regard to case: "alpha" comes before "Beta".
    auto stmt = Prepare("SELECT id, name FROM keys WHERE parent = ? ORDER BY fold");
    stmt.Bind(key);
    std::vector<std::pair<KeyId, std::u16string>> keys;
    while (stmt.Step()) keys.emplace_back(stmt.Int(0), stmt.Text(1));
    return keys;
}

std::vector<std::u16string> SettingsStore::SubKeyNames(KeyId key) {
    std::vector<std::u16string> names;
    for (auto& [id, name] : SubKeys(key)) names.push_back(std::move(name));
    return names;
}

std::vector<NamedSettingsValue> SettingsStore::Values(KeyId key) {
    auto stmt = Prepare("SELECT name, type, data FROM vals WHERE key = ? ORDER BY fold");
    stmt.Bind(key);
    std::vector<NamedSettingsValue> values;
    while (stmt.Step()) {
        // The stored type number is narrowed back to 32 bits; the data come back byte for byte.
        values.push_back({stmt.Text(0), {static_cast<std::uint32_t>(stmt.Int(1)), stmt.Blob(2)}});
    }
    return values;
}

std::optional<SettingsValue> SettingsStore::QueryValue(KeyId key, std::u16string_view name) {
    auto stmt = Prepare("SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    stmt.Bind(key).Bind(Fold(name));
    if (!stmt.Step()) return std::nullopt;
    return SettingsValue{static_cast<std::uint32_t>(stmt.Int(0)), stmt.Blob(1)};
}

// Runs as one statement, so outside a Transaction it commits on its own. The update leaves the
// name column alone, which is how a replaced value keeps its first case.
void SettingsStore::SetValue(KeyId key, std::u16string_view name, const SettingsValue& value) {
    if (name.size() > kMaxValueNameLength) {
        throw CSettingsException(korva::base::Format(u"A value name of %u characters is too long; names have at most %u",
                                                     name.size(),
                                                     kMaxValueNameLength));
    }
    // A key deleted meanwhile fails the foreign key, so the value is not written into nowhere.
    Prepare(
        "INSERT INTO vals(key, name, fold, type, data) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
        .Bind(key)
        .Bind(ToUtf8(name))
        .Bind(Fold(name))
        .Bind(static_cast<std::int64_t>(value.type))
        .BindBlob(value.data)
        .Run();
}

// sqlite3_changes counts the rows changed by the last statement, so 0 means no value matched the
// folded name.
bool SettingsStore::DeleteValue(KeyId key, std::u16string_view name) {
    Prepare("DELETE FROM vals WHERE key = ? AND fold = ?").Bind(key).Bind(Fold(name)).Run();
    return sqlite3_changes(m_db) > 0;
}

// A nested Transaction stays inactive, so its Commit and destructor do nothing and the outermost
// one commits or rolls back.
SettingsStore::Transaction::Transaction(SettingsStore& store) : m_store(store) {
    if (!store.InTransaction()) {
        store.Execute("BEGIN IMMEDIATE");
        m_active = true;
    }
}

SettingsStore::Transaction::~Transaction() {
    // The result is ignored because a destructor may run while an exception unwinds and must not
    // throw.
    if (m_active) sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SettingsStore::Transaction::Commit() {
    if (!m_active) return;
    // m_active is cleared only after COMMIT succeeds, so a failed COMMIT is still rolled back by
    // the destructor.
    m_store.Execute("COMMIT");
    m_active = false;
}

}  // namespace korva::platform
