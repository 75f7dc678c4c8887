/*
 * Keeps each exception's UTF-16 message together with a UTF-8 copy. SetMessage sets both at once,
 * so what() returns a pointer that stays valid as long as the exception object lives.
 */
#include "base/Exception.h"

#include "base/WideString.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CException)

CException::CException(std::u16string message) { SetMessage(std::move(message)); }

void CException::SetMessage(std::u16string message) {
    m_message = std::move(message);
    m_what = korva::base::ToUtf8(m_message);
}

bool CException::GetErrorMessage(std::u16string& text) const {
    text = m_message;
    // The text is copied even when it is empty, so the caller's string is always overwritten.
    return !m_message.empty();
}

const char* CException::what() const noexcept { return m_what.c_str(); }
