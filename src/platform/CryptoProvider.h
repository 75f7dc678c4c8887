#pragma once
// The cryptographic provider of the password encryption: one OpenSSL library context for the
// process, private to this library, with the "legacy" provider (RC2) and the "default" provider
// (SHA-1, RSA, the random generator). Loading only "legacy" would hide the default algorithms.

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/Exception.h"
#include "platform/SecretBytes.h"

namespace korva::crypto {

// Key material could not be made, read or written; the text names the file or blob and the
// cause, never key bytes.
class CCryptoException : public CException {
    DECLARE_DYNAMIC(CCryptoException)
public:
    using CException::CException;
};

enum class CipherDirection { Encrypt, Decrypt };

// How an RC2 operation ended. BadData is the provider's bad-data error: input that is not a
// whole number of blocks or whose padding does not check out, as a wrong key produces.
enum class CipherResult { Ok, BadData, Failed };

class CryptoProvider {
public:
    // The process's provider, set up on first use; null when OpenSSL's providers cannot be loaded.
    static const CryptoProvider* Acquire();

    CryptoProvider(const CryptoProvider&) = delete;
    CryptoProvider& operator=(const CryptoProvider&) = delete;
    ~CryptoProvider();

    OSSL_LIB_CTX* Context() const noexcept { return m_context; }

    // Fills `size` bytes from the cryptographic random generator.
    bool Random(std::uint8_t* out, std::size_t size) const;
    // SHA-1 over the parts in order; `digest` receives 20 bytes.
    bool Sha1(std::initializer_list<const ByteArray*> parts, ByteArray& digest) const;
    // RC2 (RFC 2268) in CBC mode with a zero initialisation vector and PKCS#5 padding, with the
    // given effective key length in bits (1 to 1024), whatever the key's own length.
    CipherResult Rc2Cbc(CipherDirection direction, const SecretBytes& key, std::uint32_t effectiveBits,
                        const std::uint8_t* in, std::size_t size, ByteArray& out) const;

private:
    // Loads everything at once, so that OpenSSL's own clean-up at exit (registered while
    // loading) runs after this object's destructor.
    CryptoProvider();

    bool m_loaded = false;
    OSSL_LIB_CTX* m_context = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_rc2 = nullptr;
    EVP_MD* m_sha1 = nullptr;
};

}  // namespace korva::crypto
