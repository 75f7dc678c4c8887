/*
 * Reads and writes .reg text for the settings stores. LineReader turns a byte stream into wide
 * lines: UTF-16 after an FF FE mark, locale text for an unmarked REGEDIT4 file in a non-UTF-8
 * locale, and UTF-8 otherwise. Parser checks each line and feeds sections and their entries, in
 * file order, to a SectionSink. RegFile::Parse collects them into m_sections. Import parses twice,
 * first with RootCollector to check the file and learn its roots, then with SectionWriter, which
 * writes inside one transaction per store, committed at the end. Export walks a key tree with
 * ExportKey and FormatValue, and the remaining static helpers parse and format root names, type
 * names and single values.
 */
#include "platform/RegFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <streambuf>
#include <utility>

#include "base/Format.h"
#include "base/SystemError.h"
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

// FormatValue breaks hex data onto a continuation line when an item would pass this column.
constexpr std::size_t kWrapColumn = 76;

// Only space and tab count as blanks; any other whitespace stays part of the text.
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
    // At most 8 digits fill 32 bits, so the shift never overflows; with maxDigits 2, "2a" gives
    // 42, while "" and "123" give nullopt.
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
    // High nibble then low, in lowercase: 0xA5 becomes "a5".
    return {kDigits[b >> 4], kDigits[b & 15]};
}

bool IsUtf8CodeSet() {
    // Both spellings of the code-set name are accepted, in any case.
    const std::u16string codeset = FromUtf8(korva::base::AnsiCodeSet());
    return EqualsNoCase(codeset, u"UTF-8") || EqualsNoCase(codeset, u"UTF8");
}

// The lines of a .reg file as wide text, one at a time, decoded by the file's byte-order mark and
// header: only the current line is held, whatever the size of the file.
class LineReader {
public:
    explicit LineReader(std::streambuf& in) : m_in(in) {
        // Peek(1) runs only after a leading 0xFF; clearing m_pending drops the mark, so Get starts
        // reading after it.
        if (Peek(0) == 0xFF && Peek(1) == 0xFE) {
            m_form = Form::Utf16;
            m_pending.clear();
        } else if (Peek(0) == 0xEF && Peek(1) == 0xBB && Peek(2) == 0xBF) {
            m_pending.clear();
        } else {
            // Without a mark, the peeked bytes stay in m_pending and Get returns them first, so
            // nothing is lost.
            m_sniffFirstLine = true;
        }
    }

    // The next line without its line end (CR LF, LF or CR); false after the last one.
    bool Next(std::u16string& line) {
        line.clear();
        if (m_form == Form::Utf16) return NextUtf16(line);
        std::string bytes;
        if (!NextBytes(bytes)) return false;
        // The line is counted before it is decoded, so a decoding error names this line.
        ++m_number;
        if (m_sniffFirstLine) {
            // REGEDIT4 files without a mark are in the locale's character set.
            m_sniffFirstLine = false;
            // The raw bytes of the first line are compared with the header; in a UTF-8 locale,
            // decoding as UTF-8 already matches the locale.
            if (bytes == RegFile::kVersion4Header && !IsUtf8CodeSet()) m_form = Form::Ansi;
        }
        if (m_form == Form::Ansi) {
            line = korva::base::FromAnsi(bytes);
            return true;
        }
        line = FromUtf8(bytes);
        // Invalid sequences do not survive the round trip, so any difference means the bytes were
        // not valid UTF-8.
        if (ToUtf8(line) != bytes) throw CRegFileException(m_number, u"the text is not valid UTF-8");
        return true;
    }

    // The number of the line last returned, counting from 1.
    int Number() const noexcept { return m_number; }

private:
    enum class Form { Utf8, Utf16, Ansi };
    static constexpr int kEnd = std::char_traits<char>::eof();
    static constexpr int kNothingHeld = -2;

    // Looks ahead without consuming: the bytes seen are kept in m_pending.
    int Peek(std::size_t index) {
        // Used only by the constructor, before any Get, so m_pendingAt is still 0.
        while (m_pending.size() <= index) {
            const int c = m_in.sbumpc();
            if (c == kEnd) return kEnd;
            m_pending.push_back(static_cast<char>(c));
        }
        return static_cast<unsigned char>(m_pending[index]);
    }

