/*
 * Holds one OpenSSL library context for the process, with the legacy and default providers loaded
 * into it, and runs random bytes, SHA-1 and RC2-CBC against that context rather than OpenSSL's
 * default one. Acquire builds the single object on its first call and hands it out only when both
 * RC2 and SHA-1 could be fetched. Each digest or cipher call makes its own OpenSSL context, and a
 * unique_ptr frees it on every return, so calls through the shared const object keep no state
 * between them.
 */
#include "platform/CryptoProvider.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace korva::crypto {

IMPLEMENT_DYNAMIC(CCryptoException, CException)

namespace {

constexpr std::size_t kRc2BlockSize = 8;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

}  // namespace

// The function-local static is constructed once, on the first call; a failed load is not retried,
// so every later call returns null as well.
const CryptoProvider* CryptoProvider::Acquire() {
    static CryptoProvider provider;
    return provider.m_loaded ? &provider : nullptr;
}

CryptoProvider::CryptoProvider() {
    m_context = OSSL_LIB_CTX_new();
    if (m_context == nullptr) return;
    // Both providers go into the private context only, so OpenSSL's default context is left as it
    // was.
    m_legacy = OSSL_PROVIDER_load(m_context, "legacy");
    m_default = OSSL_PROVIDER_load(m_context, "default");
    if (m_legacy == nullptr || m_default == nullptr) return;
    m_rc2 = EVP_CIPHER_fetch(m_context, "RC2-CBC", nullptr);
    m_sha1 = EVP_MD_fetch(m_context, "SHA1", nullptr);
    m_loaded = m_rc2 != nullptr && m_sha1 != nullptr;
}

CryptoProvider::~CryptoProvider() {
    EVP_MD_free(m_sha1);
    EVP_CIPHER_free(m_rc2);
    if (m_default != nullptr) OSSL_PROVIDER_unload(m_default);
    if (m_legacy != nullptr) OSSL_PROVIDER_unload(m_legacy);
    OSSL_LIB_CTX_free(m_context);
}

// A zero size succeeds without touching the generator.
bool CryptoProvider::Random(std::uint8_t* out, std::size_t size) const {
    return size == 0 || RAND_bytes_ex(m_context, out, size, 0) == 1;
}

bool CryptoProvider::Sha1(std::initializer_list<const ByteArray*> parts, ByteArray& digest) const {
    DigestContext ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex2(ctx.get(), m_sha1, nullptr) != 1) return false;
    for (const ByteArray* part : parts) {
        if (EVP_DigestUpdate(ctx.get(), part->data(), part->size()) != 1) return false;
    }
    // The buffer is sized for the largest digest and then trimmed to the length Final reports, 20
    // bytes for SHA-1.
    digest.assign(EVP_MAX_MD_SIZE, 0);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) return false;
    digest.resize(length);
    return true;
}

CipherResult CryptoProvider::Rc2Cbc(CipherDirection direction, const SecretBytes& key, std::uint32_t effectiveBits,
                                    const std::uint8_t* in, std::size_t size, ByteArray& out) const {
    const int encrypt = direction == CipherDirection::Encrypt ? 1 : 0;
    // The INT_MAX - 16 bound keeps the int casts of the input size and of the padded output length
    // from overflowing.
    if (key.empty() || key.size() > 128 || effectiveBits < 1 || effectiveBits > 1024 || size > INT_MAX - 16) {
        return CipherResult::Failed;
    }
    // Decryption input must be a non-empty whole number of 8-byte blocks; anything else is
    // reported as bad data before OpenSSL sees it.
    if (!encrypt && (size == 0 || size % kRc2BlockSize != 0)) return CipherResult::BadData;

    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return CipherResult::Failed;
    // The key length and the effective length must be in place before the key is set: the key
    // schedule is computed when the key arrives, and a later effective length is ignored.
    std::size_t bits = effectiveBits;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                                 OSSL_PARAM_construct_end()};
    const std::uint8_t iv[kRc2BlockSize] = {};
    if (EVP_CipherInit_ex2(ctx.get(), m_rc2, nullptr, nullptr, encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
        EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1 ||
        EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv, encrypt, nullptr) != 1) {
        return CipherResult::Failed;
    }
    // One spare block covers the padding. Encrypting 36 bytes (20 confounder and 16 data): Update
    // writes 32 and Final 8, 40 in all. Decryption never writes more than its input.
    ByteArray result(size + kRc2BlockSize);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), result.data(), &written, in, static_cast<int>(size)) != 1) {
        Wipe(result);
        return CipherResult::Failed;
    }
    if (EVP_CipherFinal_ex(ctx.get(), result.data() + written, &last) != 1) {
        Wipe(result);
        // When decrypting, Final fails on padding that does not check out, which is what a wrong
        // key gives, so it maps to BadData.
        return encrypt ? CipherResult::Failed : CipherResult::BadData;
    }
    result.resize(static_cast<std::size_t>(written + last));
    // out is wiped and replaced only here, on success; every failure path leaves it as the caller
    // passed it.
    Wipe(out);
    out = std::move(result);
    return CipherResult::Ok;
}

}  // namespace korva::crypto
