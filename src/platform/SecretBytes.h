#pragma once
// Key material and clear text in memory: a fixed-size byte buffer that is wiped when it is
// dropped, and a wipe for ordinary byte arrays that held a secret.

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korva::crypto {

using ByteArray = std::vector<std::uint8_t>;

// Overwrites the array's whole storage and empties it.
inline void Wipe(ByteArray& bytes) noexcept {
    if (bytes.capacity() > 0) OPENSSL_cleanse(bytes.data(), bytes.capacity());
    bytes.clear();
}

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : m_bytes(size) {}
    SecretBytes(const std::uint8_t* data, std::size_t size) : m_bytes(data, data + size) {}
    SecretBytes(const SecretBytes& other) = default;
    SecretBytes& operator=(const SecretBytes& other) {
        if (this != &other) {
            Wipe(m_bytes);
            m_bytes = other.m_bytes;
        }
        return *this;
    }
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            Wipe(m_bytes);
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    ~SecretBytes() { Wipe(m_bytes); }

    std::uint8_t* data() noexcept { return m_bytes.data(); }
    const std::uint8_t* data() const noexcept { return m_bytes.data(); }
    std::size_t size() const noexcept { return m_bytes.size(); }
    bool empty() const noexcept { return m_bytes.empty(); }

private:
    ByteArray m_bytes;  // never resized, so no unwiped copy is left behind
};

}  // namespace korva::crypto