    int Get() {
        // The pending bytes are replayed once, then reading continues from the stream.
        if (m_pendingAt < m_pending.size()) return static_cast<unsigned char>(m_pending[m_pendingAt++]);
        return m_in.sbumpc();
    }

    int GetUnit() {
        const int low = Get();
        if (low == kEnd) return kEnd;
        const int high = Get();
        // The line has not been counted yet, hence m_number + 1.
        if (high == kEnd) throw CRegFileException(m_number + 1, u"the UTF-16 text ends in half a character");
        // Low byte first: the bytes 41 00 give the unit 0x0041.
        return low | high << 8;
    }

    // Reads up to a line end; a CR followed by LF is one line end. False at the end of the input.
    template <typename Text, typename GetFn>
    bool NextLine(Text& text, GetFn get) {
        // A character held back after a lone CR starts this line; if what was held is the end of
        // input, there is no further line.
        int c = m_held != kNothingHeld ? std::exchange(m_held, kNothingHeld) : get();
        if (c == kEnd) return false;
        for (; c != kEnd && c != '\n' && c != '\r'; c = get()) text.push_back(static_cast<typename Text::value_type>(c));
        if (c == '\r') {
            const int after = get();
            // Example: "a\rb\n" gives "a" and holds 'b', and the next call returns "b"; a CR at
            // the very end holds kEnd, so the next call returns false.
            if (after != '\n') m_held = after;
        }
        return true;
    }

    bool NextBytes(std::string& bytes) { return NextLine(bytes, [this] { return Get(); }); }

    bool NextUtf16(std::u16string& line) {
        if (!NextLine(line, [this] { return GetUnit(); })) return false;
        ++m_number;
        return true;
    }

    std::streambuf& m_in;
    std::string m_pending;  // bytes looked at before the first line: the byte-order mark, if any
    std::size_t m_pendingAt = 0;
    Form m_form = Form::Utf8;
    bool m_sniffFirstLine = false;
    int m_held = kNothingHeld;  // read after a CR that turned out not to start CR LF
    int m_number = 0;
};

// String data of a REGEDIT4 file are in the locale's character set; the store keeps UTF-16.
std::vector<std::uint8_t> AnsiToUtf16(const std::vector<std::uint8_t>& data) {
    std::u16string text;
    std::size_t start = 0;
    // The loop runs up to and including data.size(), so the piece after the last zero byte is
    // converted as well.
    for (std::size_t i = 0; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != 0) continue;
        // Example: the bytes 'a' 00 become the text "a\0", then the bytes 61 00 00 00.
        text += korva::base::FromAnsi(std::string(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                  data.begin() + static_cast<std::ptrdiff_t>(i)));
        // A zero unit goes back between pieces but not after the last one.
        if (i < data.size()) text.push_back(u'\0');
        start = i + 1;
    }
    auto bytes = korva::base::ToUtf16LeBytes(text);
    bytes.resize(bytes.size() - 2);  // the zero units are those of the data
    return bytes;
}

// Receives a file's sections as the parser reads them: first the section, then its entries.
class SectionSink {
public:
    virtual ~SectionSink() = default;
    // Called for each [key] line, before the entries under it.
    virtual void Section(const RegFileSection& section) = 0;
    virtual void Entry(const RegFileEntry& entry) = 0;
};

class Parser {
public:
    explicit Parser(std::streambuf& in) : m_reader(in) {}

