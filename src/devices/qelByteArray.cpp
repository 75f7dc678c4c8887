/*
 * Implements the string-carrying byte array. Text goes in as little-endian UTF-16 followed by one
 * zero unit and comes out read up to that zero, and raw bytes can be copied in with range checks.
 * Copying and assignment go through CByteArray's assignment, and the destructor empties the array
 * through Free.
 */
#include "devices/qelByteArray.h"

#include <cstring>

#include "base/Exception.h"

IMPLEMENT_DYNAMIC(CqelByteArray, CByteArray)

CqelByteArray::CqelByteArray(const CqelByteArray& other) : CByteArray() { Copy(other); }

CqelByteArray::CqelByteArray(const std::u16string& text) { SetWithString(text); }

CqelByteArray::CqelByteArray(const BYTE* bytes, long length) { SetWithBytes(bytes, length); }

CqelByteArray::~CqelByteArray() { Free(); }

CqelByteArray& CqelByteArray::operator=(const CqelByteArray& other) {
    // Without this test Free would empty the source before Copy reads it.
    if (this != &other) {
        Free();
        Copy(other);
    }
    return *this;
}

CqelByteArray& CqelByteArray::operator=(const std::u16string& text) {
    SetWithString(text);
    return *this;
}

void CqelByteArray::Copy(const CqelByteArray& other) { CByteArray::operator=(other); }

void CqelByteArray::SetWithString(const std::u16string& text) {
    // Emptying first makes every byte new, including the two terminator bytes. Example: "Hi"
    // becomes 6 bytes, 'H' 0 'i' 0 0 0.
    SetSize(0);
    SetSize(static_cast<std::ptrdiff_t>(2 * text.size() + 2));
    BYTE* out = GetData();
    // Little-endian whatever the host order; the terminator's two bytes stay zero.
    for (const char16_t unit : text) {
        *out++ = static_cast<BYTE>(unit & 0xFF);
        *out++ = static_cast<BYTE>(unit >> 8);
    }
}

void CqelByteArray::SetWithBytes(const BYTE* bytes, long length) {
    // A null pointer is accepted only when length is 0.
    if (length < 0 || (length > 0 && bytes == nullptr))
        throw CInvalidArgException(u"CqelByteArray::SetWithBytes: invalid byte range");
    if (length == 0) {
        SetSize(0);
    } else if (length <= GetSize()) {
        // Shrinking keeps the storage, so the bytes may come from this array itself.
        std::memmove(GetData(), bytes, static_cast<std::size_t>(length));
        SetSize(length);
    } else {
        SetSize(length);
        std::memcpy(GetData(), bytes, static_cast<std::size_t>(length));
    }
}

std::u16string CqelByteArray::AsString() const {
    std::u16string text;
    const BYTE* in = GetData();
    // Whole units only: a 5-byte array is read as 2 units and the last byte is dropped.
    const std::ptrdiff_t units = GetSize() / 2;
    for (std::ptrdiff_t i = 0; i < units; ++i) {
        const auto unit = static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8));
        // Stops at the first zero unit, so whatever follows the terminator is not returned.
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}
