#pragma once
// The settings store: the registry's stand-in. Each root (the installation's settings, a user's
// settings) is one SQLite file holding a tree of keys with typed, named values, in two views
// (32-bit and 64-bit) that are separate trees, as on the original platform.
//
// Keys and value names compare without regard to case and keep the case they were created with.
// Names are kept as UTF-8, so an unpaired UTF-16 surrogate in a name becomes U+FFFD.
// Value data are kept byte for byte as the original stored them (a wide string as UTF-16LE code
// units and one zero unit, a REG_DWORD as 4 little-endian bytes), so layouts carry over.
//
// Several processes may read and write one file at once: every write runs in an immediate
// SQLite transaction and waits for a busy file up to a time-out, so no write is lost. The files
// are created with mode 0600 in folders created with mode 0700.
//
// Most code reads settings through CQelRegistry (QelRegistry.h); this class is the store behind
// it, used directly by the .reg import and export and by `mox reg`.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Exception.h"

namespace korva::platform {

enum class SettingsRoot { LocalMachine, CurrentUser };
enum class SettingsView { Bits32 = 32, Bits64 = 64 };

// A value as stored: its registry type number and its bytes.
struct SettingsValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    // A REG_DWORD value: 4 bytes, little-endian.
    static SettingsValue FromDword(std::uint32_t number);
    // The number held by exactly 4 bytes of data, whatever the type.
    std::optional<std::uint32_t> AsDword() const;

    friend bool operator==(const SettingsValue&, const SettingsValue&) = default;
};

struct NamedSettingsValue {
    std::u16string name;
    SettingsValue value;
};

// A store could not be opened, read or written; the text names the file and the cause.
class CSettingsException : public CException {
    DECLARE_DYNAMIC(CSettingsException)
public:
    using CException::CException;
};

class SettingsStore {
public:
    using KeyId = std::int64_t;

    enum class OpenMode {
        Existing,  // open only a file that exists; its folder is never created
        Create,    // create the file (and its folders) when missing
    };

    // The file of a root: the installation's "settings.db" in KORVA_HOME for the local machine;
    // for the current user "korva/settings.db" in $XDG_CONFIG_HOME, or in ~/.config without it.
    static std::filesystem::path FileOf(SettingsRoot root);

    // Opens a store file. Returns null when the mode is Existing and the file does not exist.
    // Throws CSettingsException when the file cannot be opened or is not a settings store.
    static std::shared_ptr<SettingsStore> Open(const std::filesystem::path& file, OpenMode mode);
    static std::shared_ptr<SettingsStore> Open(SettingsRoot root, OpenMode mode) { return Open(FileOf(root), mode); }

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    ~SettingsStore();

    const std::filesystem::path& File() const noexcept { return m_file; }

    // The top key of a view.
    static KeyId RootOf(SettingsView view) noexcept;

    // The registry's limits: a key name of at most 255 characters, keys at most 512 levels below
    // a view's top key, a value name of at most 16,383 characters.
    static constexpr std::size_t kMaxKeyNameLength = 255;
    static constexpr std::size_t kMaxDepth = 512;
    static constexpr std::size_t kMaxValueNameLength = 16383;

    // A path is backslash-separated key names below a key: no empty names (one trailing
    // backslash is allowed), none longer than 255 characters, at most 512 of them. The empty
    // path is the key itself.
    static bool IsValidPath(std::u16string_view path);
    // Splits a valid path into its key names.
    static std::vector<std::u16string> SplitPath(std::u16string_view path);

    // The key at `path` below `parent`; nullopt when it (or the path) does not exist.
    std::optional<KeyId> FindKey(KeyId parent, std::u16string_view path);
    // The key at `path` below `parent`, created with every missing key on the way.
    // Throws CSettingsException for an invalid path, a key that would lie more than 512 levels
    // below the view's top key, or a failed write.
    KeyId CreateKey(KeyId parent, std::u16string_view path);
    // Deletes the key at `path` below `parent` with everything under it; false when it did not
    // exist. The path must not be empty (a view's top key cannot be deleted).
    bool DeleteKeyTree(KeyId parent, std::u16string_view path);
    bool KeyExists(KeyId key);

    // The key looked up in `view`, or first in the 32-bit and then in the 64-bit view.
    std::optional<std::pair<KeyId, SettingsView>> FindKeyInViews(std::u16string_view path,
                                                                 std::optional<SettingsView> view = std::nullopt);
    // The key's name as it was created; empty for a view's top key.
    std::u16string KeyName(KeyId key);

    // The key's direct sub-keys with their names, in case-insensitive order.
    std::vector<std::pair<KeyId, std::u16string>> SubKeys(KeyId key);
    std::vector<std::u16string> SubKeyNames(KeyId key);
    // The key's values, in case-insensitive order of their names.
    std::vector<NamedSettingsValue> Values(KeyId key);

    // nullopt when the key has no such value (or no longer exists).
    std::optional<SettingsValue> QueryValue(KeyId key, std::u16string_view name);
    // Creates or replaces a value; a replaced value keeps the case of its name. Throws
    // CSettingsException for a name longer than 16,383 characters, when the key no longer exists
    // or when the write fails.
    void SetValue(KeyId key, std::u16string_view name, const SettingsValue& value);
    // False when there was no such value.
    bool DeleteValue(KeyId key, std::u16string_view name);

    // An immediate write transaction: other writers wait until it ends. Rolled back unless
    // committed. Store operations inside it join it instead of committing on their own.
    class Transaction {
    public:
        explicit Transaction(SettingsStore& store);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        void Commit();

    private:
        SettingsStore& m_store;
        bool m_active = false;
    };

private:
    class Statement;
    // One use of a prepared statement: binds, steps, reads columns, and resets it when it ends.
    class Query {
    public:
        explicit Query(Statement& statement);
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;
        ~Query();
        Query& Bind(std::int64_t value);
        Query& Bind(std::string_view text);
        Query& BindBlob(const std::vector<std::uint8_t>& data);
        bool Step();  // true while a row is available
        void Run();   // runs a statement that returns no rows
        std::int64_t Int(int column) const;
        std::u16string Text(int column) const;
        std::vector<std::uint8_t> Blob(int column) const;

    private:
        void Check(int rc);
        Statement& m_statement;
        int m_next = 1;
    };

    SettingsStore(std::filesystem::path file, sqlite3* db);

    void Execute(const char* sql);
    Query Prepare(const char* sql);
    [[noreturn]] void Fail(std::u16string_view what) const;
    bool InTransaction() const noexcept;
    void CreateSchema();
    std::optional<KeyId> FindChild(KeyId parent, std::u16string_view name);
    // How many levels the key lies below its view's top key (0 for the top key).
    std::size_t Depth(KeyId key);

    std::filesystem::path m_file;
    sqlite3* m_db;
    std::map<const char*, std::unique_ptr<Statement>> m_statements;  // keyed by the SQL literal
};

}  // namespace korva::platform
