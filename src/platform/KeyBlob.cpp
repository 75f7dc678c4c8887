/*
 * Converts RSA key-exchange pairs to and from the private-key blob layout described in KeyBlob.h,
 * and wraps or unwraps session keys as simple blobs under such a pair. Generate and
 * FromPrivateKeyBlob build the EVP_PKEY in the library context that Provider() supplies. Every
 * later call reuses that key together with m_bits, which fixes the size of every blob field. Blob
 * integers are little-endian: the big numbers pass through BN_lebin2bn and BN_bn2lebinpad, and the
 * ciphertext of a simple blob is stored byte-reversed.
 */
#include "platform/KeyBlob.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>

namespace korva::crypto {

namespace {

constexpr std::uint8_t kPrivateKeyBlobType = 0x07;
constexpr std::uint8_t kSimpleBlobType = 0x01;
constexpr std::uint8_t kBlobVersion = 2;
constexpr std::uint32_t kAlgorithmRsaKeyExchange = 0x0000A400;
constexpr std::uint32_t kAlgorithmRc2 = 0x00006602;
constexpr std::uint32_t kRsa2Magic = 0x32415352;  // "RSA2"
constexpr std::size_t kBlobHeaderSize = 8;
// Bytes 0..7 are the blob header, 8..11 the magic, 12..15 the bit length and 16..19 the public
// exponent, so the components start at offset 20.
constexpr std::size_t kPrivateKeyHeaderSize = 20;  // blob header and RSAPUBKEY
// PrivateKeyBlobSize rejects bit lengths outside this range, which bounds a computed blob size at
// 20 + 9 × 16384 / 16 = 9236 bytes.
constexpr std::uint32_t kMinBits = 384;
constexpr std::uint32_t kMaxBits = 16384;
// UnwrapSessionKey rejects a decrypted key longer than this, and an empty one.
constexpr std::size_t kMaxSessionKeySize = 128;

std::uint32_t ReadLe32(const std::uint8_t* p) {
    // Least significant byte first: the bytes 00 02 00 00 read as 0x00000200, that is 512.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void AppendLe32(ByteArray& out, std::uint32_t value) {
    // Appends the least significant byte first, so 512 appends 00 02 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendBlobHeader(ByteArray& out, std::uint8_t type, std::uint32_t algorithm) {
    // Type, version, two reserved zero bytes, then the 4-byte algorithm: eight bytes in all, which
    // is kBlobHeaderSize.
    out.insert(out.end(), {type, kBlobVersion, 0, 0});
    AppendLe32(out, algorithm);
}

bool HasBlobHeader(const ByteArray& blob, std::uint8_t type, std::uint32_t algorithm) {
    // The size test comes first, so indexing bytes 0..7 stays inside the vector.
    return blob.size() >= kBlobHeaderSize && blob[0] == type && blob[1] == kBlobVersion && blob[2] == 0 &&
           blob[3] == 0 && ReadLe32(&blob[4]) == algorithm;
}

struct BignumFree {
    // BN_clear_free overwrites the number before freeing it, because these numbers hold private
    // key components.
    void operator()(BIGNUM* bn) const noexcept { BN_clear_free(bn); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

struct ParamBuildFree {
    void operator()(OSSL_PARAM_BLD* bld) const noexcept { OSSL_PARAM_BLD_free(bld); }
};
struct ParamsFree {
    void operator()(OSSL_PARAM* params) const noexcept { OSSL_PARAM_free(params); }
};

// Throws instead of returning null, so callers that go through it always get a usable provider.
const CryptoProvider& Provider() {
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (provider == nullptr) throw CCryptoException(u"The OpenSSL providers \"legacy\" and \"default\" cannot be loaded");
    return *provider;
}

// The RSA components in the order the private-key blob holds them, with their sizes in units
// of bits/16 bytes.
struct Component {
    const char* name;
    std::size_t halves;
};
// The halves add up to 2+1+1+1+1+1+2 = 9, which is where 9 × bits/16 in the size formulas comes
// from; for 512 bits a half is 32 bytes and the modulus takes 64.
constexpr std::array<Component, 7> kComponents = {{
    {OSSL_PKEY_PARAM_RSA_N, 2},
    {OSSL_PKEY_PARAM_RSA_FACTOR1, 1},
    {OSSL_PKEY_PARAM_RSA_FACTOR2, 1},
    {OSSL_PKEY_PARAM_RSA_EXPONENT1, 1},
    {OSSL_PKEY_PARAM_RSA_EXPONENT2, 1},
    {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 1},
    {OSSL_PKEY_PARAM_RSA_D, 2},
}};

}  // namespace

void RsaExchangeKey::PkeyFree::operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }

RsaExchangeKey RsaExchangeKey::Generate(std::uint32_t bits) {
    const auto& provider = Provider();
    PkeyContext ctx(EVP_PKEY_CTX_new_from_name(provider.Context(), "RSA", nullptr));
    Bignum exponent(BN_new());
    EVP_PKEY* key = nullptr;
    // Each OpenSSL call returns 1 on success; the first failure skips the rest, and the context
    // and exponent are freed by their holders as the exception leaves.
    if (!ctx || !exponent || BN_set_word(exponent.get(), RSA_F4) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1) {
        throw CCryptoException(u"Generating the RSA key-exchange pair failed");
    }
    // m_bits comes from the argument, and every blob size computed later depends on it.
    return RsaExchangeKey(key, bits);
}

std::size_t RsaExchangeKey::PrivateKeyBlobSize(const ByteArray& bytes) {
    // The size test comes first so that the reads at offsets 8 and 12 stay inside the bytes.
    if (bytes.size() < kPrivateKeyHeaderSize || !HasBlobHeader(bytes, kPrivateKeyBlobType, kAlgorithmRsaKeyExchange) ||
        ReadLe32(&bytes[8]) != kRsa2Magic) {
        return 0;
    }
    const std::uint32_t bits = ReadLe32(&bytes[12]);
    // Every half field is bits/16 bytes long, so the bit length must divide by 16.
    if (bits < kMinBits || bits > kMaxBits || bits % 16 != 0) return 0;
    // For 512 bits: 20 + 9 × 512 / 16 = 308 bytes.
    return kPrivateKeyHeaderSize + 9 * std::size_t{bits} / 16;
}

RsaExchangeKey RsaExchangeKey::FromPrivateKeyBlob(const ByteArray& blob) {
    const std::size_t size = PrivateKeyBlobSize(blob);
    if (size == 0) {
        throw CCryptoException(u"Not a private-key blob of an RSA key-exchange pair (type 7, version 2, \"RSA2\")");
    }
    // A blob that is too short or has trailing bytes is refused here, and the reads below rely on
    // that, since they index without bounds checks.
    if (blob.size() != size) throw CCryptoException(u"The private-key blob has the wrong length for its key size");
    const std::uint32_t bits = ReadLe32(&blob[12]);
    const std::size_t half = bits / 16;

    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    if (!build) throw CCryptoException(u"Out of memory reading the private-key blob");
    std::vector<Bignum> numbers;  // must outlive the built parameters' construction
    auto push = [&](const char* name, const std::uint8_t* data, std::size_t length) {
        // The blob stores each number least significant byte first, hence the little-endian
        // conversion.
        numbers.emplace_back(BN_lebin2bn(data, static_cast<int>(length), nullptr));
        if (!numbers.back() || OSSL_PARAM_BLD_push_BN(build.get(), name, numbers.back().get()) != 1) {
            throw CCryptoException(u"Out of memory reading the private-key blob");
        }
    };
    // The public exponent is the 4-byte field at offset 16.
    push(OSSL_PKEY_PARAM_RSA_E, &blob[16], 4);
    std::size_t offset = kPrivateKeyHeaderSize;
    for (const auto& component : kComponents) {
        // For 512 bits the fields sit at offsets 20 (64 bytes), 84, 116, 148, 180, 212 (32 bytes
        // each) and 244 (64 bytes), ending at 308.
        push(component.name, &blob[offset], component.halves * half);
        offset += component.halves * half;
    }
    std::unique_ptr<OSSL_PARAM, ParamsFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    const auto& provider = Provider();
    PkeyContext ctx(EVP_PKEY_CTX_new_from_name(provider.Context(), "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        throw CCryptoException(u"The private-key blob does not hold a usable RSA key");
    }
    // The result owns the key before the check runs, so the exception below frees it.
    RsaExchangeKey result(key, bits);
    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(provider.Context(), key, nullptr));
    // EVP_PKEY_pairwise_check tests that the private and public halves belong together; a blob
    // that imports but fails this test is refused.
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) {
        throw CCryptoException(u"The private-key blob does not hold a consistent RSA key pair");
    }
    return result;
}

ByteArray RsaExchangeKey::ToPrivateKeyBlob() const {
    const std::size_t half = m_bits / 16;
    ByteArray blob;
    // Reserves the exact final size of 20 + 9 × half bytes.
    blob.reserve(kPrivateKeyHeaderSize + 9 * half);
    AppendBlobHeader(blob, kPrivateKeyBlobType, kAlgorithmRsaKeyExchange);
    AppendLe32(blob, kRsa2Magic);
    AppendLe32(blob, m_bits);

    // Appends one component, zero-padded to `length` bytes; on failure it wipes the partial blob,
    // which may already hold private bytes, before throwing.
    auto component = [this](const char* name, std::size_t length, ByteArray& out) {
        BIGNUM* raw = nullptr;
        if (EVP_PKEY_get_bn_param(m_key.get(), name, &raw) != 1) {
            Wipe(out);
            throw CCryptoException(u"The RSA key lacks a component of the private-key blob");
        }
        Bignum number(raw);
        const std::size_t at = out.size();
        out.resize(at + length);
        // BN_bn2lebinpad returns -1 when the number needs more than `length` bytes; a shorter
        // number is padded with zeros at its high end.
        if (BN_bn2lebinpad(number.get(), &out[at], static_cast<int>(length)) < 0) {
            Wipe(out);
            throw CCryptoException(u"An RSA key component does not fit the private-key blob");
        }
    };
    // Fields are written in the same order FromPrivateKeyBlob reads them: the 4-byte exponent,
    // then kComponents.
    component(OSSL_PKEY_PARAM_RSA_E, 4, blob);
    for (const auto& c : kComponents) component(c.name, c.halves * half, blob);
    return blob;
}

ByteArray RsaExchangeKey::WrapSessionKey(const SecretBytes& sessionKey) const {
    const auto& provider = Provider();
    PkeyContext ctx(EVP_PKEY_CTX_new_from_pkey(provider.Context(), m_key.get(), nullptr));
    // The ciphertext is as long as the modulus: 64 bytes for a 512-bit key.
    const std::size_t modulus = m_bits / 8;
    ByteArray encrypted(modulus);
    std::size_t length = encrypted.size();
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), encrypted.data(), &length, sessionKey.data(), sessionKey.size()) != 1 ||
        length != modulus) {
        throw CCryptoException(u"Wrapping the session key under the exchange key failed");
    }
    ByteArray blob;
    blob.reserve(SimpleBlobSize());
    AppendBlobHeader(blob, kSimpleBlobType, kAlgorithmRc2);
    AppendLe32(blob, kAlgorithmRsaKeyExchange);
    // OpenSSL writes the ciphertext most significant byte first; the blob holds it reversed.
    blob.insert(blob.end(), encrypted.rbegin(), encrypted.rend());
    return blob;
}

