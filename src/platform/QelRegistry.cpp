/*
 * Implements CQelRegistry on top of SettingsStore. An HKEY is a heap-allocated HKEY__ that names a
 * shared store, a key id, the view the key was found in and whether it may be written; the two
 * predefined roots are static HKEY__ objects with no store. OpenKey turns a root or an open key
 * plus a path into such a handle through OpenBelowRoot or OpenBelowKey, and CloseKey deletes only
 * handles that are not predefined. The value methods act on m_key's store and turn every exception
 * into FALSE. ImportRegFile starts the external mox program, and ExpandEnvironmentStrings serves
 * GetStringValue.
 */
#include "platform/QelRegistry.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/WideString.h"
#include "platform/SettingsStore.h"

// Passed to posix_spawn so that the child gets this process's current environment.
extern char** environ;

using korva::platform::SettingsRoot;
using korva::platform::SettingsStore;
using korva::platform::SettingsValue;
using korva::platform::SettingsView;

// `view` is recorded so that keys opened below this one stay in the same view; `writable` is false
// for read-only opens.
struct HKEY__ {
    SettingsRoot root;
    bool predefined = false;
    std::shared_ptr<SettingsStore> store;  // null for a predefined root
    SettingsStore::KeyId id = 0;
    SettingsView view = SettingsView::Bits32;
    bool writable = false;
};

namespace {

// Static objects marked predefined, so CloseKey never deletes them; their store stays null.
HKEY__ g_currentUser{SettingsRoot::CurrentUser, true, nullptr};
HKEY__ g_localMachine{SettingsRoot::LocalMachine, true, nullptr};

constexpr std::array<SettingsView, 2> kViewOrder = {SettingsView::Bits32, SettingsView::Bits64};

// Opens below a predefined root, trying the views in order.
HKEY OpenBelowRoot(SettingsRoot root, std::u16string_view path, bool readOnly) {
    // A read-only open uses Existing mode, so reading never creates a settings file; a missing
    // file gives a null store and so a null handle.
    const auto store =
        SettingsStore::Open(root, readOnly ? SettingsStore::OpenMode::Existing : SettingsStore::OpenMode::Create);
    if (!store) return nullptr;
    for (const auto view : kViewOrder) {
        try {
            const SettingsStore::KeyId top = SettingsStore::RootOf(view);
            // Read-only, a FindKey miss moves on to the next view; writable, CreateKey yields an
            // id unless it throws, so the 32-bit view wins unless creating the key there fails.
            const auto id = readOnly ? store->FindKey(top, path) : std::optional(store->CreateKey(top, path));
            // The caller owns the handle and releases it with CloseKey.
            if (id) return new HKEY__{root, false, store, *id, view, !readOnly};
        } catch (const korva::platform::CSettingsException&) {
            // as a failed attempt in this view: the next view is tried
        }
    }
    return nullptr;
}

HKEY OpenBelowKey(HKEY parent, std::u16string_view path, bool readOnly) {
    // `parent` must have a store; OpenKey sends predefined roots to OpenBelowRoot instead.
    // Exceptions from the store reach OpenKey's catch.
    auto& store = *parent->store;
    const auto id = readOnly ? store.FindKey(parent->id, path) : std::optional(store.CreateKey(parent->id, path));
    if (!id) return nullptr;
    // Shares the parent's store and view; `writable` follows this open's mode, not the parent's.
    return new HKEY__{parent->root, false, parent->store, *id, parent->view, !readOnly};
}

std::u16string NarrowTextOf(const std::vector<std::uint8_t>& data) {
    std::string text(data.begin(), data.end());
    // The text is cut at the first zero byte; with none, every byte is kept.
    if (const auto end = text.find('\0'); end != std::string::npos) text.resize(end);
    return korva::base::FromAnsi(text);
}

std::filesystem::path MoxProgram() {
    // Order of choice: a non-empty $KORVA_MOX, then an executable mox next to the running program,
    // then the bare name.
    if (const char* program = std::getenv("KORVA_MOX"); program != nullptr && *program != '\0') return program;
    std::error_code ec;
    // /proc/self/exe is the Linux link to the running executable; if it cannot be read, this step
    // is skipped.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const auto beside = self.parent_path() / "mox";
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    // A bare name has no slash, so ImportRegFile looks it up on the PATH.
    return "mox";
}

}  // namespace

