#pragma once
// The resource library: user-facing texts by numeric string identifier, in English and German.
// The language follows the locale observer: LC_ALL, LC_MESSAGES or LANG (the first one set)
// starting with "de" selects German; anything else English. The tables live per area in
// strings/ (see strings/StringTable.h); every entry carries both languages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korva::resources {

enum class Language { English, German };

// The language the process locale asks for, unless SetLanguage overrode it.
Language CurrentLanguage();
// The language the environment asks for (LC_ALL, LC_MESSAGES, LANG), ignoring any override.
Language EnvironmentLanguage();
// Overrides the language (the locale observer and tests); returns the previous one.
Language SetLanguage(Language language);

// The text of a string resource, or an empty text when the identifier is unknown.
std::u16string LoadString(std::uint32_t id);
// The text in a given language (empty when unknown or untranslated).
std::u16string LoadString(std::uint32_t id, Language language);
// The text with its message-formatter inserts (%1, %2) filled in.
std::u16string FormatString(std::uint32_t id, std::u16string_view insert1 = {}, std::u16string_view insert2 = {});

// Every identifier of the table, in table order, once per appearance (a duplicate appears twice).
std::vector<std::uint32_t> StringIds();

}  // namespace korva::resources
