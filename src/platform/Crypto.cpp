/*
 * Password encryption, salted hashing and RSA helpers. Symmetric encryption runs the provider's
 * Rc2Cbc cipher. It uses a session key when one has been set, otherwise installation keys with 40
 * or 128 effective bits, which EnsureKeys builds from the key file. The output starts with a
 * 2-byte header that carries the effective length. Decryption reads that header, or, for
 * headerless data, tries the key lengths the caller names, in order. Hashing stores a random salt
 * followed by a digest. The RSA functions use the provider's OpenSSL library context, PEM texts
 * and PKCS #1 v1.5 padding.
 */
#include "platform/Crypto.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>

#include <atomic>
#include <climits>
#include <utility>

#include "base/Format.h"
#include "base/SecureWipe.h"
#include "base/WideString.h"
#include "host/app/Logger.h"
#include "platform/InstallationKeys.h"
#include "platform/QelRegistry.h"

namespace korva::crypto {

namespace {

constexpr std::uint32_t kBits40 = 40;
constexpr std::uint32_t kBits128 = 128;
// Cipher blocks are 8 bytes, so headered output always has a length of 2 plus a multiple of 8.
// DecryptBytes tests for exactly this.
constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kHeaderSize = 2;
constexpr std::size_t kRsaBufferSize = 4096;
constexpr int kRsaBits = 2048;

// Runs `use` on the installation's keys; nullopt after logging (once per process) why the key
// file cannot be used.
template <typename Use>
auto WithInstallationKeys(Use use) -> std::optional<decltype(use(std::declval<const InstallationKeys&>()))> {
    // The exchange makes only the first failure in the process write to the log, even with several
    // threads.
    static std::atomic<bool> logged{false};
    try {
        return use(InstallationKeys::Load(InstallationKeys::ConfiguredFile()));
    } catch (const std::exception& e) {
        if (!logged.exchange(true)) {
            CLogger::LogError(u"KorvaError.log", CResult(CLogger::kErrorCode), u"Crypto", __LINE__,
                              u"Password encryption is unavailable: " + korva::base::FromUtf8(e.what()), false);
        }
        return std::nullopt;
    }
}

// Zero is accepted as a choice. DecryptBytes then starts with the 40-bit key and falls back only
// when the other choice is 128.
bool IsKeyLengthChoice(std::uint32_t bits) { return bits == 0 || bits == kBits40 || bits == kBits128; }

// The header's effective length, or nullopt when the two 3-bit marks are not 1.
std::optional<std::uint32_t> UnpackHeader(std::uint8_t b0, std::uint8_t b1) {
    if ((b0 >> 5) != 1 || ((b0 & 0x1F) >> 2) != 1) return std::nullopt;
    // This reverses EncryptBytes. For example, 128 bits are stored as 0x24 0x7F, and (0x24 & 3) *
    // 256 + 0x7F + 1 gives back 128. The largest value, 1024, uses the two low bits of the first
    // byte.
    return (b0 & 3u) * 256u + b1 + 1u;
}

// --- OpenSSL handles for the RSA helpers -------------------------------------------------------

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* ctx) const noexcept { EVP_PKEY_CTX_free(ctx); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// A private key in a PEM text is never read with a pass phrase: no prompt on a terminal.
int NoPassphrase(char*, int, int, void*) { return -1; }

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // BIO_get_mem_data returns the byte count of the memory BIO. A non-positive count gives an
    // empty text.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data != nullptr ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool InitialiseOpenSsl() {
    // Error strings first, then the library initialisation.
    static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1 &&
                                    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr) == 1;
    return initialised;
}

