// Arbitrary bytes as stored passwords: DecryptBytes and DecryptToString never crash, leak or
// hang. Plain blocks encrypted under the installation's key must come back exactly as the
// stored layout says: the bytes after the 20-byte confounder, or failure below 20 bytes.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzHome.h"
#include "platform/Crypto.h"
#include "platform/InstallationKeys.h"

namespace {

using korva::crypto::ByteArray;
using korva::crypto::Crypto;
using korva::crypto::InstallationKeys;

korva::fuzz::FuzzHome* g_home = nullptr;
korva::crypto::SecretBytes* g_key = nullptr;
Crypto* g_crypto = nullptr;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Arbitrary stored bytes, read with the arguments the first input byte picks.
void DecryptArbitrary(std::uint8_t selector, const ByteArray& data) {
    static constexpr std::uint32_t kLengths[] = {0, 40, 128, 64};
    ByteArray plain;
    g_crypto->DecryptBytes(data, plain, kLengths[selector & 3], kLengths[(selector >> 2) & 3]);
    std::u16string text;
    const int expected = (selector & 0x10) != 0 ? static_cast<int>(data.size() % 64) : -1;
    if (g_crypto->DecryptToString(data, text, expected)) Check(text.find(u'\0') == std::u16string::npos);
}

// A plain block stored in the headed 128-bit layout decrypts to exactly its bytes after the
// confounder, and to text exactly when those bytes hold a terminated string.
void DecryptPlainBlock(const ByteArray& plainBlock) {
    ByteArray cipher;
    Check(korva::crypto::CryptoProvider::Acquire()->Rc2Cbc(korva::crypto::CipherDirection::Encrypt, *g_key, 128,
                                                          plainBlock.data(), plainBlock.size(),
                                                          cipher) == korva::crypto::CipherResult::Ok);
    cipher.insert(cipher.begin(), {0x24, 0x7F});
    ByteArray plain;
    const bool ok = g_crypto->DecryptBytes(cipher, plain);
    if (plainBlock.size() < Crypto::kConfounderSize) {
        Check(!ok && plain == ByteArray{0, 0});
        return;
    }
    const ByteArray after(plainBlock.begin() + Crypto::kConfounderSize, plainBlock.end());
    Check(ok && plain == after);
    std::u16string expected, text;
    const bool isText = Crypto::BytesToString(after, expected);
    Check(g_crypto->DecryptToString(cipher, text) == isText);
    if (isText) Check(text == expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_home = new korva::fuzz::FuzzHome;
    g_home->Use(true);
    korva::crypto::CreateInstallationKeys(InstallationKeys::DefaultFile());
    g_key = new korva::crypto::SecretBytes(InstallationKeys::Load(InstallationKeys::DefaultFile()).SessionKey());
    g_crypto = new Crypto;
    std::atexit([] {
        delete g_crypto;
        delete g_key;
        delete g_home;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const ByteArray input(data + 1, data + size);
    if ((data[0] & 0x80) != 0) {
        DecryptPlainBlock(input);
    } else {
        DecryptArbitrary(data[0], input);
    }
    return 0;
}
