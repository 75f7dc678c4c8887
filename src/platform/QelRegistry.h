#pragma once
// CQelRegistry: the one way the library reads and writes the product's settings outside the
// database. An object is one connection to one key of the settings store (SettingsStore.h),
// opened read-only or writable; through it string, 4-byte and byte-array values and sub-key
// names are read, written and deleted. No operation throws or shows anything: every failure is
// FALSE and leaves the object and the caller's out argument as they were.
//
// Reading a setting of the installation (the local-machine root, the product key):
//
//     CQelRegistry settings;                          // read-only, "SOFTWARE\\Korva\\Ostrel"
//     std::u16string order;                           // preset: a missing value leaves it as is
//     settings.GetStringValue(u"SMTPAuthentication", order);
//     DWORD keyLength = 40;
//     settings.GetDWORDValue(u"DefaultKeyLength", keyLength);
//
// Another key: CQelRegistry(TRUE, u"SOFTWARE\\Korva\\Ostrel\\Ports"); the current user's
// settings: CQelRegistry(TRUE, {}, HKEY_CURRENT_USER). Writing: CQelRegistry(FALSE), which
// creates the key when it is missing.
//
// Keys are looked up first in the 32-bit view and then in the 64-bit view; a writable
// connection creates a missing key in the 32-bit view. Strings are wide by default: UTF-16LE
// code units and one zero unit, stored as REG_SZ. The narrow mode stores the text in the
// process locale's character set and one zero byte, still as REG_SZ; a value written in one mode
// reads back correctly only in the same mode. A REG_EXPAND_SZ value is returned with its %NAME%
// references replaced from the environment.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/Object.h"
#include "base/WinTypes.h"

// A key handle: an open connection to one key of one settings file. The two predefined roots
// are never closed; every other handle is closed by CQelRegistry::CloseKey.
struct HKEY__;
using HKEY = HKEY__*;
extern HKEY const HKEY_CURRENT_USER;   // the user's settings file
extern HKEY const HKEY_LOCAL_MACHINE;  // the installation's settings file (in KORVA_HOME)

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

class CQelRegistry : public CObject {
    DECLARE_DYNAMIC(CQelRegistry)
public:
    // The product's key, used whenever an empty path is given.
    static constexpr std::u16string_view kDefaultKeyPath = u"SOFTWARE\\Korva\\Ostrel";

    // Stores the flag, then OpenConnection(keyPath, root).
    explicit CQelRegistry(BOOL readOnly = TRUE, std::u16string_view keyPath = {}, HKEY root = HKEY_LOCAL_MACHINE);
    CQelRegistry(const CQelRegistry&) = delete;
    CQelRegistry& operator=(const CQelRegistry&) = delete;
    ~CQelRegistry() override;

    // Closes the open key, then opens `keyPath` (the default path when empty) below `root`.
    // TRUE when the key is open; otherwise the object stays usable and every operation is FALSE.
    BOOL OpenConnection(std::u16string_view keyPath, HKEY root = HKEY_LOCAL_MACHINE);
    // Closes the open key and adopts `key`, which the object closes from then on.
    CQelRegistry& Attach(HKEY key);
    BOOL IsOpen() const noexcept { return m_key != nullptr; }
    BOOL IsReadOnly() const noexcept { return m_readOnly; }
    const std::u16string& GetKeyPath() const noexcept { return m_keyPath; }

    // Opens `path` below `root` (a predefined root or an open key): read-only in the 32-bit
    // view, else in the 64-bit view; writable by creating the key (with missing keys on the way)
    // in the 32-bit view, else in the 64-bit view. A key opened below an open key stays in that
    // key's view. The handle is closed with CloseKey.
    static bool OpenKey(HKEY root, std::u16string_view path, bool readOnly, HKEY& key);
    static void CloseKey(HKEY key) noexcept;

    // The text up to the first zero unit (zero byte in narrow mode), or all the data when they
    // hold none; REG_EXPAND_SZ expanded.
    BOOL GetStringValue(std::u16string_view name, std::u16string& value, bool wide = true) const;
    BOOL SetStringValue(std::u16string_view name, std::u16string_view value, bool wide = true);
    // Reads a value of at most 4 bytes into `value` (its low bytes when shorter), whatever its
    // type; a longer value is FALSE.
    BOOL GetDWORDValue(std::u16string_view name, DWORD& value) const;
    BOOL SetDWORDValue(std::u16string_view name, DWORD value);
    BOOL GetBinaryValue(std::u16string_view name, std::vector<std::uint8_t>& value) const;
    BOOL SetBinaryValue(std::u16string_view name, const std::vector<std::uint8_t>& value);
    BOOL DeleteValue(std::u16string_view name);
    // Empties `names`, then lists the sub-keys of the open key, or of `subKeyPath` below it.
    // FALSE when that sub-key does not exist; TRUE with an empty list when there are none.
    BOOL EnumSubKeys(std::vector<std::u16string>& names, std::u16string_view subKeyPath = {}) const;

    // TRUE when `path` below `root` exists in either view.
    static BOOL KeyExists(HKEY root, std::u16string_view path);
    // Starts `mox reg import FILE` (never through a shell) and does not wait for it; with
    // `wait` it sleeps 2000 ms before returning. TRUE when the program started. The program is
    // $KORVA_MOX when set, else the `mox` beside the running program, else `mox` on the PATH.
    static BOOL ImportRegFile(const std::filesystem::path& file, BOOL wait);

private:
    BOOL Write(std::u16string_view name, DWORD type, std::vector<std::uint8_t> data);

    HKEY m_key = nullptr;
    BOOL m_readOnly;
    std::u16string m_keyPath;
};

namespace korva::platform {

// Replaces every %NAME% whose variable is set with its value; a reference to an unset variable
// and a lone % stay as they are.
std::u16string ExpandEnvironmentStrings(std::u16string_view text);

}  // namespace korva::platform