// Runs an RSA encryption or decryption with PKCS #1 v1.5 padding into a buffer of at most
// 4096 bytes.
template <typename Init, typename Transform>
bool RsaTransform(EVP_PKEY* key, OSSL_LIB_CTX* context, const std::string& input, std::string& output, Init init,
                  Transform transform) {
    // Follows the OpenSSL two-call pattern: the first transform call with a null buffer asks for
    // the output size, and the second call fills a buffer of that size.
    PkeyContext ctx(EVP_PKEY_CTX_new_from_pkey(context, key, nullptr));
    if (!ctx || init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(input.data());
    std::size_t size = 0;
    if (transform(ctx.get(), nullptr, &size, in, input.size()) != 1 || size > kRsaBufferSize) return false;
    std::string result(size, '\0');
    if (transform(ctx.get(), reinterpret_cast<unsigned char*>(result.data()), &size, in, input.size()) != 1) {
        // Partial output is cleansed before the buffer is freed. On any failure, output keeps its
        // previous contents.
        OPENSSL_cleanse(result.data(), result.size());
        return false;
    }
    result.resize(size);
    output = std::move(result);
    return true;
}

}  // namespace

Crypto::~Crypto() {
    // The keys, each of which holds the provider pointer, are released before that pointer is
    // cleared.
    m_key40.reset();
    m_key128.reset();
    m_sessionKey.reset();
    m_provider = nullptr;
}

bool Crypto::AcquireProvider() {
    // The provider is cached once acquired. A failed acquisition is retried on the next call.
    if (m_provider == nullptr) m_provider = CryptoProvider::Acquire();
    return m_provider != nullptr;
}

std::unique_ptr<CryptoKey> Crypto::MakeKey(const std::optional<SecretBytes>& material,
                                           std::uint32_t effectiveLength) const {
    auto key = std::make_unique<CryptoKey>();
    key->provider = m_provider;
    key->effectiveLength = effectiveLength;
    // Without material the key stays invalid, so Decrypt answers Failed and EncryptBytes refuses
    // it.
    if (material) {
        key->key = *material;
        key->valid = true;
    }
    return key;
}

bool Crypto::EnsureKeys() {
    if (!AcquireProvider()) return false;
    // The key file is read only while a key is missing. If the load fails, both keys are still
    // created, but invalid, so the load is not retried and this method keeps returning true.
    if (!m_key40 || !m_key128) {
        const auto sessionKey = WithInstallationKeys([](const InstallationKeys& keys) { return keys.SessionKey(); });
        if (!m_key40) m_key40 = MakeKey(sessionKey, kBits40);
        if (!m_key128) m_key128 = MakeKey(sessionKey, kBits128);
    }
    return true;
}

CipherResult Crypto::Decrypt(const CryptoKey& key, const std::uint8_t* in, std::size_t size, ByteArray& out) const {
    // Failed, not BadData, so DecryptBytes never falls back to the other key after an invalid one.
    if (!key.valid) return CipherResult::Failed;
    return m_provider->Rc2Cbc(CipherDirection::Decrypt, key.key, key.effectiveLength, in, size, out);
}

bool Crypto::EncryptString(std::u16string_view text, ByteArray& out, std::uint32_t minimumCharacters) {
    int minimum = -1;
    if (minimumCharacters != kNoMinimum) {
        // Doubling turns characters into UTF-16 bytes. The guard keeps the product within an int.
        if (minimumCharacters > INT_MAX / 2) return false;
        minimum = static_cast<int>(minimumCharacters * 2);
    }
    ByteArray data = StringToBytes(text);
    const bool ok = EncryptBytes(data, out, minimum);
    Wipe(data);
    return ok;
}

bool Crypto::EncryptBytes(const ByteArray& data, ByteArray& out, int minimumLength) {
    if (!EnsureKeys()) return false;
    const CryptoKey& key = m_sessionKey ? *m_sessionKey : *m_key128;
    if (!key.valid) return false;
    // For example, a minimum of 16 bytes and 6 data bytes give 10 random padding bytes. Data
    // already long enough gets no padding.
    const std::size_t pad =
        minimumLength >= 0 && data.size() < static_cast<std::size_t>(minimumLength) ? minimumLength - data.size() : 0;
    const std::size_t plainSize = kConfounderSize + data.size() + pad;

    ByteArray plain(plainSize);
    std::copy(data.begin(), data.end(), plain.begin() + kConfounderSize);
    // The plaintext is a random confounder, then the data, then random padding. It is wiped
    // whether encryption succeeds or not.
    const bool random = m_provider->Random(plain.data(), kConfounderSize) &&
                        m_provider->Random(plain.data() + kConfounderSize + data.size(), pad);
    ByteArray cipher;
    const bool ok = random && m_provider->Rc2Cbc(CipherDirection::Encrypt, key.key, key.effectiveLength, plain.data(),
                                                 plain.size(), cipher) == CipherResult::Ok;
    Wipe(plain);
    if (!ok) return false;

    // An effective length outside 1 to 1024 does not fit the header's 10 bits, so the header
    // records 128 instead.
    const std::uint32_t bits = key.effectiveLength >= 1 && key.effectiveLength <= 1024 ? key.effectiveLength : kBits128;
    out.assign(kHeaderSize, 0);
    out[0] = static_cast<std::uint8_t>((1u << 5) | (1u << 2) | ((bits - 1) >> 8));
    out[1] = static_cast<std::uint8_t>((bits - 1) & 0xFF);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return true;
}

