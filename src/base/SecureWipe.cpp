/*
 * Overwrites each string's whole allocated buffer through OPENSSL_cleanse, then clears it; clear
 * keeps the capacity.
 */
#include "base/SecureWipe.h"

#include <openssl/crypto.h>

namespace korva::base {

void SecureWipe(std::u16string& text) noexcept {
    OPENSSL_cleanse(text.data(), text.capacity() * sizeof(char16_t));
    text.clear();
}

void SecureWipe(std::string& text) noexcept {
    OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}

}  // namespace korva::base
