#include "platform/RegFile.h"

#include <algorithm>
#include <map>
#include <memory>

#include "base/Format.h"
#include "base/WideString.h"
#include "platform/QelRegistry.h"

namespace korva::platform {

IMPLEMENT_DYNAMIC(CRegFileException, CException)

CRegFileException::CRegFileException(int line, std::u16string_view message)
    : CException(korva::base::Format(u"line %d: %s", line, message)), m_line(line) {}

namespace {

using korva::base::EqualsNoCase;
using korva::base::Format;
using korva::base::FromUtf8;
using korva::base::ToUtf8;

constexpr std::size_t kWrapColumn = 76;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A number of 1 to `maxDigits` hexadecimal digits.
std::optional<std::uint32_t> ParseHex(std::u16string_view digits, std::size_t maxDigits) {
    if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

std::u16string HexByte(std::uint8_t b) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    return {kDigits[b >> 4], kDigits[b & 15]};
}

bool IsUtf8CodeSet() {
    const std::u16string codeset = FromUtf8(korva::base::AnsiCodeSet());
    return EqualsNoCase(codeset, u"UTF-8") || EqualsNoCase(codeset, u"UTF8");
}

// Splits at CR LF, LF or CR.
template <typename View>
std::vector<View> SplitLines(View text) {
    std::vector<View> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The file's lines as wide text, decoded by its byte-order mark and header.
std::vector<std::u16string> DecodeLines(std::string_view bytes) {
    std::vector<std::u16string> lines;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        bytes.remove_prefix(2);
        if (bytes.size() % 2 != 0) throw CRegFileException(1, u"the UTF-16 text ends in half a character");
        std::u16string text;
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        }
        for (const auto line : SplitLines(std::u16string_view(text))) lines.emplace_back(line);
        return lines;
    }
    bool ansi = false;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    } else {
        const auto first = SplitLines(bytes);
        ansi = !first.empty() && first.front() == RegFile::kVersion4Header;
    }
    const bool utf8 = !ansi || IsUtf8CodeSet();
    int number = 0;
    for (const auto line : SplitLines(bytes)) {
        ++number;
        if (!utf8) {
            lines.push_back(korva::base::FromAnsi(line));
            continue;
        }
        std::u16string decoded = FromUtf8(line);
        if (ToUtf8(decoded) != line) throw CRegFileException(number, u"the text is not valid UTF-8");
        lines.push_back(std::move(decoded));
    }
    return lines;
}

// String data of a REGEDIT4 file are in the locale's character set; the store keeps UTF-16.
std::vector<std::uint8_t> AnsiToUtf16(const std::vector<std::uint8_t>& data) {
    std::u16string text;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != 0) continue;
        text += korva::base::FromAnsi(std::string(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                  data.begin() + static_cast<std::ptrdiff_t>(i)));
        if (i < data.size()) text.push_back(u'\0');
        start = i + 1;
    }
    auto bytes = korva::base::ToUtf16LeBytes(text);
    bytes.resize(bytes.size() - 2);  // the zero units are those of the data
    return bytes;
}

class Parser {
public:
    explicit Parser(std::string_view bytes) : m_lines(DecodeLines(bytes)) {}

