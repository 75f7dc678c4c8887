// mox reg: the installation's and the user's settings (the registry's stand-in).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "Options.h"
#include "base/WideString.h"
#include "platform/QelRegistry.h"
#include "platform/RegFile.h"

namespace {

using korva::base::FromAnsi;
using korva::base::ToAnsi;
using korva::platform::RegFile;
using korva::platform::SettingsRoot;
using korva::platform::SettingsStore;
using korva::platform::SettingsView;

const char kHelp[] =
    "usage: mox reg get    [OPTIONS] NAME            print a value of the key\n"
    "       mox reg set    [OPTIONS] NAME TYPE [DATA] write a value (DATA from standard input if left out)\n"
    "       mox reg delete [OPTIONS] NAME            delete a value\n"
    "       mox reg delete [OPTIONS] --tree          delete the key with everything below it\n"
    "       mox reg list   [OPTIONS]                 list the key's sub-keys and values\n"
    "       mox reg export [OPTIONS] [FILE]          write the key and everything below it as a .reg file\n"
    "       mox reg export [OPTIONS] KEY FILE        the same, in the order of Windows' reg export\n"
    "       mox reg import [--view 32|64] FILE       apply a .reg file, all or nothing ('-': standard input)\n"
    "\n"
    "Settings live in the installation's store ($KORVA_HOME/settings.db, HKEY_LOCAL_MACHINE) and in\n"
    "the user's ($XDG_CONFIG_HOME/korva/settings.db or ~/.config/korva/settings.db, HKEY_CURRENT_USER).\n"
    "Without FILE, export writes to standard output. A NAME or DATA that begins with '-' goes\n"
    "after '--': mox reg set -- -Name REG_SZ -data.\n"
    "Key and value names ignore case. Each store has a 32-bit and a 64-bit view: keys are looked up\n"
    "in the 32-bit view first, and written there.\n"
    "\n"
    "options:\n"
    "  -k, --key PATH   the key, below HKEY_LOCAL_MACHINE unless it starts with a root\n"
    "                   (HKEY_LOCAL_MACHINE\\, HKLM\\, HKEY_CURRENT_USER\\, HKCU\\); default\n"
    "                   SOFTWARE\\Korva\\Ostrel\n"
    "  --user           the key is below HKEY_CURRENT_USER\n"
    "  --view 32|64     use only that view\n"
    "  --raw            get: show a REG_EXPAND_SZ value without expanding %NAME% references\n"
    "  --utf16          export: UTF-16 with CR LF, as the original's registry editor writes\n"
    "\n"
    "types: REG_SZ, REG_EXPAND_SZ, REG_DWORD (decimal or 0x...), REG_BINARY (hex digits)\n"
    "\n"
    "examples:\n"
    "  mox reg set SMTPAuthentication REG_SZ LPC\n"
    "  mox reg set -k 'SOFTWARE\\Korva\\Ostrel\\Ports' COM1 REG_SZ /dev/ttyUSB0\n"
    "  mox reg export -k HKLM settings.reg\n";

constexpr const char* kCommand = "reg";

struct RegOptions {
    std::string action;
    std::string key;
    bool user = false;
    std::optional<SettingsView> view;
    bool raw = false;
    bool tree = false;
    bool utf16 = false;
    std::vector<std::string> operands;
};

class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

RegOptions Parse(const std::vector<std::string>& args) {
    mox::Options parsed;
    std::string error;
    if (!parsed.Parse(args,
                      {{"key", true, 'k'}, {"user", false}, {"view", true}, {"raw", false}, {"tree", false},
                       {"utf16", false}},
                      error))
        throw UsageError(error);
    if (parsed.Operands().empty()) throw UsageError("say get, set, delete, list, export or import");
    RegOptions options;
    options.action = parsed.Operands()[0];
    options.operands.assign(parsed.Operands().begin() + 1, parsed.Operands().end());
    // An empty key stays empty here; ResolveKey later turns it into the default path.
    options.key = parsed.Get("key").value_or("");
    options.user = parsed.Has("user");
    options.raw = parsed.Has("raw");
    options.tree = parsed.Has("tree");
    options.utf16 = parsed.Has("utf16");
    // The two-operand form moves its KEY into key, so 'export HKLM\X out.reg' leaves operands as
    // {out.reg}. Combining it with -k is refused rather than letting one of the two keys win.
    if (options.action == "export") {
        // Windows' order, "reg export KEY FILE", as well as "-k KEY FILE". A lone FILE that is a
        // key is a mistake for that order: it would write a file named after the key.
        if (options.operands.size() == 2) {
            if (!options.key.empty()) throw UsageError("the key is given twice (-k and '" + options.operands[0] + "')");
            options.key = options.operands[0];
            options.operands.erase(options.operands.begin());
        }
        if (options.operands.size() == 1 && RegFile::StartsWithRootName(FromAnsi(options.operands[0])))
            throw UsageError("'" + options.operands[0] + "' is a key, not a file: say 'mox reg export KEY FILE'");
    }
    // --view accepts exactly 32 or 64. Any other text, such as '86', is a usage error, not a quiet
    // default.
    if (const auto view = parsed.Get("view")) {
        if (*view != "32" && *view != "64") throw UsageError("--view takes 32 or 64, not '" + *view + "'");
        options.view = *view == "32" ? SettingsView::Bits32 : SettingsView::Bits64;
    }
    return options;
}

// A resolved key holds the root and the path below it, in the form the store takes them.
struct Key {
    SettingsRoot root;
    std::u16string path;
    std::u16string shown;  // for messages: ROOT\path
};

// Text without a root is taken whole as the path below LocalMachine, or below CurrentUser with
// --user. Text with a root is split, so 'HKCU\Software\X' gives CurrentUser and 'Software\X'. A
// text that starts like a root name but is no known root is refused instead of being read as a
// path.
Key ResolveKey(const RegOptions& options) {
    const std::u16string text = options.key.empty() ? std::u16string(CQelRegistry::kDefaultKeyPath) : FromAnsi(options.key);
    Key key{options.user ? SettingsRoot::CurrentUser : SettingsRoot::LocalMachine, text, {}};
    if (const auto split = RegFile::SplitRoot(text)) {
        // An explicit root other than the current user's contradicts --user and is refused rather
        // than one of them quietly winning.
        if (options.user && split->first != SettingsRoot::CurrentUser) throw UsageError("--user contradicts the key's root");
        key.root = split->first;
        key.path = split->second;
    } else if (RegFile::StartsWithRootName(text)) {
        throw UsageError(ToAnsi(RegFile::UnknownRootMessage(text.substr(0, text.find(u'\\')))));
    }
    if (!SettingsStore::IsValidPath(key.path)) throw UsageError("invalid key path " + ToAnsi(text));
    // The path joins the root's name with a backslash, and the backslash is left out when the path
    // is empty, so -k HKLM shows as the root's name alone.
    key.shown = std::u16string(RegFile::RootName(key.root)) + (key.path.empty() ? u"" : u"\\" + key.path);
    return key;
}

// A missing key or value is an ordinary failure, not a usage error. Run prints it after 'mox reg:'
// and returns 1.
[[noreturn]] void NotFound(const std::u16string& what) { throw std::runtime_error(ToAnsi(what)); }

// The store and the key where it is found; throws when either is missing.
std::pair<std::shared_ptr<SettingsStore>, std::pair<SettingsStore::KeyId, SettingsView>> Find(const Key& key,
                                                                                                 const RegOptions& options) {
    // The store is opened with OpenMode::Existing, and a null store is treated like a missing key,
    // so both end in the same 'no key' message.
    auto store = SettingsStore::Open(key.root, SettingsStore::OpenMode::Existing);
    // Without --view, FindKeyInViews gets an empty optional. The view it reports back is what list
    // prints and what delete --tree and export work in.
    const auto found = store ? store->FindKeyInViews(key.path, options.view) : std::nullopt;
    if (!found) NotFound(u"no key " + key.shown);
    return {store, *found};
}

// Demands exactly that many operands and names the first surplus one. With operands {a, b} and 1
// expected, the message is about 'b'.
void Expect(const RegOptions& options, std::size_t operands) {
    if (options.operands.size() > operands) throw UsageError("unexpected '" + options.operands[operands] + "'");
    if (options.operands.size() < operands) throw UsageError("'" + options.action + "' needs more arguments");
}

// '-' reads standard input to its end. Any other file is opened in binary mode so its line ends
// reach the caller unchanged.
std::string ReadAll(const std::string& file) {
    if (file == "-") return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file is read as it is applied, never whole into memory.
void ImportFile(const std::string& file, SettingsView view) {
    // '-' imports from standard input, as the help promises for import.
    if (file == "-") return RegFile::Import(std::cin, view);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file + ": " + std::strerror(errno));
    RegFile::Import(in, view);
}

// Settings files are private: the export is created with mode 0600.
void WriteAll(const std::string& file, const std::string& bytes) {
    if (file == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return;
    }
    // O_TRUNC replaces an existing file's content. The mode 0600 applies only when the file is
    // created here, not to a file that already exists.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
    std::size_t done = 0;
    // write may accept fewer bytes than asked, so the loop resumes at done. EINTR retries the same
    // remaining chunk.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + file + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // A failing close is reported as a failed write too.
    if (::close(fd) != 0) throw std::runtime_error("cannot write " + file + ": " + std::strerror(errno));
}

void Print(const std::u16string& line) { std::printf("%s\n", ToAnsi(line).c_str()); }

// Import is handled before ResolveKey because the .reg file names its own keys. Every other action
// resolves the key once and then dispatches on the action name.
int Execute(const RegOptions& options) {
    const std::string& action = options.action;
    if (action == "import") {
        Expect(options, 1);
        const std::string& file = options.operands[0];
        try {
            // Without --view, import writes into the 32-bit view, as set does.
            ImportFile(file, options.view.value_or(SettingsView::Bits32));
        } catch (const korva::platform::CRegFileException& e) {
            throw std::runtime_error(file + ": " + e.what() + " (nothing was imported)");
        }
        return 0;
    }
    const Key key = ResolveKey(options);
    if (action == "get") {
        Expect(options, 1);
        const auto [store, found] = Find(key, options);
        const std::u16string name = FromAnsi(options.operands[0]);
        // Find has already shown that the key exists, so a null here means only the value is
        // missing.
        const auto value = store->QueryValue(found.first, name);
        if (!value) NotFound(u"no value \"" + name + u"\" in " + key.shown);
        // FormatData gets true to expand %NAME% references, and false when --raw was given.
        Print(RegFile::FormatData(*value, !options.raw));
    } else if (action == "set") {
        // Two operands mean DATA comes from standard input; otherwise exactly three are required.
        // So 'set Name' alone asks for more arguments, and four operands name the fourth as
        // unexpected.
        if (options.operands.size() != 2) Expect(options, 3);
        const auto type = RegFile::ParseTypeName(FromAnsi(options.operands[1]));
        if (!type) throw UsageError("unknown type " + options.operands[1] + " (REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY)");
        std::string data = options.operands.size() == 3 ? options.operands[2] : ReadAll("-");
        // One trailing line end is removed from piped data, so 'echo x | mox reg set N REG_SZ'
        // stores x. "x\r\n" and "x\r" both become "x", while "x\n\n" keeps one "\n".
        if (options.operands.size() == 2) {
            if (!data.empty() && data.back() == '\n') data.pop_back();
            if (!data.empty() && data.back() == '\r') data.pop_back();
        }
        // If ParseData throws, it does so before the store is opened in Create mode.
        const auto value = RegFile::ParseData(*type, FromAnsi(data));
        auto store = SettingsStore::Open(key.root, SettingsStore::OpenMode::Create);
        const auto view = options.view.value_or(SettingsView::Bits32);
        // set does not search the views. It writes below the root of the chosen view, the 32-bit
        // one by default, without looking for the key in the other view.
        store->SetValue(store->CreateKey(SettingsStore::RootOf(view), key.path), FromAnsi(options.operands[0]), value);
    } else if (action == "delete") {
        // delete --tree takes no NAME, and a plain delete takes exactly one.
        Expect(options, options.tree ? 0 : 1);
        const auto [store, found] = Find(key, options);
        if (options.tree) {
            // A path that splits into no parts is a root itself, as with -k HKLM, and is refused.
            if (SettingsStore::SplitPath(key.path).empty()) throw UsageError("a root cannot be deleted");
            // The tree is deleted below the root of the view where Find found the key, not in both
            // views.
            store->DeleteKeyTree(SettingsStore::RootOf(found.second), key.path);
        } else {
            const std::u16string name = FromAnsi(options.operands[0]);
            if (!store->DeleteValue(found.first, name)) NotFound(u"no value \"" + name + u"\" in " + key.shown);
        }
    } else if (action == "list") {
        Expect(options, 0);
        const auto [store, found] = Find(key, options);
        // The header names the view where the key was found. Sub-keys follow with a trailing
        // backslash, then the values.
        Print(u"[" + key.shown + u"]" + (found.second == SettingsView::Bits32 ? u"  (32-bit view)" : u"  (64-bit view)"));
        for (const auto& name : store->SubKeyNames(found.first)) Print(name + u"\\");
        for (const auto& value : store->Values(found.first)) Print(RegFile::FormatValue(value.name, value.value));
    } else if (action == "export") {
        // Zero or one operand is allowed here; Parse has already moved a two-operand KEY into key.
        if (options.operands.size() > 1) Expect(options, 1);
        // A whole root exports even before anything was written to it.
        const auto view = options.view               ? *options.view
                          : key.path.empty()         ? SettingsView::Bits32
                                                     : Find(key, options).second.second;
        const auto text = RegFile::Export(key.root, view, key.path,
                                          options.utf16 ? RegFile::Encoding::Utf16 : RegFile::Encoding::Utf8);
        // A null result from Export is reported as a missing key, as can happen for a root or with
        // --view, where Find was not consulted.
        if (!text) NotFound(u"no key " + key.shown);
        // Without a FILE operand the export goes to standard output.
        WriteAll(options.operands.empty() ? "-" : options.operands[0], *text);
    } else {
        throw UsageError("unknown action '" + action + "'");
    }
    return 0;
}

// Parse and Execute share one error path. UsageError goes to mox::UsageError with the command
// name; any other exception prints 'mox reg: ' and its message and returns 1.
int Run(const std::vector<std::string>& args) {
    try {
        return Execute(Parse(args));
    } catch (const UsageError& e) {
        return mox::UsageError(kCommand, e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mox reg: %s\n", e.what());
        return 1;
    }
}

}  // namespace

// Registers the command as "reg" with its summary, help text and entry point.
MOX_REGISTER_COMMAND(reg, "reg", "get, set, delete, list, export and import settings (.reg files)", kHelp, Run);
