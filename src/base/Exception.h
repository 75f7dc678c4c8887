#pragma once
// The exception base of the library. Exceptions are values derived from CException (itself a
// std::exception), thrown by value and caught by const reference.

#include <exception>
#include <string>

#include "base/Object.h"

class CException : public CObject, public std::exception {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(std::u16string message = {});

    // Copies the error text into `text`; false when the exception carries no text.
    virtual bool GetErrorMessage(std::u16string& text) const;
    // The error text in UTF-8.
    const char* what() const noexcept override;

protected:
    void SetMessage(std::u16string message);

private:
    std::u16string m_message;
    std::string m_what;
};

// A caller passed an argument the operation cannot work with (for example a null position).
class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    using CException::CException;
};

// An allocation failed.
class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    using CException::CException;
};
