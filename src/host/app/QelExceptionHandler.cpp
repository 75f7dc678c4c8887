/*
 * Logs a caught exception to the error log and to the user, preferring a CException's own message
 * text over what().
 */
#include "host/app/QelExceptionHandler.h"

#include "base/WideString.h"
#include "host/app/Logger.h"

void CQelExceptionHandler::HandleException(const std::exception& e, const char16_t* sourceFile, int line) noexcept {
    // Everything runs inside try, since a throw out of this noexcept function would end the
    // process.
    try {
        std::u16string text;
        if (const auto* framework = dynamic_cast<const CException*>(&e); framework == nullptr ||
                                                                       !framework->GetErrorMessage(text))
            text = korva::base::FromUtf8(e.what());
        CLogger::LogError(u"KorvaError.log", CResult(CLogger::kErrorCode), sourceFile, line, text, true);
    } catch (...) {
        // Nothing more can be reported.
    }
}