HKEY const HKEY_CURRENT_USER = &g_currentUser;
HKEY const HKEY_LOCAL_MACHINE = &g_localMachine;

IMPLEMENT_DYNAMIC(CQelRegistry, CObject)

CQelRegistry::CQelRegistry(BOOL readOnly, std::u16string_view keyPath, HKEY root) : m_readOnly(readOnly) {
    // The result is not kept; IsOpen reports whether the open worked.
    OpenConnection(keyPath, root);
}

CQelRegistry::~CQelRegistry() { CloseKey(m_key); }

BOOL CQelRegistry::OpenConnection(std::u16string_view keyPath, HKEY root) {
    // m_key is cleared before the new open, so a failed open leaves the object closed rather than
    // holding a freed handle.
    CloseKey(m_key);
    m_key = nullptr;
    // The path is stored even when the open fails, so GetKeyPath shows what was tried.
    m_keyPath = keyPath.empty() ? kDefaultKeyPath : keyPath;
    HKEY key = nullptr;
    if (OpenKey(root, m_keyPath, m_readOnly != FALSE, key)) m_key = key;
    return IsOpen();
}

CQelRegistry& CQelRegistry::Attach(HKEY key) {
    // Closing when the same handle is attached again would delete the handle being adopted.
    if (key != m_key) CloseKey(m_key);
    m_key = key;
    return *this;
}