    void Parse(SectionSink& sink) {
        // Skips leading blank lines; at the end of input m_line is empty and the header check
        // below fails.
        while (m_reader.Next(m_line) && TrimBlanks(m_line).empty()) {
        }
        const std::u16string_view header = TrimBlanks(m_line);
        // The trimmed line must match a header exactly, including case.
        if (header == FromUtf8(RegFile::kVersion4Header)) {
            m_version4 = true;
        } else if (header != FromUtf8(RegFile::kVersion5Header)) {
            Fail(u"not a registry file: it must begin with \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\"");
        }
        bool inSection = false;
        bool removing = false;
        while (m_reader.Next(m_line)) {
            const std::u16string_view text = TrimBlanks(m_line);
            // A ';' starts a comment only as the first character after leading blanks.
            if (text.empty() || text.front() == u';') continue;
            if (text.front() == u'[') {
                RegFileSection section = ParseKey(text);
                inSection = true;
                // `removing` holds until the next [key] line.
                removing = section.remove;
                sink.Section(section);
            } else if (text.front() == u'"' || text.front() == u'@') {
                if (!inSection) Fail(u"a value before the first [key] line");
                if (removing) Fail(u"a value under a key that is being deleted");
                sink.Entry(ParseValue(text));
            } else {
                Fail(u"expected a [key] line, a \"name\"=value or @=value line, or a ; comment");
            }
        }
    }

private:
    [[noreturn]] void Fail(std::u16string_view message) const { FailAt(m_reader.Number(), message); }
    [[noreturn]] static void FailAt(int line, std::u16string_view message) {
        throw CRegFileException(std::max(line, 1), message);
    }

    RegFileSection ParseKey(std::u16string_view text) {
        // A lone "[" ends with '[' and fails here, so the substr below always gets at least two
        // characters.
        if (text.back() != u']') Fail(u"a key line must end with ]");
        RegFileSection section;
        section.line = m_reader.Number();
        std::u16string_view inner = text.substr(1, text.size() - 2);
        // "[-HKCU\\X]" marks the key X for deletion.
        if (!inner.empty() && inner.front() == u'-') {
            section.remove = true;
            inner.remove_prefix(1);
        }
        auto split = RegFile::SplitRoot(inner);
        if (!split) {
            const std::u16string_view root = inner.substr(0, inner.find(u'\\'));
            // The message names only the part before the first backslash.
            Fail(RegFile::UnknownRootMessage(root));
        }
        section.root = split->first;
        if (!SettingsStore::IsValidPath(split->second)) Fail(Format(u"invalid key path \"%s\"", inner));
        auto names = SettingsStore::SplitPath(split->second);
        if (names.empty()) Fail(u"a key below the root is needed");
        // Example: "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Korva]" becomes the 32-bit view
        // with the path "SOFTWARE\\Korva".
        if (section.root == SettingsRoot::LocalMachine && names.size() >= 2 && EqualsNoCase(names[0], u"SOFTWARE") &&
            EqualsNoCase(names[1], u"WOW6432Node")) {
            section.view = SettingsView::Bits32;
            names.erase(names.begin() + 1);
        }
        // The path is rebuilt from the split names, joined by single backslashes.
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
            // After an escape, pos is on the escaped character, which is kept literally:
            // "\"a\\\"b\"" reads as a"b.
            out.push_back(text[pos]);
        }
        Fail(u"the quoted text has no closing quotation mark");
    }

    RegFileEntry ParseValue(std::u16string_view text) {
        RegFileEntry entry;
        entry.line = m_reader.Number();
        std::size_t pos = 0;
        // '@' stands for the default value, whose name stays empty.
        if (text.front() == u'@') {
            pos = 1;
        } else {
            entry.name = ParseQuoted(text, pos);
            if (entry.name.size() > SettingsStore::kMaxValueNameLength) {
                Fail(Format(u"the value name is %u characters long; names have at most %u",
                            entry.name.size(),
                            SettingsStore::kMaxValueNameLength));
            }
        }
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos >= text.size() || text[pos] != u'=') Fail(u"expected = after the value name");
        const std::u16string_view data = TrimBlanks(text.substr(pos + 1));

        if (!data.empty() && data.front() == u'"') {
            std::size_t end = 0;
            const std::u16string value = ParseQuoted(data, end);
            // Text after the closing quotation mark fails: "\"a\" x" is refused.
            if (end != data.size()) Fail(u"unexpected text after the closing quotation mark");
            // The line is already wide text, so a quoted string becomes UTF-16LE directly in
            // either file version.
            entry.value = SettingsValue{REG_SZ, korva::base::ToUtf16LeBytes(value)};
        } else if (data == u"-") {
            // deletion: no value
        } else if (StartsNoCase(data, u"dword:")) {
            // "dword:0000002a" gives 42; nine or more digits fail.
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
            // "hex(2):" gives type 2; "hex(" with no ")" fails.
            const auto type = close == std::u16string_view::npos ? std::nullopt : ParseHex(rest.substr(1, close - 1), 8);
            if (!type) Fail(u"hex(N): needs a hexadecimal type number");
            value.type = *type;
            // Removes everything up to and including ')'.
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != u':') Fail(u"expected : after hex or hex(N)");
        // The bytes are taken as each line is read; only an item cut by a line end is carried.
        const int first = m_reader.Number();
        std::u16string segment(TrimBlanks(rest.substr(1)));
        std::u16string item;
        bool any = false;
        while (true) {
            // A trailing backslash marks a continuation and is removed before the items are split.
            const bool continued = !segment.empty() && segment.back() == u'\\';
            if (continued) segment.pop_back();
            // `any` lets "hex:" with no digits give empty data instead of failing on an empty last
            // item.
            any = any || !TrimBlanks(segment).empty();
            std::u16string_view items(segment);
            for (std::size_t comma; (comma = items.find(u',')) != std::u16string_view::npos;) {
                // `item` may still hold the start of a byte from the previous line: "01,0\"
                // followed by "2" gives 01 and 02.
                item += items.substr(0, comma);
                value.data.push_back(ParseHexByte(item));
                item.clear();
                items.remove_prefix(comma + 1);
            }
            // The text after the last comma is carried to the next line, or ends the data.
            item += items;
            if (!continued) break;
            if (!m_reader.Next(m_line)) FailAt(first, u"the file ends inside continued hex data");
            // The reader counts this line, so later errors name it.
            segment = TrimBlanks(m_line);
        }
        // A trailing comma leaves an empty last item, which ParseHexByte refuses.
        if (any) value.data.push_back(ParseHexByte(item));
        if (m_version4 && (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ)) {
            // In a REGEDIT4 file, string-typed hex bytes are in the locale's character set and are
            // converted to UTF-16.
            value.data = AnsiToUtf16(value.data);
        }
        return value;
    }

    std::uint8_t ParseHexByte(std::u16string_view item) const {
        // Blanks around an item are allowed, and one digit is enough: "a" gives 0x0a.
        const auto byte = ParseHex(TrimBlanks(item), 2);
        if (!byte) Fail(u"hex data must be two-digit hexadecimal bytes separated by commas");
        return static_cast<std::uint8_t>(*byte);
    }

    LineReader m_reader;
    std::u16string m_line;
    bool m_version4 = false;
};

