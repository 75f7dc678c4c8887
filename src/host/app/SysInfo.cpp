#include "host/app/SysInfo.h"

#include "base/Format.h"
#include "MOXResources.h"
#include "host/app/MessageService.h"

namespace korva::utility {
namespace {

enum StringId : std::uint32_t { kShortenedNotice = 60025 };

}  // namespace

bool SysInfo::TruncteToNETBIOSNameWithMessage(std::u16string& name, bool showMessage, const std::u16string& caption,
                                              std::size_t maxLength) {
    if (name.size() <= maxLength) return false;
    const std::u16string original = name;
    name.resize(maxLength);
    if (showMessage) {
        korva::host::MessageService::Current()->Show(korva::host::Message{
            korva::base::FormatMessage(korva::resources::LoadString(kShortenedNotice), caption, original,
                                       static_cast<std::uint64_t>(maxLength), name),
            kShortenedNotice, korva::host::MessageButtons::Ok, korva::host::MessageAnswer::Ok,
            korva::host::MessageIcon::Information});
    }
    return true;
}

std::u16string CreateLongString(long value) { return korva::base::Format(u"%I64d", static_cast<std::int64_t>(value)); }

}  // namespace korva::utility