bool Crypto::DecryptBytes(const ByteArray& data, ByteArray& out, std::uint32_t first, std::uint32_t second) {
    // A 1-byte input is refused outright.
    if (!EnsureKeys() || data.size() == 1) return false;
    std::size_t offset = 0;
    // Headered data ignores the caller's choices. With second set to 0, no fallback is tried.
    if (data.size() % kBlockSize == kHeaderSize) {
        const auto bits = UnpackHeader(data[0], data[1]);
        if (!bits) return false;
        first = *bits;
        second = 0;
        offset = kHeaderSize;
    } else if (!IsKeyLengthChoice(first) || !IsKeyLengthChoice(second)) {
        first = kBits40;
        second = kBits128;
    }
    const std::uint8_t* cipher = data.data() + offset;
    const std::size_t size = data.size() - offset;

    ByteArray plain;
    CipherResult result = CipherResult::Failed;
    // A session key, once set, is the only key tried.
    if (m_sessionKey) {
        result = Decrypt(*m_sessionKey, cipher, size, plain);
    } else {
        const bool start128 = first == kBits128;
        result = Decrypt(start128 ? *m_key128 : *m_key40, cipher, size, plain);
        const std::uint32_t fallback = start128 ? kBits40 : kBits128;
        // The second key is tried only on BadData and only when the caller named the other length
        // as the second choice.
        if (result == CipherResult::BadData && second == fallback) {
            result = Decrypt(start128 ? *m_key40 : *m_key128, cipher, size, plain);
        }
    }
    if (result != CipherResult::Ok) return false;
    // A plaintext shorter than the confounder returns false, with out set to two zero bytes.
    if (plain.size() < kConfounderSize) {
        Wipe(plain);
        out.assign(2, 0);
        return false;
    }
    // The previous contents of out are wiped before they are overwritten with the plaintext after
    // the confounder.
    Wipe(out);
    out.assign(plain.begin() + kConfounderSize, plain.end());
    Wipe(plain);
    return true;
}

bool Crypto::DecryptToString(const ByteArray& data, std::u16string& out, int expectedLength) {
    if (data.size() == 1) return false;
    auto attempt = [&](std::uint32_t bits, std::u16string& text) {
        ByteArray plain;
        // expectedLength is compared with the decrypted byte count, not a character count. -1
        // accepts any length.
        const bool ok = DecryptBytes(data, plain, bits, 0) &&
                        (expectedLength == -1 || static_cast<std::size_t>(expectedLength) == plain.size()) &&
                        BytesToString(plain, text);
        Wipe(plain);
        return ok;
    };
    std::u16string result;
    bool found = attempt(kBits40, result);
    // Headered data decrypts the same way whatever bits are passed, so the 128-bit attempt is made
    // only for headerless data.
    if (data.size() % kBlockSize != kHeaderSize) {
        std::u16string other;
        if (attempt(kBits128, other)) {
            if (found) {
                // Both key lengths give a text: neither can be trusted.
                korva::base::SecureWipe(result);
                korva::base::SecureWipe(other);
                korva::base::SecureWipe(out);
                return false;
            }
            result = std::move(other);
            found = true;
        }
    }
    if (!found) return false;
    korva::base::SecureWipe(out);
    out = std::move(result);
    return true;
}