std::u16string Quote(std::u16string_view text) {
    std::u16string out = u"\"";
    for (const char16_t c : text) {
        // The inverse of ParseQuoted: only backslash and quotation mark are escaped.
        if (c == u'\\' || c == u'"') out.push_back(u'\\');
        out.push_back(c);
    }
    out.push_back(u'"');
    return out;
}

// The string a REG_SZ value holds, when writing it as "text" reads back the same bytes.
std::optional<std::u16string> PrintableString(const SettingsValue& value) {
    // Needs REG_SZ data of an even length of at least 2, room for the terminating zero unit.
    if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) return std::nullopt;
    const std::u16string text = korva::base::FromUtf16LeBytes(value.data);
    // Example: 61 00 00 00 gives "a", and (1 + 1) × 2 = 4 matches the data's length.
    if ((text.size() + 1) * 2 != value.data.size()) return std::nullopt;  // a zero unit inside
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // A line break cannot appear inside one .reg line.
        if (c == u'\r' || c == u'\n') return std::nullopt;
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        const bool low = c >= 0xDC00 && c <= 0xDFFF;
        // Unpaired surrogates are refused, so only well-formed UTF-16 is written as text; such a
        // value goes out as hex(1): bytes instead.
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
    // A CR or LF in a key path or value name stops the whole export.
    if (name.find_first_of(u"\r\n") != std::u16string_view::npos) {
        throw CSettingsException(Format(u"The name \"%s\" in %s holds a line break, which a .reg file cannot hold",
                                        name, path));
    }
}

