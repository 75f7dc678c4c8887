#pragma once
// Registry files (.reg): the text form in which settings are exchanged with the original
// platform, imported and exported by `mox reg`.
//
//     Windows Registry Editor Version 5.00          (or REGEDIT4)
//
//     [HKEY_LOCAL_MACHINE\SOFTWARE\Korva\Ostrel]    a key, created when missing
//     "SMTPAuthentication"="CRAM-MD5,LOGIN"         REG_SZ; \\ and \" inside the quotes
//     "DefaultKeyLength"=dword:00000080             REG_DWORD
//     "Blob"=hex:01,02,ff                           REG_BINARY
//     "LogFolder"=hex(2):25,00,48,00,00,00          REG_EXPAND_SZ bytes; hex(N): any type N
//     @="text"                                      the key's unnamed value
//     "Old"=-                                       deletes a value
//     [-HKEY_LOCAL_MACHINE\SOFTWARE\Korva\Gone]     deletes a key and everything below it
//     ; a comment
//
// Hex data continue on the next line after a trailing backslash. Roots are HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER (or HKLM and HKCU). A file is UTF-16LE with its byte-order mark, as
// the original writes version 5.00 files, or UTF-8 (with or without the mark); REGEDIT4 files
// without a mark are in the locale's character set, and their string data in hex(1), hex(2) and
// hex(7) are converted to UTF-16. A key below SOFTWARE\WOW6432Node of the local machine goes
// to the 32-bit view without that step, as the original's 64-bit editor writes 32-bit keys.

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsStore.h"

namespace korva::platform {

// A .reg file that cannot be imported; the text begins with "line N: ".
class CRegFileException : public CException {
    DECLARE_DYNAMIC(CRegFileException)
public:
    CRegFileException(int line, std::u16string_view message);
    int GetLine() const noexcept { return m_line; }

private:
    int m_line;
};

struct RegFileEntry {
    int line = 0;
    std::u16string name;                 // empty for the unnamed value (@)
    std::optional<SettingsValue> value;  // nullopt: delete the value
};

struct RegFileSection {
    int line = 0;
    SettingsRoot root = SettingsRoot::LocalMachine;
    std::optional<SettingsView> view;  // set by a WOW6432Node path
    std::u16string path;               // below the root, never empty
    bool remove = false;               // [-key]
    std::vector<RegFileEntry> entries;
};

class RegFile {
public:
    enum class Encoding { Utf8, Utf16 };
    static constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
    static constexpr std::string_view kVersion4Header = "REGEDIT4";

    // Reads a whole file's bytes. Throws CRegFileException at the first fault, naming its line.
    static RegFile Parse(std::string_view bytes);

    // Reads a .reg file from `in` and applies it, all or nothing, like Parse and Apply, but holds
    // only one line and one value in memory at a time, whatever the size of the file: a first
    // pass checks it, a second writes it. A stream that cannot seek (a pipe) is first copied to
    // a private temporary file. Throws CRegFileException or CSettingsException.
    static void Import(std::istream& in, SettingsView view = SettingsView::Bits32);

    // Applies every section in order, all or nothing: nothing is written unless everything is.
    // Sections without a WOW6432Node path go to `view`. Throws CSettingsException.
    void Apply(SettingsView view = SettingsView::Bits32) const;

    // The key at `path` below the root of `view` with everything under it, as a version 5.00
    // file: UTF-8 with LF line ends, or UTF-16LE with a byte-order mark and CR LF as the
    // original writes. nullopt when the key does not exist. An empty path exports the whole view
    // (only the header when the root's store was never written).
    // Throws CSettingsException for a name with a line break, which the format cannot hold.
    static std::optional<std::string> Export(SettingsRoot root, SettingsView view, std::u16string_view path,
                                             Encoding encoding = Encoding::Utf8);

    // One value as a .reg line without its line end: strings that read back unchanged as
    // "text", 4-byte REG_DWORD values as dword:, everything else as hex(N): bytes, wrapped
    // with trailing backslashes after 76 columns.
    static std::u16string FormatValue(std::u16string_view name, const SettingsValue& value);
    static std::u16string_view RootName(SettingsRoot root);

    // "HKEY_LOCAL_MACHINE\SOFTWARE\Korva" (or HKLM\..., HKEY_CURRENT_USER, HKCU) split into
    // its root and the path below it; nullopt when the text starts with no known root.
    static std::optional<std::pair<SettingsRoot, std::u16string>> SplitRoot(std::u16string_view text);
    // True when the text's first component names a registry root, one the store has or not
    // (HKEY_USERS, HKU, HKCR, ...): such a text is a key, never a path below a root or a file name.
    static bool StartsWithRootName(std::u16string_view text);
    // The refusal of a root the store does not have, naming it.
    static std::u16string UnknownRootMessage(std::u16string_view root);

    // The registry type named REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD (or sz, expand_sz,
    // binary, dword, any case); nullopt for another name.
    static std::optional<std::uint32_t> ParseTypeName(std::u16string_view name);
    static std::u16string TypeName(std::uint32_t type);
    // A value from its text form: strings as they are, a DWORD in decimal or 0x hexadecimal,
    // binary data as hexadecimal digits (pairs may be separated by blanks or commas). Throws
    // CInvalidArgException saying what is wrong.
    static SettingsValue ParseData(std::uint32_t type, std::u16string_view text);
    // A value's data as text: a string (expanded when `expand` and it is REG_EXPAND_SZ), a
    // DWORD in decimal, anything else as hexadecimal digits.
    static std::u16string FormatData(const SettingsValue& value, bool expand);

    const std::vector<RegFileSection>& Sections() const noexcept { return m_sections; }

private:
    std::vector<RegFileSection> m_sections;
};

}  // namespace korva::platform