ByteArray Crypto::StringToBytes(std::u16string_view text) { return korva::base::ToUtf16LeBytes(text); }

bool Crypto::BytesToString(const ByteArray& bytes, std::u16string& out) {
    if (bytes.size() % 2 != 0) return false;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Reads little-endian UTF-16 code units. The first zero unit ends the text, and anything
        // after it is ignored.
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) {
            korva::base::SecureWipe(out);
            out = std::move(text);
            return true;
        }
        text.push_back(unit);
    }
    korva::base::SecureWipe(text);
    // Bytes without a terminating zero unit are rejected. Only an empty input yields an empty
    // string.
    if (!bytes.empty()) return false;
    out.clear();
    return true;
}

bool Crypto::SetSessionKey(const ByteArray& simpleBlob, std::uint32_t effectiveLength) {
    if (effectiveLength < 1 || effectiveLength > 1024 || !AcquireProvider()) return false;
    const auto material = WithInstallationKeys(
        [&](const InstallationKeys& keys) { return keys.ExchangeKey().UnwrapSessionKey(simpleBlob); });
    // If the key file cannot be used or unwrapping yields no material, an invalid session key is
    // still installed and true is returned. Later EncryptBytes and DecryptBytes calls then fail.
    m_sessionKey = MakeKey(material ? *material : std::nullopt, effectiveLength);
    return true;
}

bool Crypto::DecryptBytesInDefaultOrder(const ByteArray& data, ByteArray& out) {
    DWORD defaultLength = 0;
    CQelRegistry settings;
    // If the registry value cannot be read, defaultLength stays 0 and the 40-bit key is tried
    // first.
    settings.GetDWORDValue(u"DefaultKeyLength", defaultLength);
    return defaultLength == kBits128 ? DecryptBytes(data, out, kBits128, kBits40)
                                     : DecryptBytes(data, out, kBits40, kBits128);
}

bool Crypto::CompareEncrypted(const ByteArray& a, const ByteArray& b) {
    ByteArray plainA;
    ByteArray plainB;
    // Compares plaintexts, so two encryptions of one password with different confounders are
    // equal. The comparison takes the same time wherever the bytes differ. A failed decryption
    // makes the result false.
    const bool equal = DecryptBytesInDefaultOrder(a, plainA) && DecryptBytesInDefaultOrder(b, plainB) &&
                       plainA.size() == plainB.size() && CRYPTO_memcmp(plainA.data(), plainB.data(), plainA.size()) == 0;
    Wipe(plainA);
    Wipe(plainB);
    return equal;
}

bool Crypto::SaltedHash(const ByteArray& data, ByteArray& out, const ByteArray& salt) {
    ByteArray digest;
    if (!AcquireProvider() || !m_provider->Sha1({&data, &salt}, digest)) return false;
    // The stored form is the salt followed by the digest of the data and the salt. VerifyHashBytes
    // reads the salt back from the front.
    out = salt;
    out.insert(out.end(), digest.begin(), digest.end());
    return true;
}

bool Crypto::HashBytes(const ByteArray& data, ByteArray& out) {
    if (!AcquireProvider()) return false;
    ByteArray salt(kSaltSize);
    return m_provider->Random(salt.data(), salt.size()) && SaltedHash(data, out, salt);
}

bool Crypto::HashString(std::u16string_view text, ByteArray& out) {
    ByteArray data = StringToBytes(text);
    const bool ok = HashBytes(data, out);
    Wipe(data);
    return ok;
}

bool Crypto::VerifyHashBytes(const ByteArray& data, const ByteArray& stored) {
    // Two zero bytes against an empty stored value count as a match without hashing.
    if (data == ByteArray{0, 0} && stored.empty()) return true;
    if (stored.size() < kSaltSize) return false;
    ByteArray computed;
    const ByteArray salt(stored.begin(), stored.begin() + kSaltSize);
    // The length check comes before the constant-time comparison, so a stored value of the wrong
    // size never matches.
    return SaltedHash(data, computed, salt) && computed.size() == stored.size() &&
           CRYPTO_memcmp(computed.data(), stored.data(), stored.size()) == 0;
}

