/*
 * Turns device passwords into the column's encrypted bytes and back through Crypto(), with the
 * empty password and the empty column both meaning no password.
 */
#include "platform/StoredPassword.h"

#include <algorithm>

#include "base/Format.h"
#include "platform/Crypto.h"

namespace korva::crypto {

bool EncryptStoredPassword(std::u16string_view password, CByteArray& stored) {
    if (password.empty()) {
        stored.RemoveAll();
        return false;
    }
    ByteArray encrypted;
    if (!Crypto().EncryptString(password, encrypted, kStoredPasswordMinimumCharacters))
        throw CCryptoException(u"The device password could not be encrypted; KorvaError.log names the cause.");
    if (encrypted.size() > kStoredPasswordMaxBytes) {
        throw CCryptoException(korva::base::Format(
            u"The device password is too long to be stored: %u characters take %u bytes encrypted, the database "
            u"holds %u.",
            password.size(), encrypted.size(), kStoredPasswordMaxBytes));
    }
    // Copied only after both checks pass, so a throw leaves `stored` as it was.
    stored.SetSize(static_cast<std::ptrdiff_t>(encrypted.size()));
    std::copy(encrypted.begin(), encrypted.end(), stored.GetData());
    return true;
}

std::u16string DecryptStoredPassword(const CByteArray& stored) {
    if (stored.IsEmpty()) return {};
    const ByteArray data(stored.GetData(), stored.GetData() + stored.GetSize());
    std::u16string clear;
    // A failed decryption gives the empty string, the same as having no password.
    if (!Crypto().DecryptToString(data, clear)) return {};
    return clear;
}

}  // namespace korva::crypto
