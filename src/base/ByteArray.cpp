/*
 * Implements the size change of CByteArray: it rejects negative sizes and releases the storage
 * when the size drops to zero.
 */
#include "base/ByteArray.h"

#include "base/Exception.h"

IMPLEMENT_DYNAMIC(CByteArray, CObject)

void CByteArray::SetSize(std::ptrdiff_t newSize) {
    if (newSize < 0) throw CInvalidArgException(u"CByteArray::SetSize: negative size");
    if (newSize == 0) {
        // Swapping with an empty vector frees the capacity, which clear alone would keep.
        std::vector<BYTE>().swap(m_data);
        return;
    }
    m_data.resize(static_cast<std::size_t>(newSize));
}
