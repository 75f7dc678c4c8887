/*
 * Creates, checks, reads and writes the installation's key file, which is a private-key blob
 * followed by a simple blob. Generate makes a fresh exchange key and a random 16-byte session key,
 * and keeps only the wrapped form of the session key. Load reads the file, splits it at the
 * private blob's own length and hands both parts to FromBlobs, which checks the simple blob's size
 * and that it unwraps. Save writes through a temporary file in the target folder, and Install adds
 * the setting that points to that file.
 */
#include "platform/InstallationKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Format.h"
#include "base/PrivateFiles.h"
#include "base/SystemError.h"
#include "base/WideString.h"
#include "host/app/Installation.h"
#include "platform/QelRegistry.h"
#include "platform/SettingsStore.h"

namespace korva::crypto {

namespace {

using korva::base::Format;
using korva::base::FromUtf8;

constexpr std::size_t kSessionKeySize = 16;      // 128 bits, the RC2 key of the original provider
// ReadFile reads at most one byte beyond this, so a larger file is only read in part.
constexpr std::size_t kMaxKeyFileSize = 1 << 16;  // far above any blob pair it can hold

[[noreturn]] void ThrowSystem(const char16_t* what, const std::filesystem::path& file, int error) {
    throw CCryptoException(Format(u"%s %s: %s", what, file.string(), korva::base::SystemErrorText(error)));
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Reads until end of file or a full buffer and retries reads cut short by a signal. On a read
// error the buffer is wiped before the throw, since it may hold private-key bytes.
ByteArray ReadFile(const std::filesystem::path& file) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) ThrowSystem(u"Cannot open the key file", file, errno);
    ByteArray bytes(kMaxKeyFileSize + 1);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            Wipe(bytes);
            ThrowSystem(u"Cannot read the key file", file, error);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

// write may take fewer bytes than offered, so the loop carries on from where it stopped, and EINTR
// is retried.
void WriteAll(int fd, const ByteArray& bytes, const std::filesystem::path& file) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowSystem(u"Cannot write the key file", file, errno);
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::filesystem::path InstallationKeys::DefaultFile() {
    return korva::host::Installation::Home() / "keys" / "installation.key";
}

std::filesystem::path InstallationKeys::ConfiguredFile() {
    std::u16string configured;
    CQelRegistry settings;
    // A missing setting and an empty one both fall back to the default file; a relative value such
    // as keys/other.key becomes KORVA_HOME/keys/other.key.
    if (!settings.GetStringValue(kKeyFileSetting, configured) || configured.empty()) return DefaultFile();
    const std::filesystem::path file = korva::base::ToAnsi(configured);
    return file.is_absolute() ? file : korva::host::Installation::Home() / file;
}

InstallationKeys InstallationKeys::Generate() {
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (provider == nullptr) throw CCryptoException(u"The OpenSSL providers \"legacy\" and \"default\" cannot be loaded");
    RsaExchangeKey exchange = RsaExchangeKey::Generate();
    SecretBytes sessionKey(kSessionKeySize);
    if (!provider->Random(sessionKey.data(), sessionKey.size())) {
        throw CCryptoException(u"The random generator failed to make a session key");
    }
    // Only the wrapped form is kept; SessionKey unwraps it again when the clear key is needed.
    ByteArray simpleBlob = exchange.WrapSessionKey(sessionKey);
    return InstallationKeys(std::move(exchange), std::move(simpleBlob));
}

InstallationKeys InstallationKeys::FromBlobs(const ByteArray& privateKeyBlob, const ByteArray& simpleBlob) {
    RsaExchangeKey exchange = RsaExchangeKey::FromPrivateKeyBlob(privateKeyBlob);
    // The size check comes first, so that a blob of the wrong length gets its own message; the
    // unwrap then shows that the blob belongs to this exchange key.
    if (simpleBlob.size() != exchange.SimpleBlobSize()) {
        throw CCryptoException(Format(u"The simple blob has %u bytes; under a %u-bit exchange key it has %u",
                                      simpleBlob.size(), exchange.Bits(), exchange.SimpleBlobSize()));
    }
    if (!exchange.UnwrapSessionKey(simpleBlob)) {
        throw CCryptoException(u"The simple blob is not an RC2 session key wrapped under this exchange key");
    }
    return InstallationKeys(std::move(exchange), simpleBlob);
}

InstallationKeys InstallationKeys::Load(const std::filesystem::path& file) {
    ByteArray bytes = ReadFile(file);
    // PrivateKeyBlobSize takes the private blob's length from the start of the file, 0 when no
    // such blob is there. The rest is the simple blob: a 384-byte file of the 512-bit form splits
    // into 308 and 76 bytes.
    const std::size_t privateSize = RsaExchangeKey::PrivateKeyBlobSize(bytes);
    if (privateSize == 0 || bytes.size() <= privateSize) {
        const std::size_t size = bytes.size();
        Wipe(bytes);
        throw CCryptoException(Format(u"The key file %s (%u bytes) does not start with a private-key blob and a simple blob",
                                      file.string(), size));
    }
    ByteArray privateBlob(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(privateSize));
    const ByteArray simpleBlob(bytes.begin() + static_cast<std::ptrdiff_t>(privateSize), bytes.end());
    Wipe(bytes);
    // The message of FromBlobs is rethrown with the file name in front, and privateBlob is wiped
    // on both paths.
    try {
        InstallationKeys keys = FromBlobs(privateBlob, simpleBlob);
        Wipe(privateBlob);
        return keys;
    } catch (const CCryptoException& e) {
        Wipe(privateBlob);
        throw CCryptoException(Format(u"The key file %s: %s", file.string(), e.what()));
    }
}

void InstallationKeys::Save(const std::filesystem::path& file, bool overwrite) const {
    std::error_code ec;
    const auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
    korva::base::CreatePrivateFolders(folder, ec);
    if (ec) throw CCryptoException(Format(u"Cannot create the folder %s: %s", folder.string(), ec.message()));
    // Without overwrite, an existing file is refused here, and the link below catches one that
    // appears afterwards.
    if (!overwrite && std::filesystem::exists(file, ec)) {
        throw CCryptoException(Format(
            u"The key file %s exists already; replacing it makes every stored password unreadable", file.string()));
    }
    // The temporary file sits in the target folder, so the rename or link stays on one file system
    // and the key file appears either complete or not at all.
    std::string temp = (folder / ".installation.key.XXXXXX").string();
    FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));  // mode 0600
    if (fd.get() < 0) ThrowSystem(u"Cannot create a file in", folder, errno);
    ByteArray content = m_exchange.ToPrivateKeyBlob();
    content.insert(content.end(), m_simpleBlob.begin(), m_simpleBlob.end());
    try {
        WriteAll(fd.get(), content, temp);
        // The content is forced to disk before the file gets its final name.
        if (::fsync(fd.get()) != 0) ThrowSystem(u"Cannot write the key file", temp, errno);
        // Without overwrite a link fails when another process created the file meanwhile.
        if (overwrite ? ::rename(temp.c_str(), file.c_str()) != 0 : ::link(temp.c_str(), file.c_str()) != 0) {
            ThrowSystem(u"Cannot create the key file", file, errno);
        }
    } catch (...) {
        Wipe(content);
        ::unlink(temp.c_str());
        throw;
    }
    Wipe(content);
    // After link, the temporary name is a second name for the key file, so it is dropped; after
    // rename it no longer exists.
    if (!overwrite) ::unlink(temp.c_str());
}

SecretBytes InstallationKeys::SessionKey() const {
    // The session key is unwrapped afresh on each call, and nothing clear is cached in the object.
    auto key = m_exchange.UnwrapSessionKey(m_simpleBlob);
    if (!key) throw CCryptoException(u"The session key cannot be unwrapped");
    return std::move(*key);
}

void InstallationKeys::Install(const std::filesystem::path& file, bool overwrite) const {
    // The path is made absolute so that the recorded setting does not depend on the working
    // directory. The file is saved before the setting is written, so a failure to write the
    // setting leaves the file in place.
    const auto absolute = std::filesystem::absolute(file);
    Save(absolute, overwrite);
    CQelRegistry settings(FALSE);
    if (!settings.SetStringValue(kKeyFileSetting, korva::base::FromAnsi(absolute.string()))) {
        throw CCryptoException(Format(u"The key file %s was created, but the setting \"KeyFile\" cannot be written to %s",
                                      absolute.string(), korva::platform::SettingsStore::FileOf(
                                                             korva::platform::SettingsRoot::LocalMachine).string()));
    }
}

void CreateInstallationKeys(const std::filesystem::path& file, bool overwrite) {
    InstallationKeys::Generate().Install(file, overwrite);
}

}  // namespace korva::crypto
