#pragma once
// Wiping secrets from memory before their storage is released or reused.

#include <string>

namespace korva::base {

// Overwrites the string's whole buffer (its capacity, not only its length) and empties it.
void SecureWipe(std::u16string& text) noexcept;
void SecureWipe(std::string& text) noexcept;

}  // namespace korva::base