    std::vector<RegFileSection> Parse() {
        while (m_index < m_lines.size() && TrimBlanks(m_lines[m_index]).empty()) ++m_index;
        const std::u16string_view header = m_index < m_lines.size() ? TrimBlanks(m_lines[m_index]) : u"";
        if (header == FromUtf8(RegFile::kVersion4Header)) {
            m_version4 = true;
        } else if (header != FromUtf8(RegFile::kVersion5Header)) {
            Fail(u"not a registry file: it must begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
        }
        std::vector<RegFileSection> sections;
        for (++m_index; m_index < m_lines.size(); ++m_index) {
            const std::u16string_view text = TrimBlanks(m_lines[m_index]);
            if (text.empty() || text.front() == u';') continue;
            if (text.front() == u'[') {
                sections.push_back(ParseKey(text));
            } else if (text.front() == u'"' || text.front() == u'@') {
                if (sections.empty()) Fail(u"a value before the first [key] line");
                if (sections.back().remove) Fail(u"a value under a key that is being deleted");
                sections.back().entries.push_back(ParseValue(text));
            } else {
                Fail(u"expected a [key] line, a \"name\"=value or @=value line, or a ; comment");
            }
        }
        return sections;
    }

private:
    [[noreturn]] void Fail(std::u16string_view message) const {
        throw CRegFileException(static_cast<int>(m_index + 1), message);
    }

    RegFileSection ParseKey(std::u16string_view text) {
        if (text.back() != u']') Fail(u"a key line must end with ]");
        RegFileSection section;
        section.line = static_cast<int>(m_index + 1);
        std::u16string_view inner = text.substr(1, text.size() - 2);
        if (!inner.empty() && inner.front() == u'-') {
            section.remove = true;
            inner.remove_prefix(1);
        }
        auto split = RegFile::SplitRoot(inner);
        if (!split) {
            const std::u16string_view root = inner.substr(0, inner.find(u'\\'));
            Fail(RegFile::UnknownRootMessage(root));
        }
        section.root = split->first;
        if (!SettingsStore::IsValidPath(split->second)) Fail(Format(u"invalid key path \"%s\"", inner));
        auto names = SettingsStore::SplitPath(split->second);
        if (names.empty()) Fail(u"a key below the root is needed");
        if (section.root == SettingsRoot::LocalMachine && names.size() >= 2 && EqualsNoCase(names[0], u"SOFTWARE") &&
            EqualsNoCase(names[1], u"WOW6432Node")) {
            section.view = SettingsView::Bits32;
            names.erase(names.begin() + 1);
        }
        for (const auto& name : names) section.path += (section.path.empty() ? u"" : u"\\") + name;
        return section;
    }

    // A quoted text with \\ and \" escapes, starting at text[pos] == '"'; pos ends after it.
    std::u16string ParseQuoted(std::u16string_view text, std::size_t& pos) const {
        std::u16string out;
        for (++pos; pos < text.size(); ++pos) {
            const char16_t c = text[pos];
            if (c == u'"') {
                ++pos;
                return out;
            }
            if (c == u'\\') {
                if (++pos >= text.size() || (text[pos] != u'\\' && text[pos] != u'"')) {
                    Fail(u"unknown escape in a quoted text: write \\\\ for a backslash and \\\" for a quotation mark");
                }
            }
            out.push_back(text[pos]);
        }
        Fail(u"the quoted text has no closing quotation mark");
    }

    RegFileEntry ParseValue(std::u16string_view text) {
        RegFileEntry entry;
        entry.line = static_cast<int>(m_index + 1);
        std::size_t pos = 0;
        if (text.front() == u'@') {
            pos = 1;
        } else {
            entry.name = ParseQuoted(text, pos);
        }
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos >= text.size() || text[pos] != u'=') Fail(u"expected = after the value name");
        const std::u16string_view data = TrimBlanks(text.substr(pos + 1));

        if (!data.empty() && data.front() == u'"') {
            std::size_t end = 0;
            const std::u16string value = ParseQuoted(data, end);
            if (end != data.size()) Fail(u"unexpected text after the closing quotation mark");
            entry.value = SettingsValue{REG_SZ, korva::base::ToUtf16LeBytes(value)};
        } else if (data == u"-") {
            // deletion: no value
        } else if (StartsNoCase(data, u"dword:")) {
            const auto number = ParseHex(data.substr(6), 8);
            if (!number) Fail(u"dword: needs 1 to 8 hexadecimal digits");
            entry.value = SettingsValue::FromDword(*number);
        } else if (StartsNoCase(data, u"hex")) {
            entry.value = ParseHexValue(data.substr(3));
        } else {
            Fail(u"unknown value data: expected \"text\", dword:, hex:, hex(N): or -");
        }
        return entry;
    }

    // After "hex": ":" or "(N):", then bytes, continued on following lines after a backslash.
    SettingsValue ParseHexValue(std::u16string_view rest) {
        SettingsValue value{REG_BINARY, {}};
        if (!rest.empty() && rest.front() == u'(') {
            const std::size_t close = rest.find(u')');
            const auto type = close == std::u16string_view::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
            if (!type) Fail(u"hex(N): needs a hexadecimal type number");
            value.type = *type;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != u':') Fail(u"expected : after hex or hex(N)");
        std::u16string list(TrimBlanks(rest.substr(1)));
        const std::size_t first = m_index;
        while (!list.empty() && list.back() == u'\\') {
            list.pop_back();
            if (m_index + 1 >= m_lines.size()) {
                m_index = first;
                Fail(u"the file ends inside continued hex data");
            }
            ++m_index;
            list += TrimBlanks(m_lines[m_index]);
        }
        if (!TrimBlanks(list).empty()) {
            std::u16string_view items(list);
            while (true) {
                const std::size_t comma = items.find(u',');
                const auto byte = ParseHex(TrimBlanks(items.substr(0, comma)), 2);
                if (!byte) Fail(u"hex data must be two-digit hexadecimal bytes separated by commas");
                value.data.push_back(static_cast<std::uint8_t>(*byte));
                if (comma == std::u16string_view::npos) break;
                items.remove_prefix(comma + 1);
            }
        }
        if (m_version4 && (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ)) {
            value.data = AnsiToUtf16(value.data);
        }
        return value;
    }

    std::vector<std::u16string> m_lines;
    std::size_t m_index = 0;
    bool m_version4 = false;
};

