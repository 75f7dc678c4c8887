#pragma once
// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104) through OpenSSL's EVP interface, for the CRAM-MD5 login.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CORXMD5 {
public:
    static constexpr std::size_t kDigestSize = 16;

    CORXMD5();
    virtual ~CORXMD5();
    CORXMD5(const CORXMD5&) = delete;
    CORXMD5& operator=(const CORXMD5&) = delete;

    // False when the algorithm is not available or a step fails; no state is left behind.
    bool Hash(const void* data, std::size_t length, std::uint8_t digest[kDigestSize]);
    bool HMAC(const void* data, std::size_t dataLength, const void* key, std::size_t keyLength,
              std::uint8_t digest[kDigestSize]);

    // Two hexadecimal digits per byte, high nibble first.
    static std::string ToHex(const std::uint8_t digest[kDigestSize], bool uppercase = false);

private:
    struct MdFree {
        void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
    };
    std::unique_ptr<EVP_MD, MdFree> m_md;
};
