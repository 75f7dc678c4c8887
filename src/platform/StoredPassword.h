#pragma once
// Device passwords as the PASSWORD column of MOX_DEVICE holds them (binary, at most 255 bytes):
// encrypted by korva::crypto::Crypto with a minimum of 50 characters, so that every password of
// up to 52 characters takes 130 bytes; NULL when there is no password. The device record sets'
// GetPassword and SetPassword go through here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ByteArray.h"

namespace korva::crypto {

inline constexpr std::size_t kStoredPasswordMaxBytes = 255;
inline constexpr std::uint32_t kStoredPasswordMinimumCharacters = 50;

// Writes the encrypted form of `password` into `stored` and returns true; for the empty password
// empties `stored` and returns false: the column is then to be NULL. Throws CCryptoException,
// leaving `stored` as it was, when the password cannot be encrypted (no installation keys) or
// when its encrypted form would not fit the column (more than 112 characters): a cut ciphertext
// could never be read again.
bool EncryptStoredPassword(std::u16string_view password, CByteArray& stored);

// The clear text of a stored password; empty for an empty value and for one that does not
// decrypt (written under other keys, or damaged).
std::u16string DecryptStoredPassword(const CByteArray& stored);

}  // namespace korva::crypto
