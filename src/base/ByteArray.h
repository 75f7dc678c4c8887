#pragma once
// The growable byte array of the class framework: a size-tracked run of bytes with run-time
// class information. Binary columns bind to it and the password encryption works on it.

#include <cstddef>
#include <vector>

#include "base/Object.h"
#include "base/WinTypes.h"

class CByteArray : public CObject {
    DECLARE_DYNAMIC(CByteArray)
public:
    CByteArray() = default;
    CByteArray(const CByteArray& other) = default;
    CByteArray& operator=(const CByteArray& other) = default;
    CByteArray(CByteArray&& other) noexcept = default;
    CByteArray& operator=(CByteArray&& other) noexcept = default;
    ~CByteArray() override = default;

    std::ptrdiff_t GetSize() const noexcept { return static_cast<std::ptrdiff_t>(m_data.size()); }
    bool IsEmpty() const noexcept { return m_data.empty(); }
    // New bytes are zero; bytes beyond a smaller size are dropped. A negative size raises
    // CInvalidArgException. Size 0 releases the storage.
    void SetSize(std::ptrdiff_t newSize);
    void RemoveAll() { SetSize(0); }

    // The first byte, or null while the array is empty. Valid until the size next changes.
    BYTE* GetData() noexcept { return m_data.empty() ? nullptr : m_data.data(); }
    const BYTE* GetData() const noexcept { return m_data.empty() ? nullptr : m_data.data(); }

    // Unchecked element access, as the framework's array gives it; index in [0, GetSize()).
    BYTE& operator[](std::ptrdiff_t index) noexcept { return m_data[static_cast<std::size_t>(index)]; }
    BYTE operator[](std::ptrdiff_t index) const noexcept { return m_data[static_cast<std::size_t>(index)]; }

    // Same size and content.
    friend bool operator==(const CByteArray& a, const CByteArray& b) noexcept { return a.m_data == b.m_data; }

private:
    std::vector<BYTE> m_data;
};