std::optional<SecretBytes> RsaExchangeKey::UnwrapSessionKey(const ByteArray& simpleBlob) const {
    // Only the exact size passes: 12 + 64 = 76 bytes under a 512-bit key.
    if (simpleBlob.size() != SimpleBlobSize() || !HasBlobHeader(simpleBlob, kSimpleBlobType, kAlgorithmRc2) ||
        ReadLe32(&simpleBlob[kBlobHeaderSize]) != kAlgorithmRsaKeyExchange) {
        return std::nullopt;
    }
    // Calls Acquire directly rather than Provider(), so a missing provider yields nullopt instead
    // of an exception.
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (provider == nullptr) return std::nullopt;
    // The reverse iterators run from the last byte down to just after the 12 header bytes,
    // restoring the most-significant-first order: 64 bytes from a 76-byte blob.
    const ByteArray encrypted(simpleBlob.rbegin(), simpleBlob.rend() - 12);
    PkeyContext ctx(EVP_PKEY_CTX_new_from_pkey(provider->Context(), m_key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return std::nullopt;
    }
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // A blob wrapped under another key must fail, not unwrap to a random key.
    unsigned int implicit = 0;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &implicit),
                                 OSSL_PARAM_construct_end()};
    EVP_PKEY_CTX_set_params(ctx.get(), params);
#endif
    // A buffer as long as the modulus is enough, since the padding makes the plaintext shorter
    // than the ciphertext.
    SecretBytes plain(encrypted.size());
    std::size_t length = plain.size();
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, encrypted.data(), encrypted.size()) != 1 || length == 0 ||
        length > kMaxSessionKeySize) {
        return std::nullopt;
    }
    return SecretBytes(plain.data(), length);
}

}  // namespace korva::crypto
