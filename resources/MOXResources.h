#pragma once
// The resource library: user-facing texts by numeric string identifier, in English and German.
// The language follows the locale observer: LC_MESSAGES (or LANG) starting with "de" selects
// German; anything else English. A text missing from German falls back to English.

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::resources {

enum class Language { English, German };

// The language the process locale asks for.
Language CurrentLanguage();
// Overrides the language (the locale observer and tests); returns the previous one.
Language SetLanguage(Language language);

// The text of a string resource, or an empty text when the identifier is unknown.
std::u16string LoadString(std::uint32_t id);
// The text with its message-formatter inserts (%1, %2) filled in.
std::u16string FormatString(std::uint32_t id, std::u16string_view insert1 = {}, std::u16string_view insert2 = {});

}  // namespace korva::resources