std::u16string Quote(std::u16string_view text) {
    std::u16string out = u"\"";
    for (const char16_t c : text) {
        if (c == u'\\' || c == u'"') out.push_back(u'\\');
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

// The string a REG_SZ value holds, when writing it as "text" reads back the same bytes.
std::optional<std::u16string> PrintableString(const SettingsValue& value) {
    if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) return std::nullopt;
    const std::u16string text = korva::base::FromUtf16LeBytes(value.data);
    if ((text.size() + 1) * 2 != value.data.size()) return std::nullopt;  // a zero unit inside
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') return std::nullopt;
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (low) return std::nullopt;
        if (high) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        }
    }
    return text;
}

// A .reg file has no way to write a line break inside a name.
void CheckName(std::u16string_view name, const std::u16string& path) {
    if (name.find_first_of(u"\r\n") != std::u16string_view::npos) {
        throw CSettingsException(Format(u"The name \"%s\" in %s holds a line break, which a .reg file cannot hold",
                                        name, path));
    }
}

void ExportKey(SettingsStore& store, SettingsStore::KeyId key, const std::u16string& path, std::u16string_view root,
               std::u16string& out) {
    if (!path.empty()) {
        CheckName(path, path);
        out += u"[" + std::u16string(root) + u"\\" + path + u"]\n";
        for (const auto& value : store.Values(key)) {
            CheckName(value.name, path);
            out += RegFile::FormatValue(value.name, value.value) + u"\n";
        }
        out += u"\n";
    }
    for (const auto& [child, name] : store.SubKeys(key)) {
        ExportKey(store, child, path.empty() ? name : path + u"\\" + name, root, out);
    }
}

}  // namespace

RegFile RegFile::Parse(std::string_view bytes) {
    RegFile file;
    file.m_sections = Parser(bytes).Parse();
    return file;
}

void RegFile::Apply(SettingsView view) const {
    // Stores are opened and locked in one fixed order, so two imports never wait on each other.
    std::map<SettingsRoot, std::shared_ptr<SettingsStore>> stores;
    for (const auto& section : m_sections) stores.emplace(section.root, nullptr);
    std::vector<std::unique_ptr<SettingsStore::Transaction>> transactions;
    for (auto& [root, store] : stores) {
        store = SettingsStore::Open(root, SettingsStore::OpenMode::Create);
        transactions.push_back(std::make_unique<SettingsStore::Transaction>(*store));
    }
    for (const auto& section : m_sections) {
        auto& store = *stores.at(section.root);
        const auto top = SettingsStore::RootOf(section.view.value_or(view));
        if (section.remove) {
            store.DeleteKeyTree(top, section.path);
            continue;
        }
        const auto key = store.CreateKey(top, section.path);
        for (const auto& entry : section.entries) {
            if (entry.value) {
                store.SetValue(key, entry.name, *entry.value);
            } else {
                store.DeleteValue(key, entry.name);
            }
        }
    }
    for (auto& transaction : transactions) transaction->Commit();
}

std::optional<std::string> RegFile::Export(SettingsRoot root, SettingsView view, std::u16string_view path,
                                           Encoding encoding) {
    if (!SettingsStore::IsValidPath(path)) return std::nullopt;
    const auto names = SettingsStore::SplitPath(path);
    const auto store = SettingsStore::Open(root, SettingsStore::OpenMode::Existing);
    // A root always exists; without a store it is empty.
    if (!store && !names.empty()) return std::nullopt;
    std::u16string text = FromUtf8(kVersion5Header) + u"\n\n";
    if (store) {
        // The key's path with the names as they were created.
        SettingsStore::KeyId key = SettingsStore::RootOf(view);
        std::u16string shown;
        for (const auto& name : names) {
            const auto child = store->FindKey(key, name);
            if (!child) return std::nullopt;
            key = *child;
            shown += (shown.empty() ? u"" : u"\\") + store->KeyName(key);
        }
        ExportKey(*store, key, shown, RootName(root), text);
    }

    if (encoding == Encoding::Utf8) return ToUtf8(text);
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        if (c == u'\n') bytes += std::string("\r\0", 2);
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string RegFile::FormatValue(std::u16string_view name, const SettingsValue& value) {
    std::u16string line = (name.empty() ? u"@" : Quote(name)) + u"=";
    if (const auto text = PrintableString(value)) return line + Quote(*text);
    if (const auto number = value.AsDword(); number && value.type == REG_DWORD) {
        return line + Format(u"dword:%08x", *number);
    }
    line += value.type == REG_BINARY ? u"hex:" : Format(u"hex(%x):", value.type);
    std::size_t column = line.size();
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::u16string item = HexByte(value.data[i]);
        if (i + 1 < value.data.size()) item.push_back(u',');
        if (column + item.size() > kWrapColumn) {
            line += u"\\\n  ";
            column = 2;
        }
        line += item;
        column += item.size();
    }
    return line;
}

