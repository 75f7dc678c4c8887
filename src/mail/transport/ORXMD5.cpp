/*
 * Computes MD5 digests and HMAC-MD5 through OpenSSL's EVP interface. The constructor fetches the
 * MD5 algorithm once into m_md, and every hash, including both HMAC passes, goes through the local
 * Digest helper. Digest takes a fresh context per call and hashes two pieces back to back, so HMAC
 * never builds a concatenated buffer. If the fetch failed, m_md is null and Digest returns false,
 * so Hash and HMAC report failure instead of using a null algorithm.
 */
#include "mail/transport/ORXMD5.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

// MD5's input block size in bytes; HMAC brings the key to exactly this length.
constexpr std::size_t kBlockSize = 64;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// One hash over the concatenation of two pieces.
bool Digest(const EVP_MD* md, const void* a, std::size_t aLength, const void* b, std::size_t bLength,
            std::uint8_t* digest) {
    if (md == nullptr) return false;
    // A fresh context per call, so calls share no hashing state; the unique_ptr frees it on every
    // return path.
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned int size = 0;
    // Each EVP step must return 1 and the chain stops at the first failure; the size check rejects
    // a digest that is not 16 bytes long.
    return ctx && EVP_DigestInit_ex2(ctx.get(), md, nullptr) == 1 &&
           EVP_DigestUpdate(ctx.get(), a, aLength) == 1 && EVP_DigestUpdate(ctx.get(), b, bLength) == 1 &&
           EVP_DigestFinal_ex(ctx.get(), digest, &size) == 1 && size == CORXMD5::kDigestSize;
}

}  // namespace

// EVP_MD_fetch returns null when no loaded provider offers MD5; the object still constructs, and
// its methods then return false.
CORXMD5::CORXMD5() : m_md(EVP_MD_fetch(nullptr, "MD5", nullptr)) {}

CORXMD5::~CORXMD5() = default;

bool CORXMD5::Hash(const void* data, std::size_t length, std::uint8_t digest[kDigestSize]) {
    return Digest(m_md.get(), data, length, nullptr, 0, digest);
}

bool CORXMD5::HMAC(const void* data, std::size_t dataLength, const void* key, std::size_t keyLength,
                   std::uint8_t digest[kDigestSize]) {
    // The key block is secret: wiped however the computation ends.
    struct Block {
        std::uint8_t bytes[kBlockSize] = {};
        ~Block() { OPENSSL_cleanse(bytes, sizeof bytes); }
    } keyBlock, pad;
    // A key longer than one block is replaced by its 16-byte MD5; a shorter one is copied as it
    // stands; the rest of the block stays zero either way.
    if (keyLength > kBlockSize) {
        if (!Hash(key, keyLength, keyBlock.bytes)) return false;
    } else if (keyLength > 0) {
        std::memcpy(keyBlock.bytes, key, keyLength);
    }
    std::uint8_t inner[kDigestSize];
    // Inner pass: the MD5 of (key block XOR 0x36 in each byte) followed by the data.
    for (std::size_t i = 0; i < kBlockSize; ++i) pad.bytes[i] = keyBlock.bytes[i] ^ 0x36;
    if (!Digest(m_md.get(), pad.bytes, kBlockSize, data, dataLength, inner)) return false;
    // Outer pass reuses the same pad buffer: the MD5 of (key block XOR 0x5C) followed by the
    // 16-byte inner digest.
    for (std::size_t i = 0; i < kBlockSize; ++i) pad.bytes[i] = keyBlock.bytes[i] ^ 0x5C;
    return Digest(m_md.get(), pad.bytes, kBlockSize, inner, kDigestSize, digest);
}

std::string CORXMD5::ToHex(const std::uint8_t digest[kDigestSize], bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(2 * kDigestSize);
    for (std::size_t i = 0; i < kDigestSize; ++i) {
        // E.g. the byte 0xA7 gives "a7": the high nibble 10 picks 'a', the low nibble 7 picks '7'.
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}
