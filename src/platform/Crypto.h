#pragma once
// Password encryption. Device passwords are stored only in encrypted form:
//
//     korva::crypto::Crypto crypto;                        // a fresh object for each call
//     korva::crypto::ByteArray stored;
//     if (crypto.EncryptString(password, stored, 50)) ...  // 130 bytes for 0 to 52 characters
//     std::u16string clear;
//     if (crypto.DecryptToString(stored, clear)) ...
//
// The cipher is RC2 (RFC 2268) in CBC mode with a zero initialisation vector and PKCS#5
// padding, under the installation's session key (InstallationKeys.h) with an effective key
// length of 40 or 128 bits. Layout of what EncryptBytes writes (lengths in bytes):
//
//     0  1   bits 7-5: 1, bits 4-2: 1, bits 1-0: bits 9-8 of (L - 1)    L = effective key bits
//     1  1   bits 7-0 of (L - 1)                                         (128 gives 0x24 0x7F)
//     2  8k  the ciphertext of: 20 random bytes (confounder), the data, random bytes up to the
//            minimum length when the data are shorter
//
// Data of older installations lack the two header bytes and were written under 40 or 128
// bits; an array is taken as headed exactly when its length modulo 8 is 2.
//
// Without the installation's key file every encryption and decryption is false; the reason
// goes once per process to "KorvaError.log", without any key bytes. Nothing here throws.
// Clear text that passes through an object is wiped when the object is done with it; clear
// text returned to the caller is the caller's to wipe (Wipe in SecretBytes.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CryptoProvider.h"
#include "platform/SecretBytes.h"

namespace korva::crypto {

// A symmetric key of the provider: the RC2 key and the effective length it is used with.
struct CryptoKey {
    const CryptoProvider* provider = nullptr;  // not owned
    SecretBytes key;                           // empty when the import failed
    std::uint32_t effectiveLength = 0;         // bits
    bool valid = false;                        // false: the key refuses every operation
};

class Crypto {
public:
    static constexpr std::uint32_t kNoMinimum = 0xFFFFFFFF;
    static constexpr std::size_t kConfounderSize = 20;
    static constexpr std::size_t kSaltSize = 20;

    // Acquires nothing yet: the provider and the keys are set up on first use.
    Crypto() = default;
    Crypto(const Crypto&) = delete;
    Crypto& operator=(const Crypto&) = delete;
    virtual ~Crypto();

    // StringToBytes(text), then EncryptBytes with a minimum of 2 x minimumCharacters bytes
    // (none for kNoMinimum). False too when that minimum does not fit an int.
    bool EncryptString(std::u16string_view text, ByteArray& out, std::uint32_t minimumCharacters = kNoMinimum);
    // Encrypts under the session key if one was set, else under the 128-bit key. A minimum
    // length of -1 means none. After a failure `out` holds nothing usable.
    bool EncryptBytes(const ByteArray& data, ByteArray& out, int minimumLength = -1);
    // Decrypts to the text before the first zero code unit. `expectedLength` (-1 for any) is
    // the number of plain bytes after the confounder, padding included. Headerless data are
    // tried under 40 and under 128 bits: when both give a text the result is ambiguous, `out`
    // is emptied and false returned. Any other failure leaves `out` as it was.
    bool DecryptToString(const ByteArray& data, std::u16string& out, int expectedLength = -1);
    // Decrypts to the plain bytes after the confounder (padding included). Headed data use the
    // key length of their header (128: the 128-bit key, anything else the 40-bit key) and
    // nothing else. Headerless data try `first` (0, 40 or 128; 0 meaning the 40-bit key), and
    // `second` when the first fails with bad data; other arguments mean 40 then 128. With a
    // session key set only that key is used. A plain block shorter than the confounder makes
    // `out` two zero bytes and the call false.
    bool DecryptBytes(const ByteArray& data, ByteArray& out, std::uint32_t first = 40, std::uint32_t second = 128);

    // The UTF-16LE code units and one zero unit: 2 x length + 2 bytes.
    static ByteArray StringToBytes(std::u16string_view text);
    // The text before the first zero unit. False for an odd length or when no zero unit is
    // held; an empty array gives the empty string.
    static bool BytesToString(const ByteArray& bytes, std::u16string& out);

    // Replaces any earlier session key with the one a simple blob holds, wrapped under the
    // installation's exchange key, used with `effectiveLength` bits (1 to 1024, else false).
    // True even when the blob does not unwrap: the key then refuses every operation.
    bool SetSessionKey(const ByteArray& simpleBlob, std::uint32_t effectiveLength = 40);
    // DecryptBytes in the order the setting "DefaultKeyLength" (a 4-byte value under the
    // product key of the local machine) names: 128 gives 128 then 40, anything else 40 then 128.
    bool DecryptBytesInDefaultOrder(const ByteArray& data, ByteArray& out);
    // Both decrypt in the default order to the same plain bytes. The plain bytes include the
    // random padding, so two encryptions padded to a minimum length never compare equal.
    bool CompareEncrypted(const ByteArray& a, const ByteArray& b);

    // SHA-1 over the data and then the salt; `out` is the salt followed by the 20-byte digest.
    bool SaltedHash(const ByteArray& data, ByteArray& out, const ByteArray& salt);
    // SaltedHash with 20 fresh random bytes as the salt.
    bool HashBytes(const ByteArray& data, ByteArray& out);
    bool HashString(std::u16string_view text, ByteArray& out);
    // True when `stored` is SaltedHash of the data with the salt in its first 20 bytes. The
    // empty string (two zero bytes) matches an empty stored value without any hashing.
    bool VerifyHashBytes(const ByteArray& data, const ByteArray& stored);
    bool VerifyHashString(std::u16string_view text, const ByteArray& stored);

    // RSA helpers on PEM texts: 2048-bit keys with public exponent 65537, public keys as
    // SubjectPublicKeyInfo ("PUBLIC KEY"), private keys as unencrypted PKCS #8 ("PRIVATE KEY"),
    // PKCS #1 v1.5 padding. Results are 0 for success or one of the codes below.
    static constexpr std::uint32_t kErrorInitialise = 0x83000001;
    static constexpr std::uint32_t kErrorGenerate = 0x83000002;
    static constexpr std::uint32_t kErrorEmptyKeyText = 0x83000006;
    static constexpr std::uint32_t kErrorNoPublicKey = 0x83000007;
    static constexpr std::uint32_t kErrorNoPrivateKey = 0x83000008;
    static constexpr std::uint32_t kErrorPublicEncrypt = 0x8300000C;
    static constexpr std::uint32_t kErrorPrivateDecrypt = 0x8300000D;
    static constexpr std::uint32_t kErrorEmptyData = 0x8300000E;
    static std::uint32_t GenerateKeyPair(std::string& publicKey, std::string& privateKey);
    // Clears `output` first.
    static std::uint32_t PublicEncrypt(const std::string& publicKey, const std::string& input, std::string& output);
    static std::uint32_t PrivateDecrypt(const std::string& privateKey, const std::string& input, std::string& output);

private:
    bool AcquireProvider();
    bool EnsureKeys();
    CipherResult Decrypt(const CryptoKey& key, const std::uint8_t* in, std::size_t size, ByteArray& out) const;
    std::unique_ptr<CryptoKey> MakeKey(const std::optional<SecretBytes>& material, std::uint32_t effectiveLength) const;

    const CryptoProvider* m_provider = nullptr;
    std::unique_ptr<CryptoKey> m_sessionKey;
    std::unique_ptr<CryptoKey> m_key40;
    std::unique_ptr<CryptoKey> m_key128;
};

}  // namespace korva::crypto