std::u16string_view RegFile::RootName(SettingsRoot root) {
    return root == SettingsRoot::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

std::optional<std::pair<SettingsRoot, std::u16string>> RegFile::SplitRoot(std::u16string_view text) {
    const std::size_t slash = text.find(u'\\');
    const std::u16string_view root = text.substr(0, slash);
    const std::u16string rest(slash == std::u16string_view::npos ? u"" : text.substr(slash + 1));
    if (EqualsNoCase(root, u"HKEY_LOCAL_MACHINE") || EqualsNoCase(root, u"HKLM")) {
        return std::pair(SettingsRoot::LocalMachine, rest);
    }
    if (EqualsNoCase(root, u"HKEY_CURRENT_USER") || EqualsNoCase(root, u"HKCU")) {
        return std::pair(SettingsRoot::CurrentUser, rest);
    }
    return std::nullopt;
}

bool RegFile::StartsWithRootName(std::u16string_view text) {
    const std::u16string_view root = text.substr(0, text.find(u'\\'));
    if (StartsNoCase(root, u"HKEY_")) return true;
    for (const auto* abbreviation : {u"HKLM", u"HKCU", u"HKU", u"HKCR", u"HKCC"}) {
        if (EqualsNoCase(root, abbreviation)) return true;
    }
    return false;
}

std::u16string RegFile::UnknownRootMessage(std::u16string_view root) {
    return Format(u"unknown root \"%s\": settings live under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER", root);
}

std::optional<std::uint32_t> RegFile::ParseTypeName(std::u16string_view name) {
    if (StartsNoCase(name, u"REG_")) name.remove_prefix(4);
    if (EqualsNoCase(name, u"SZ")) return REG_SZ;
    if (EqualsNoCase(name, u"EXPAND_SZ")) return REG_EXPAND_SZ;
    if (EqualsNoCase(name, u"BINARY")) return REG_BINARY;
    if (EqualsNoCase(name, u"DWORD")) return REG_DWORD;
    return std::nullopt;
}

std::u16string RegFile::TypeName(std::uint32_t type) {
    switch (type) {
        case REG_NONE: return u"REG_NONE";
        case REG_SZ: return u"REG_SZ";
        case REG_EXPAND_SZ: return u"REG_EXPAND_SZ";
        case REG_BINARY: return u"REG_BINARY";
        case REG_DWORD: return u"REG_DWORD";
        case REG_MULTI_SZ: return u"REG_MULTI_SZ";
        case REG_QWORD: return u"REG_QWORD";
        default: return Format(u"type %u", type);
    }
}

SettingsValue RegFile::ParseData(std::uint32_t type, std::u16string_view text) {
    if (type == REG_SZ || type == REG_EXPAND_SZ) return {type, korva::base::ToUtf16LeBytes(text)};
    text = TrimBlanks(text);
    if (type == REG_DWORD) {
        std::optional<std::uint32_t> number;
        if (StartsNoCase(text, u"0x")) {
            number = ParseHex(text.substr(2), 8);
        } else if (!text.empty() && text.size() <= 10 && std::all_of(text.begin(), text.end(), [](char16_t c) {
                       return c >= u'0' && c <= u'9';
                   })) {
            const std::uint64_t wide = std::stoull(ToUtf8(text));
            if (wide <= 0xFFFFFFFFu) number = static_cast<std::uint32_t>(wide);
        }
        if (!number) throw CInvalidArgException(Format(u"\"%s\" is not a 32-bit number (decimal, or hexadecimal after 0x)", text));
        return SettingsValue::FromDword(*number);
    }
    SettingsValue value{type, {}};
    std::u16string digits;
    for (const char16_t c : text) {
        if (IsBlank(c) || c == u',') continue;
        if (HexDigit(c) < 0) throw CInvalidArgException(Format(u"\"%s\" is not a hexadecimal digit", std::u16string(1, c)));
        digits.push_back(c);
    }
    if (digits.size() % 2 != 0) throw CInvalidArgException(u"binary data need an even number of hexadecimal digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        value.data.push_back(static_cast<std::uint8_t>(HexDigit(digits[i]) << 4 | HexDigit(digits[i + 1])));
    }
    return value;
}

std::u16string RegFile::FormatData(const SettingsValue& value, bool expand) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        const std::u16string text = korva::base::FromUtf16LeBytes(value.data);
        return expand && value.type == REG_EXPAND_SZ ? ExpandEnvironmentStrings(text) : text;
    }
    if (const auto number = value.AsDword(); number && value.type == REG_DWORD) return Format(u"%u", *number);
    std::u16string hex;
    for (const auto b : value.data) hex += HexByte(b);
    return hex;
}

}  // namespace korva::platform