void ExportKey(SettingsStore& store, SettingsStore::KeyId key, const std::u16string& path, std::u16string_view root,
               std::u16string& out) {
    // An empty path is the root itself: it gets no section line, but its sub-keys are still
    // exported.
    if (!path.empty()) {
        CheckName(path, path);
        // The section line, its values, then a blank line.
        out += u"[" + std::u16string(root) + u"\\" + path + u"]\n";
        for (const auto& value : store.Values(key)) {
            CheckName(value.name, path);
            out += RegFile::FormatValue(value.name, value.value) + u"\n";
        }
        out += u"\n";
    }
    for (const auto& [child, name] : store.SubKeys(key)) {
        // Depth first: each key's section precedes those of its sub-keys.
        ExportKey(store, child, path.empty() ? name : path + u"\\" + name, root, out);
    }
}

// A stream buffer over bytes already in memory.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view bytes) {
        // Only the get area is set, and there is no put area to write through.
        char* begin = const_cast<char*>(bytes.data());  // only ever read
        setg(begin, begin, begin + bytes.size());
    }
};

class SectionCollector : public SectionSink {
public:
    void Section(const RegFileSection& section) override { sections.push_back(section); }
    // sections.back() exists because Parser refuses a value before the first [key] line.
    void Entry(const RegFileEntry& entry) override { sections.back().entries.push_back(entry); }
    std::vector<RegFileSection> sections;
};

class RootCollector : public SectionSink {
public:
    void Section(const RegFileSection& section) override { roots.insert(section.root); }
    void Entry(const RegFileEntry&) override {}
    std::set<SettingsRoot> roots;
};

// Writes sections into their stores as they come, inside one transaction per store: nothing is
// written unless Commit is reached. Sections without a WOW6432Node path go to `view`.
class SectionWriter : public SectionSink {
public:
    SectionWriter(const std::set<SettingsRoot>& roots, SettingsView view) : m_view(view) {
        // Stores are opened and locked in one fixed order, so two imports never wait on each other.
        for (const auto root : roots) {
            // m_stores[root] inserts an empty entry, which the opened store then fills.
            auto& store = m_stores[root];
            store = SettingsStore::Open(root, SettingsStore::OpenMode::Create);
            // One transaction per store, begun here before any section is written.
            m_transactions.push_back(std::make_unique<SettingsStore::Transaction>(*store));
        }
    }

    void Section(const RegFileSection& section) override {
        const auto found = m_stores.find(section.root);
        // A root missing from the first pass's set means the file's contents differ between the
        // passes.
        if (found == m_stores.end()) throw CSettingsException(u"The .reg file changed while it was imported");
        m_store = found->second.get();
        // A section's own view, from a WOW6432Node path, wins over m_view.
        const auto top = SettingsStore::RootOf(section.view.value_or(m_view));
        if (section.remove) {
            m_store->DeleteKeyTree(top, section.path);
            // Clearing the key makes entries under a deleted key do nothing.
            m_key.reset();
        } else {
            // Creates the key and any missing keys on the way; the entries that follow go to it.
            m_key = m_store->CreateKey(top, section.path);
        }
    }

    void Entry(const RegFileEntry& entry) override {
        if (!m_key) return;  // the parser allows no value under a deleted key
        if (entry.value) {
            m_store->SetValue(*m_key, entry.name, *entry.value);
        } else {
            // An entry without a value ("-") deletes that value.
            m_store->DeleteValue(*m_key, entry.name);
        }
    }

    void Commit() {
        // Commits in the same root order in which the stores were opened.
        for (auto& transaction : m_transactions) transaction->Commit();
    }

private:
    SettingsView m_view;
    std::map<SettingsRoot, std::shared_ptr<SettingsStore>> m_stores;
    // Declared after m_stores, so the transactions are destroyed before the stores they refer to
    // are released.
    std::vector<std::unique_ptr<SettingsStore::Transaction>> m_transactions;
    SettingsStore* m_store = nullptr;
    std::optional<SettingsStore::KeyId> m_key;
};

