#pragma once
// The key blobs of the password encryption, in the original platform's layouts (all integers
// little-endian):
//
//   private-key blob (PRIVATEKEYBLOB), 308 bytes for a 512-bit key:
//     header   type 0x07, version 2, reserved 0 (2 bytes), algorithm 0x0000A400 (RSA key exchange)
//     RSAPUBKEY "RSA2" magic, bit length, public exponent
//     modulus (bits/8), prime1, prime2, exponent1, exponent2, coefficient (bits/16 each),
//     private exponent (bits/8)
//
//   simple blob (SIMPLEBLOB), 76 bytes under a 512-bit exchange key:
//     header   type 0x01, version 2, reserved 0, algorithm 0x00006602 (RC2)
//     algorithm of the wrapping key 0x0000A400
//     the session key encrypted under the exchange key with PKCS #1 v1.5 padding (bits/8 bytes,
//     byte order reversed)

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/CryptoProvider.h"

namespace korva::crypto {

class RsaExchangeKey {
public:
    static constexpr std::uint32_t kBits = 512;

    // A fresh key pair of `bits` bits with public exponent 65537. Throws CCryptoException.
    static RsaExchangeKey Generate(std::uint32_t bits = kBits);
    // Reads and checks a private-key blob. Throws CCryptoException saying what is wrong.
    static RsaExchangeKey FromPrivateKeyBlob(const ByteArray& blob);
    // The length of the private-key blob at the start of `bytes`, from its header; 0 when the
    // bytes do not start with one.
    static std::size_t PrivateKeyBlobSize(const ByteArray& bytes);

    RsaExchangeKey(RsaExchangeKey&&) noexcept = default;
    RsaExchangeKey& operator=(RsaExchangeKey&&) noexcept = default;

    std::uint32_t Bits() const noexcept { return m_bits; }
    // The pair as a private-key blob. The caller wipes it when done.
    ByteArray ToPrivateKeyBlob() const;
    // An RC2 session key wrapped into a simple blob under this key.
    ByteArray WrapSessionKey(const SecretBytes& sessionKey) const;
    // The RC2 session key of a simple blob wrapped under this key; nullopt when the blob is not
    // one or was wrapped under another key.
    std::optional<SecretBytes> UnwrapSessionKey(const ByteArray& simpleBlob) const;
    // The length of a simple blob under this key.
    std::size_t SimpleBlobSize() const noexcept { return 12 + m_bits / 8; }

private:
    struct PkeyFree {
        void operator()(EVP_PKEY* key) const noexcept;
    };
    RsaExchangeKey(EVP_PKEY* key, std::uint32_t bits) : m_key(key), m_bits(bits) {}

    std::unique_ptr<EVP_PKEY, PkeyFree> m_key;
    std::uint32_t m_bits;
};

}  // namespace korva::crypto
