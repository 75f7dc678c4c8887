#pragma once
// Where host helpers send a failure they do not pass on (the identifier generator, the audit
// writer): the entry goes to "KorvaError.log" with the source and line that caught it, and to the
// host message service so that a person sees it. The application object owns one
// (CQelApp::GetAppExceptionHandler); tests may derive their own.

#include <string>

#include "base/Exception.h"

class CQelExceptionHandler {
public:
    virtual ~CQelExceptionHandler() = default;
    // Never throws.
    virtual void HandleException(const std::exception& e, const char16_t* sourceFile, int line) noexcept;
};