// A stream that cannot seek (a pipe) is read twice from a private temporary copy.
std::unique_ptr<std::filebuf> CopyToTemporaryFile(std::streambuf& in) {
    // mkstemp replaces XXXXXX with a unique suffix and creates the file.
    std::string name = (std::filesystem::temp_directory_path() / "mox-reg-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw CSettingsException(Format(u"Cannot create a temporary copy of the .reg file: %s",
                                        korva::base::SystemErrorText(errno)));
    }
    auto copy = std::make_unique<std::filebuf>();
    // The filebuf opens the same name on its own; the mkstemp descriptor only reserved the name.
    const bool opened = copy->open(name, std::ios::in | std::ios::out | std::ios::binary) != nullptr;
    ::unlink(name.c_str());  // the open buffer keeps it until it is closed
    ::close(fd);
    if (!opened) throw CSettingsException(u"Cannot open the temporary copy of the .reg file");
    // The stream is copied in 64 KiB chunks.
    char chunk[1 << 16];
    for (std::streamsize n; (n = in.sgetn(chunk, sizeof chunk)) > 0;) {
        if (copy->sputn(chunk, n) != n) throw CSettingsException(u"Cannot write the temporary copy of the .reg file");
    }
    // pubsync flushes the buffered writes, and the seek back to 0 readies the copy for the first
    // parse.
    if (copy->pubsync() != 0 || copy->pubseekpos(0, std::ios::in) != std::streampos(0)) {
        throw CSettingsException(u"Cannot write the temporary copy of the .reg file");
    }
    return copy;
}

}  // namespace

RegFile RegFile::Parse(std::string_view bytes) {
    ViewBuffer buffer(bytes);
    SectionCollector collector;
    // The whole file is parsed in memory and every section is kept.
    Parser(buffer).Parse(collector);
    RegFile file;
    file.m_sections = std::move(collector.sections);
    return file;
}

void RegFile::Apply(SettingsView view) const {
    std::set<SettingsRoot> roots;
    // Every root is gathered first, so SectionWriter opens and locks all the stores before
    // anything is written.
    for (const auto& section : m_sections) roots.insert(section.root);
    SectionWriter writer(roots, view);
    for (const auto& section : m_sections) {
        writer.Section(section);
        for (const auto& entry : section.entries) writer.Entry(entry);
    }
    writer.Commit();
}

void RegFile::Import(std::istream& in, SettingsView view) {
    std::unique_ptr<std::filebuf> copy;
    std::streambuf* buffer = in.rdbuf();
    // The position query also tests whether the stream can seek; the start is kept because the
    // stream need not be at offset 0.
    auto start = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
    if (start == std::streampos(-1)) {
        copy = CopyToTemporaryFile(*buffer);
        buffer = copy.get();
        start = 0;
    }
    // The first pass checks every line and finds the roots the file writes to, so that a faulty
    // file writes nothing and the stores are locked in their fixed order; the second writes.
    RootCollector roots;
    Parser(*buffer).Parse(roots);
    // Rewinds to the same start for the second pass.
    if (buffer->pubseekpos(start, std::ios::in) != start) {
        throw CSettingsException(u"The .reg file cannot be read a second time");
    }
    SectionWriter writer(roots.roots, view);
    // The second pass parses the same bytes, so it fails only if they changed between the passes.
    Parser(*buffer).Parse(writer);
    writer.Commit();
}

