#pragma once
// A byte array that can be filled from and read back as a wide string. Text is held as UTF-16
// little-endian code units followed by one zero code unit, so n characters take 2n + 2 bytes.

#include <string>

#include "base/ByteArray.h"

class CqelByteArray : public CByteArray {
    DECLARE_DYNAMIC(CqelByteArray)
public:
    CqelByteArray() = default;
    CqelByteArray(const CqelByteArray& other);
    explicit CqelByteArray(const std::u16string& text);
    // `length` bytes from `bytes`; a negative length, or a null pointer with a positive length,
    // raises CInvalidArgException.
    CqelByteArray(const BYTE* bytes, long length);
    ~CqelByteArray() override;

    CqelByteArray& operator=(const CqelByteArray& other);
    CqelByteArray& operator=(const std::u16string& text);

    void SetWithString(const std::u16string& text);
    void SetWithBytes(const BYTE* bytes, long length);

    // The content read as UTF-16 up to the first zero code unit; without one, every whole code
    // unit (a trailing odd byte is ignored).
    std::u16string AsString() const;
    // The first byte, or null while the array is empty; valid until the size next changes.
    BYTE* AsBYTEArray() { return GetData(); }

private:
    void Copy(const CqelByteArray& other);
    void Free() { SetSize(0); }
};