bool Crypto::VerifyHashString(std::u16string_view text, const ByteArray& stored) {
    ByteArray data = StringToBytes(text);
    const bool ok = VerifyHashBytes(data, stored);
    Wipe(data);
    return ok;
}

std::uint32_t Crypto::GenerateKeyPair(std::string& publicKey, std::string& privateKey) {
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (!InitialiseOpenSsl() || provider == nullptr) return kErrorInitialise;
    PkeyContext ctx(EVP_PKEY_CTX_new_from_name(provider->Context(), "RSA", nullptr));
    // RSA_F4 is the public exponent 65537.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> exponent(BN_new(), &BN_free);
    if (!ctx || !exponent || BN_set_word(exponent.get(), RSA_F4) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1) {
        return kErrorInitialise;
    }
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_generate(ctx.get(), &generated) != 1) return kErrorGenerate;
    Pkey key(generated);

    // The private key is written to a secure-memory BIO. The PEM text is written without a cipher,
    // so it carries no pass phrase.
    Bio privateBio(BIO_new(BIO_s_secmem()));
    Bio publicBio(BIO_new(BIO_s_mem()));
    if (!privateBio || !publicBio ||
        PEM_write_bio_PrivateKey_ex(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr,
                                    provider->Context(), nullptr) != 1 ||
        PEM_write_bio_PUBKEY_ex(publicBio.get(), key.get(), provider->Context(), nullptr) != 1) {
        return kErrorEmptyKeyText;
    }
    std::string privateText = BioText(privateBio.get());
    std::string publicText = BioText(publicBio.get());
    if (privateText.empty() || publicText.empty()) {
        OPENSSL_cleanse(privateText.data(), privateText.size());
        return kErrorEmptyKeyText;
    }
    publicKey = std::move(publicText);
    // An earlier private key text held by the caller is cleansed before it is replaced.
    if (!privateKey.empty()) OPENSSL_cleanse(privateKey.data(), privateKey.size());
    privateKey = std::move(privateText);
    return 0;
}

std::uint32_t Crypto::PublicEncrypt(const std::string& publicKey, const std::string& input, std::string& output) {
    // Output is cleared first, so every failure leaves it empty. PrivateDecrypt leaves output
    // unchanged on failure.
    output.clear();
    if (publicKey.empty()) return kErrorNoPublicKey;
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (provider == nullptr) return kErrorPublicEncrypt;
    Bio bio(BIO_new_mem_buf(publicKey.data(), static_cast<int>(publicKey.size())));
    Pkey key(bio ? PEM_read_bio_PUBKEY_ex(bio.get(), nullptr, NoPassphrase, nullptr, provider->Context(), nullptr)
                 : nullptr);
    // With PKCS #1 v1.5 padding, the input must be at least 11 bytes shorter than the modulus: at
    // most 245 bytes for a 2048-bit key.
    if (!key || !RsaTransform(key.get(), provider->Context(), input, output, EVP_PKEY_encrypt_init, EVP_PKEY_encrypt)) {
        return kErrorPublicEncrypt;
    }
    return output.empty() ? kErrorEmptyData : 0;
}

std::uint32_t Crypto::PrivateDecrypt(const std::string& privateKey, const std::string& input, std::string& output) {
    if (privateKey.empty()) return kErrorNoPrivateKey;
    // An empty input is refused before the provider is acquired or the key is parsed.
    if (input.empty()) return kErrorEmptyData;
    const CryptoProvider* provider = CryptoProvider::Acquire();
    if (provider == nullptr) return kErrorPrivateDecrypt;
    Bio bio(BIO_new_mem_buf(privateKey.data(), static_cast<int>(privateKey.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey_ex(bio.get(), nullptr, NoPassphrase, nullptr, provider->Context(), nullptr)
                 : nullptr);
    if (!key || !RsaTransform(key.get(), provider->Context(), input, output, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt)) {
        return kErrorPrivateDecrypt;
    }
    return 0;
}

}  // namespace korva::crypto