std::optional<std::string> RegFile::Export(SettingsRoot root, SettingsView view, std::u16string_view path,
                                           Encoding encoding) {
    // An invalid path gives nullopt before any store is opened.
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
            // A missing key on the way gives nullopt.
            if (!child) return std::nullopt;
            key = *child;
            // KeyName gives the spelling stored with the key, which may differ in case from the
            // requested path.
            shown += (shown.empty() ? u"" : u"\\") + store->KeyName(key);
        }
        // The root's own values are not written, since ExportKey writes no section for an empty
        // path.
        ExportKey(*store, key, shown, RootName(root), text);
    }

    if (encoding == Encoding::Utf8) return ToUtf8(text);
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        // Each LF becomes CR LF: the units 0D 00 0A 00.
        if (c == u'\n') bytes += std::string("\r\0", 2);
        // Each unit is written low byte first, after the FF FE mark.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string RegFile::FormatValue(std::u16string_view name, const SettingsValue& value) {
    std::u16string line = (name.empty() ? u"@" : Quote(name)) + u"=";
    // Printable text is preferred, then dword:, then hex.
    if (const auto text = PrintableString(value)) return line + Quote(*text);
    // Only REG_DWORD data for which AsDword yields a number use dword:; any other data of type 4
    // falls through to hex(4):.
    if (const auto number = value.AsDword(); number && value.type == REG_DWORD) {
        return line + Format(u"dword:%08x", *number);
    }
    // REG_BINARY is written "hex:"; other types as "hex(N):", such as "hex(2):" for REG_EXPAND_SZ.
    line += value.type == REG_BINARY ? u"hex:" : Format(u"hex(%x):", value.type);
    std::size_t column = line.size();
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::u16string item = HexByte(value.data[i]);
        if (i + 1 < value.data.size()) item.push_back(u',');
        // Example: "\"n\"=hex:" takes 8 columns and each item 3, so 22 items reach 74 and the 23rd
        // (77 > 76) moves to a new line that starts at column 2 after two spaces.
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
    // Any root other than LocalMachine is named HKEY_CURRENT_USER.
    return root == SettingsRoot::LocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

std::optional<std::pair<SettingsRoot, std::u16string>> RegFile::SplitRoot(std::u16string_view text) {
    const std::size_t slash = text.find(u'\\');
    const std::u16string_view root = text.substr(0, slash);
    // Without a backslash the rest is empty: "HKLM" gives (LocalMachine, "").
    const std::u16string rest(slash == std::u16string_view::npos ? u"" : text.substr(slash + 1));
    // Full and short root names match in any case.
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
    // Broader than SplitRoot: "HKEY_USERS" and "HKCR" return true, although SplitRoot refuses
    // them.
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
    // The "REG_" prefix is optional and matched in any case: "dword" gives REG_DWORD.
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
        // Other types are shown by number, as "type N".
        default: return Format(u"type %u", type);
    }
}

SettingsValue RegFile::ParseData(std::uint32_t type, std::u16string_view text) {
    // String text is taken as it is, blanks included.
    if (type == REG_SZ || type == REG_EXPAND_SZ) return {type, korva::base::ToUtf16LeBytes(text)};
    text = TrimBlanks(text);
    if (type == REG_DWORD) {
        std::optional<std::uint32_t> number;
        if (StartsNoCase(text, u"0x")) {
            // "0x1F" gives 31.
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
        // Blanks and commas are ignored: "0a, 1B" gives the bytes 0a 1b.
        if (IsBlank(c) || c == u',') continue;
        if (HexDigit(c) < 0) throw CInvalidArgException(Format(u"\"%s\" is not a hexadecimal digit", std::u16string(1, c)));
        digits.push_back(c);
    }
    // An odd digit count cannot form whole bytes and is refused.
    if (digits.size() % 2 != 0) throw CInvalidArgException(u"binary data need an even number of hexadecimal digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        value.data.push_back(static_cast<std::uint8_t>(HexDigit(digits[i]) << 4 | HexDigit(digits[i + 1])));
    }
    return value;
}

std::u16string RegFile::FormatData(const SettingsValue& value, bool expand) {
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        const std::u16string text = korva::base::FromUtf16LeBytes(value.data);
        // Expansion happens only when asked for and only for REG_EXPAND_SZ.
        return expand && value.type == REG_EXPAND_SZ ? ExpandEnvironmentStrings(text) : text;
    }
    // A REG_DWORD is shown in decimal.
    if (const auto number = value.AsDword(); number && value.type == REG_DWORD) return Format(u"%u", *number);
    std::u16string hex;
    // Bytes are joined with no separator: 0a ff gives "0aff", which ParseData reads back.
    for (const auto b : value.data) hex += HexByte(b);
    return hex;
}

}  // namespace korva::platform
