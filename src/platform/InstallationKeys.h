#pragma once
// The installation's key material for password encryption: an RSA key-exchange pair and an RC2
// session key wrapped under it, in the original platform's blob forms (KeyBlob.h). No key is
// compiled into the library: each installation makes its own, and every machine of one
// installation shares the key file, whose path is the setting "KeyFile" under the product key
// of the local machine (default KORVA_HOME/keys/installation.key; a relative path is taken
// from KORVA_HOME).
//
// The key file is the private-key blob followed by the simple blob (308 + 76 bytes for the
// original's 512-bit exchange key), mode 0600. An installation that holds the original blobs
// can therefore read the passwords the original wrote: `mox keys import PRIVATE SIMPLE`.
//
// Setting up an installation (what `mox init` and `mox keys create` do):
//
//     korva::crypto::CreateInstallationKeys(korva::crypto::InstallationKeys::DefaultFile());
//
// which throws CCryptoException (or CSettingsException when the setting cannot be written)
// with a text that names the file and the cause.

#include <filesystem>
#include <string_view>

#include "platform/KeyBlob.h"

namespace korva::crypto {

class InstallationKeys {
public:
    static constexpr std::u16string_view kKeyFileSetting = u"KeyFile";

    // KORVA_HOME/keys/installation.key
    static std::filesystem::path DefaultFile();
    // The file named by the setting, or the default file when the setting is missing.
    static std::filesystem::path ConfiguredFile();

    // A fresh 512-bit exchange pair and a fresh 128-bit RC2 session key wrapped under it.
    static InstallationKeys Generate();
    // Checks two blobs: a private-key blob and a simple blob wrapped under it.
    static InstallationKeys FromBlobs(const ByteArray& privateKeyBlob, const ByteArray& simpleBlob);
    // Reads and checks a key file. Throws CCryptoException naming the file and the problem.
    static InstallationKeys Load(const std::filesystem::path& file);

    // Writes the key file, mode 0600 (its folder 0700), all at once: a reader never sees half a
    // file. An existing file is kept, and CCryptoException thrown, unless `overwrite`.
    void Save(const std::filesystem::path& file, bool overwrite) const;
    // Saves the keys to `file` and records its absolute path in the setting "KeyFile".
    void Install(const std::filesystem::path& file, bool overwrite) const;

    const RsaExchangeKey& ExchangeKey() const noexcept { return m_exchange; }
    const ByteArray& SimpleBlob() const noexcept { return m_simpleBlob; }
    // The session key unwrapped from the simple blob.
    SecretBytes SessionKey() const;

private:
    InstallationKeys(RsaExchangeKey exchange, ByteArray simpleBlob)
        : m_exchange(std::move(exchange)), m_simpleBlob(std::move(simpleBlob)) {}

    RsaExchangeKey m_exchange;
    ByteArray m_simpleBlob;
};

// Makes fresh keys for the installation, saves them to `file` and records the file in the
// setting "KeyFile". Refuses to replace an existing key file unless `overwrite`: passwords
// stored under the old keys can no longer be read after that.
void CreateInstallationKeys(const std::filesystem::path& file, bool overwrite = false);

}  // namespace korva::crypto
