#include "host/app/SysInfo.h"

#include "base/Format.h"
#include "host/app/MessageService.h"

namespace korva::utility {

bool SysInfo::TruncteToNETBIOSNameWithMessage(std::u16string& name, bool showMessage, const std::u16string& caption,
                                              std::size_t maxLength) {
    if (name.size() <= maxLength) return false;
    const std::u16string original = name;
    name.resize(maxLength);
    if (showMessage) {
        korva::host::MessageService::Current()->ShowError(
            korva::base::FormatMessage(u"%1: \"%2\" is longer than %3 characters and was shortened to \"%4\".", caption,
                                       original, static_cast<std::uint64_t>(maxLength), name));
    }
    return true;
}

std::u16string CreateLongString(long value) { return korva::base::Format(u"%I64d", static_cast<std::int64_t>(value)); }

}  // namespace korva::utility