bool CQelRegistry::OpenKey(HKEY root, std::u16string_view path, bool readOnly, HKEY& key) {
    // On any failure `key` is left untouched.
    if (root == nullptr) return false;
    try {
        HKEY opened = root->predefined ? OpenBelowRoot(root->root, path, readOnly) : OpenBelowKey(root, path, readOnly);
        if (opened == nullptr) return false;
        key = opened;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CQelRegistry::CloseKey(HKEY key) noexcept {
    // Predefined roots are static objects and must not be deleted.
    if (key != nullptr && !key->predefined) delete key;
}

BOOL CQelRegistry::GetStringValue(std::u16string_view name, std::u16string& value, bool wide) const {
    // A predefined root has no store; values are read only through opened keys.
    if (m_key == nullptr || m_key->predefined) return FALSE;
    try {
        const auto stored = m_key->store->QueryValue(m_key->id, name);
        if (!stored) return FALSE;
        std::u16string text = wide ? korva::base::FromUtf16LeBytes(stored->data) : NarrowTextOf(stored->data);
        // Only REG_EXPAND_SZ is expanded; REG_SZ text comes back as stored.
        if (stored->type == REG_EXPAND_SZ) text = korva::platform::ExpandEnvironmentStrings(text);
        // `value` is assigned only after every step has succeeded, so a failure leaves the
        // caller's string as it was.
        value = std::move(text);
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL CQelRegistry::SetStringValue(std::u16string_view name, std::u16string_view value, bool wide) {
    if (wide) return Write(name, REG_SZ, korva::base::ToUtf16LeBytes(value));
    const std::string narrow = korva::base::ToAnsi(value);
    // The narrow form is the locale's character set plus one zero byte, still typed REG_SZ.
    std::vector<std::uint8_t> data(narrow.begin(), narrow.end());
    data.push_back(0);
    return Write(name, REG_SZ, std::move(data));
}

BOOL CQelRegistry::GetDWORDValue(std::u16string_view name, DWORD& value) const {
    std::vector<std::uint8_t> data;
    // Reads into a local vector so that a failure leaves `value` alone; the stored type is not
    // checked, only the length.
    if (!GetBinaryValue(name, data) || data.size() > sizeof(DWORD)) return FALSE;
    // The bytes land in the low bytes of the variable; a shorter value leaves the rest.
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Example: stored bytes 34 12 with `value` 0xAABBCCDD on entry give 0xAABB1234.
        value = (value & ~(DWORD{0xFF} << (8 * i))) | (DWORD{data[i]} << (8 * i));
    }
    return TRUE;
}

BOOL CQelRegistry::SetDWORDValue(std::u16string_view name, DWORD value) {
    // SettingsValue::FromDword produces the stored byte form of the number.
    return Write(name, REG_DWORD, SettingsValue::FromDword(value).data);
}

BOOL CQelRegistry::GetBinaryValue(std::u16string_view name, std::vector<std::uint8_t>& value) const {
    if (m_key == nullptr || m_key->predefined) return FALSE;
    try {
        auto stored = m_key->store->QueryValue(m_key->id, name);
        if (!stored) return FALSE;
        // `value` is replaced only when the value was found.
        value = std::move(stored->data);
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL CQelRegistry::SetBinaryValue(std::u16string_view name, const std::vector<std::uint8_t>& value) {
    return Write(name, REG_BINARY, value);
}

BOOL CQelRegistry::Write(std::u16string_view name, DWORD type, std::vector<std::uint8_t> data) {
    // Both the object's flag and the handle's flag must allow writing, so an attached read-only
    // handle refuses writes even on a writable object.
    if (m_key == nullptr || m_readOnly || !m_key->writable) return FALSE;
    try {
        m_key->store->SetValue(m_key->id, name, SettingsValue{type, std::move(data)});
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL CQelRegistry::DeleteValue(std::u16string_view name) {
    if (m_key == nullptr || m_readOnly || !m_key->writable) return FALSE;
    try {
        // The result is whatever the store's DeleteValue reports.
        return m_key->store->DeleteValue(m_key->id, name) ? TRUE : FALSE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL CQelRegistry::EnumSubKeys(std::vector<std::u16string>& names, std::u16string_view subKeyPath) const {
    names.clear();
    if (m_key == nullptr) return FALSE;
    HKEY key = m_key;
    // `key` starts as m_key and is replaced only by a read-only open of the sub-key.
    if (!subKeyPath.empty() && !OpenKey(m_key, subKeyPath, true, key)) return FALSE;
    // The guard holds null when no sub-key was opened, so m_key is not closed when it goes out of
    // scope.
    std::unique_ptr<HKEY__, void (*)(HKEY)> opened(key != m_key ? key : nullptr, [](HKEY k) { CloseKey(k); });
    try {
        // A predefined root has no store: the list stays empty and the result is still TRUE.
        if (!key->predefined) names = key->store->SubKeyNames(key->id);
    } catch (const std::exception&) {
        // A failed listing ends the list, as the end of the enumeration does.
    }
    return TRUE;
}

BOOL CQelRegistry::KeyExists(HKEY root, std::u16string_view path) {
    HKEY key = nullptr;
    // A read-only open, so the check never creates a key or a settings file.
    if (!OpenKey(root, path, true, key)) return FALSE;
    CloseKey(key);
    return TRUE;
}

BOOL CQelRegistry::ImportRegFile(const std::filesystem::path& file, BOOL wait) {
    const std::string program = MoxProgram().string();
    // "--" so that a file whose name begins with "-" is never taken for an option.
    std::string arg0 = "mox", arg1 = "reg", arg2 = "import", arg3 = "--", arg4 = file.string();
    // The strings outlive the spawn call that reads argv; argv[0] is "mox" whatever path is run.
    char* argv[] = {arg0.data(), arg1.data(), arg2.data(), arg3.data(), arg4.data(), nullptr};

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return FALSE;
    // Like a process created without handle inheritance: only the standard streams go along.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // A name with a slash is run as that path; a bare name is searched on the PATH.
    const int rc = program.find('/') != std::string::npos
                       ? posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ)
                       : posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    // The file actions are destroyed on both outcomes before the result is checked.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return FALSE;
    // The caller does not wait; the child is still reaped so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        // waitpid is retried when a signal interrupts it.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // A fixed sleep: it does not observe whether the child has finished.
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    return TRUE;
}

namespace korva::platform {

std::u16string ExpandEnvironmentStrings(std::u16string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == std::u16string_view::npos) break;
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            // A lone % with no closing one: the tail append below copies everything from that %
            // onward.
            i = open;
            break;
        }
        const std::u16string_view name = text.substr(open + 1, close - open - 1);
        // An empty name, as in "%%", is never looked up.
        const char* value = name.empty() ? nullptr : std::getenv(korva::base::ToAnsi(name).c_str());
        if (value != nullptr) {
            out.append(korva::base::FromAnsi(value));
            // Example: "a%X%b" with X=1 becomes "a1b".
            i = close + 1;
        } else {
            // Not a reference: keep "%NAME" and let the closing % start the next one.
            out.append(text.substr(open, close - open));
            // Example: "%NOPE%X%" with NOPE unset and X=1 keeps "%NOPE", then expands "%X%" to
            // "1", giving "%NOPE1".
            i = close;
        }
    }
    // The min keeps substr from starting beyond the end of the text.
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

}  // namespace korva::platform
