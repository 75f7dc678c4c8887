// mox keys: the installation's key material for password encryption.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Command.h"
#include "Options.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/QelApp.h"
#include "host/data/moxDeviceRecordSet.h"
#include "platform/InstallationKeys.h"
#include "platform/QelRegistry.h"

namespace {

using korva::crypto::ByteArray;
using korva::crypto::InstallationKeys;

const char kHelp[] =
    "usage: mox keys create [--force] [--file PATH]\n"
    "       mox keys import PRIVATE-KEY-BLOB SIMPLE-BLOB [--force] [--file PATH]\n"
    "       mox keys show\n"
    "\n"
    "Device passwords are stored encrypted under the installation's keys: an RSA key-exchange\n"
    "pair and an RC2 session key wrapped under it. They live in the key file named by the\n"
    "setting \"KeyFile\" under HKEY_LOCAL_MACHINE\\SOFTWARE\\Korva\\Ostrel (default\n"
    "$KORVA_HOME/keys/installation.key, mode 0600). Every machine of one installation shares it.\n"
    "\n"
    "  create   make fresh keys and record the file in the setting\n"
    "  import   take the keys from a private-key blob (PRIVATEKEYBLOB) and a simple blob\n"
    "           (SIMPLEBLOB) wrapped under it, for example those of an earlier installation,\n"
    "           and record the file in the setting\n"
    "  show     tell which key file is used and whether it can be read; never prints key bytes\n"
    "\n"
    "  --file PATH   the key file to write (default: the configured one)\n"
    "  --force       replace the installation's keys: passwords stored under them become\n"
    "                unreadable (a warning tells how many); 'create' refuses without it once the\n"
    "                installation has keys, even when their file is missing: 'mox init' never\n"
    "                replaces keys\n";

constexpr const char* kCommand = "keys";

// Reads the whole file as raw bytes. A path that cannot be opened throws a CCryptoException that
// names the path.
ByteArray ReadBlob(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw korva::crypto::CCryptoException(u"Cannot read " + korva::base::FromUtf8(path));
    return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Only the setting is consulted, never the file: a KeyFile value that is present and not empty
// counts as keys being configured even when the file itself is gone.
bool KeysConfigured() {
    std::u16string file;
    return CQelRegistry().GetStringValue(InstallationKeys::kKeyFileSetting, file) && !file.empty();
}

// Passwords stored under the keys that were replaced cannot be read any more: say how many.
void WarnOfStoredPasswords() {
    // Counts the passwords in a read-only snapshot of the device records, filtered to this
    // installation's database identifier taken from the settings.
    try {
        CmoxDeviceRecordSet devices(CQelApp::GetApp()->GetAppDatabase());
        devices.SetQelDBIDFilter(CQelAcsSystemOptions::FromSettings().QelDBID());
        devices.Open(CMultiFilterRecordset::snapshot, nullptr, CMultiFilterRecordset::readOnly);
        int stored = 0;
        // Every record whose PASSWORD field is not empty counts as one stored password.
        for (; !devices.IsEOF(); devices.MoveNext()) stored += devices.m_PASSWORD.IsEmpty() ? 0 : 1;
        // The grammar follows the count: 1 gives "1 stored device password was ... set it again",
        // and 3 gives "3 stored device passwords were ... set them again".
        if (stored > 0)
            std::fprintf(stderr,
                         "mox keys: warning: %d stored device password%s encrypted under the old keys and can no "
                         "longer be read; set %s again (mox email-device set --password-stdin)\n",
                         stored, stored == 1 ? " was" : "s were", stored == 1 ? "it" : "them");
    } catch (const std::exception& e) {
        // If the count itself fails, the warning is still given in its general form, and the
        // command's exit status stays unaffected.
        std::fprintf(stderr,
                     "mox keys: warning: cannot tell whether device passwords are stored (%s); any stored under the "
                     "old keys can no longer be read\n",
                     e.what());
    }
}

int Run(const std::vector<std::string>& args) {
    mox::Options options;
    std::string error;
    if (!options.Parse(args, {{"force", false}, {"file", true}}, error)) return mox::UsageError(kCommand, error);
    // The first operand picks the action; without one there is nothing to do.
    if (options.Operands().empty()) return mox::UsageError(kCommand, "say create, import or show");
    // The first operand is the action; the others are its arguments.
    const std::string action = options.Operands()[0];
    const std::vector<std::string> operands(options.Operands().begin() + 1, options.Operands().end());
    // 'import' needs exactly two operands and the other actions none. For example, "mox keys show
    // x" has one operand where 0 are expected, so it reports "unexpected 'x'".
    const std::size_t expected = action == "import" ? 2 : 0;
    if (action != "create" && action != "import" && action != "show")
        return mox::UsageError(kCommand, "unknown action '" + action + "'");
    if (operands.size() > expected) return mox::UsageError(kCommand, "unexpected '" + operands[expected] + "'");
    if (operands.size() < expected) return mox::UsageError(kCommand, "'import' needs PRIVATE-KEY-BLOB and SIMPLE-BLOB");
    // 'show' refuses every option, including --file, so it always reports on the configured key
    // file.
    if (action == "show" && options.HasAny())
        return mox::UsageError(kCommand, "'show' takes no options");
    const std::string file = options.Get("file").value_or("");
    const bool force = options.Has("force");
    try {
        // --file overrides the key file named by the setting for create and import.
        const std::filesystem::path keyFile = file.empty() ? InstallationKeys::ConfiguredFile() : std::filesystem::path(file);
        if (action == "create") {
            // Without --force, create stops whenever the setting names a key file; with --force,
            // the flag is passed on to CreateInstallationKeys.
            if (!force && KeysConfigured())
                throw std::runtime_error("the installation has keys already (setting KeyFile: " +
                                         InstallationKeys::ConfiguredFile().string() +
                                         "); new keys make every stored password unreadable: give --force to "
                                         "replace them");
            korva::crypto::CreateInstallationKeys(keyFile, force);
            std::printf("Created the key file %s\n", std::filesystem::absolute(keyFile).c_str());
            // The count of passwords that are lost is printed only when --force was given.
            if (force) WarnOfStoredPasswords();
        } else if (action == "import") {
            ByteArray privateBlob = ReadBlob(operands[0]);
            // The private blob is kept in a named variable so that it can be wiped as soon as the
            // keys have been built from it.
            const auto keys = InstallationKeys::FromBlobs(privateBlob, ReadBlob(operands[1]));
            korva::crypto::Wipe(privateBlob);
            keys.Install(keyFile, force);
            std::printf("Wrote the key file %s\n", std::filesystem::absolute(keyFile).c_str());
        } else {
            // The path is printed before the load, so it still shows when the load throws and the
            // command fails.
            std::printf("Key file: %s\n", keyFile.c_str());
            const auto keys = InstallationKeys::Load(keyFile);
            // Reaching this line means the file loaded; the key-exchange pair's size is reported,
            // never any key bytes.
            std::printf("Readable: yes (%u-bit key-exchange pair, RC2 session key)\n", keys.ExchangeKey().Bits());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mox keys: %s\n", e.what());
        return 1;
    }
}

}  // namespace

// Registers Run under the name "keys" with its one-line summary and help text.
MOX_REGISTER_COMMAND(keys, "keys", "create, import or check the keys that encrypt device passwords", kHelp, Run);
