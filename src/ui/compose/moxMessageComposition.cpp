/*
 * Static rules of the message dialogs, kept apart from any widget so that they can be called
 * without one. Time-outs pass between whole minutes and seconds, the counters' texts are built
 * from the character count and the maximum size, and the e-mail dialog's two edits share one
 * maximum size. For every rule, a maximum size below 1 means that the data sets no maximum.
 */
#include "ui/compose/moxMessageComposition.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "base/Format.h"
#include "base/WideString.h"
#include "MOXResources.h"

namespace {

constexpr std::uint32_t kEmailCount = 27418;
constexpr std::uint32_t kEmailCountOutOf = 27419;

// What the other field leaves of the budget; never negative, since a stored message may already
// be longer than the maximum size.
int Remaining(int maxSize, int used) { return std::max(0, maxSize - used); }

}  // namespace

int CmoxMessageComposition::TimeoutMinutes(int timeoutSeconds) { return timeoutSeconds / 60; }

// Returns the -1 sentinel when the time-out is off, whatever the text says.
int CmoxMessageComposition::TimeoutFromMinutes(std::u16string_view minutesText, bool timeoutOn) {
    if (!timeoutOn) return -1;
    // The product is formed in 64 bits and clamped: "40000000" minutes is 2400000000 seconds,
    // which becomes INT_MAX.
    const std::int64_t seconds = static_cast<std::int64_t>(ReadInteger(minutesText)) * 60;
    return static_cast<int>(std::clamp<std::int64_t>(seconds, INT_MIN, INT_MAX));
}

int CmoxMessageComposition::ReadInteger(std::u16string_view text) { return korva::base::Wtoi(text); }

// For example, 160 gives 160, while 0 or -5 gives 8000.
int CmoxMessageComposition::MessageLimit(int maxSize) { return maxSize >= 1 ? maxSize : kDefaultMessageLimit; }

std::u16string CmoxMessageComposition::CharacterCountText(int count, int maxSize) {
    std::u16string text = korva::base::Format(u"%d characters", count);
    // A maxSize of 0 or below shows the count alone.
    if (maxSize > 0) text += korva::base::Format(u" out of %d characters", maxSize);
    return text;
}

std::u16string CmoxMessageComposition::EmailCharacterCountText(int count, int maxSize) {
    const std::u16string countText = korva::base::Format(u"%d", count);
    if (maxSize < 1) return korva::resources::FormatString(kEmailCount, countText);
    return korva::resources::FormatString(kEmailCountOutOf, countText, korva::base::Format(u"%d", maxSize));
}

CmoxMessageComposition::EmailLimits CmoxMessageComposition::InitialEmailLimits(int maxSize, int subjectLength) {
    if (maxSize < 1) return {kDefaultSubjectLimit, kDefaultBodyLimit};
    // Example: with a maximum of 1000 and a subject of 40 the limits are {40, 960}; with a subject
    // of 1200 they are {1200, 0}.
    return {subjectLength, Remaining(maxSize, subjectLength)};
}

CmoxMessageComposition::EmailLimits CmoxMessageComposition::LimitsOnSubjectFocus(int maxSize, int bodyLength,
                                                                                  EmailLimits current) {
    // With no maximum, the limits set when the dialog opened stay as they are.
    if (maxSize < 1) return current;
    // The body is frozen at its length, so typing can grow only the subject into what is left.
    return {Remaining(maxSize, bodyLength), bodyLength};
}

CmoxMessageComposition::EmailLimits CmoxMessageComposition::LimitsOnBodyFocus(int maxSize, int subjectLength,
                                                                               EmailLimits current) {
    if (maxSize < 1) return current;
    return {subjectLength, Remaining(maxSize, subjectLength)};
}
