/*
 * Merges the per-area string tables into one hash map from identifier to entry and answers text
 * lookups from it. The map is built once, on the first lookup, from the spans that Areas returns.
 * The current language is an atomic override; while it still holds -1, the language is read from
 * the environment on every call. LoadString falls back to English when the chosen language's text
 * is empty, and FormatString fills message inserts into the loaded text.
 */
#include "MOXResources.h"

#include <atomic>
#include <cstdlib>
#include <span>
#include <string>
#include <unordered_map>

#include "base/Format.h"
#include "strings/StringTable.h"

namespace korva::resources {
namespace {

// Every area of the table; a new area file adds its function here.
std::span<const std::span<const StringEntry>> Areas() {
    // The order of this list decides which entry wins when an identifier appears twice, because
    // Index keeps the first one it meets.
    static const std::span<const StringEntry> areas[] = {
        FrameworkStrings(), SmtpStrings(), DeviceStrings(), RecipientStrings(), ComposeStrings(),
    };
    return areas;
}

// A function-local static built by a lambda runs once, thread-safely, on the first call. It stores
// pointers into the static area arrays, which live as long as the process.
const std::unordered_map<std::uint32_t, const StringEntry*>& Index() {
    static const auto index = [] {
        std::unordered_map<std::uint32_t, const StringEntry*> map;
        for (const auto& area : Areas()) {
            // emplace does not replace an existing key. For a duplicate identifier, a later entry,
            // in the same area or a later one, is never returned by LoadString.
            for (const auto& entry : area) map.emplace(entry.id, &entry);
        }
        return map;
    }();
    return index;
}

// -1 means no override; otherwise it holds the integer value of a Language.
std::atomic<int> g_override{-1};

}  // namespace

Language EnvironmentLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first variable that is set and non-empty decides. LC_ALL="" with LANG=de_DE.UTF-8
        // gives German, while LC_ALL=C gives English even when LANG starts with "de".
        if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("de") ? Language::German : Language::English;
    }
    return Language::English;
}

Language CurrentLanguage() {
    const int forced = g_override.load();
    return forced < 0 ? EnvironmentLanguage() : static_cast<Language>(forced);
}

Language SetLanguage(Language language) {
    // Every value stored here is a language, never -1. After the first call, CurrentLanguage stops
    // reading the environment.
    const int previous = g_override.exchange(static_cast<int>(language));
    return previous < 0 ? EnvironmentLanguage() : static_cast<Language>(previous);
}

std::u16string LoadString(std::uint32_t id, Language language) {
    const auto it = Index().find(id);
    if (it == Index().end()) return {};
    // The views point into the static tables; the returned string is an owned copy.
    return std::u16string(language == Language::German ? it->second->german : it->second->english);
}

std::u16string LoadString(std::uint32_t id) {
    std::u16string text = LoadString(id, CurrentLanguage());
    // An untranslated text falls back to English rather than leaving the user without one.
    return text.empty() ? LoadString(id, Language::English) : text;
}

std::u16string FormatString(std::uint32_t id, std::u16string_view insert1, std::u16string_view insert2) {
    return korva::base::FormatMessage(LoadString(id), insert1, insert2);
}

// Walks the areas rather than the index, so a duplicate identifier is listed once for each entry.
std::vector<std::uint32_t> StringIds() {
    std::vector<std::uint32_t> ids;
    for (const auto& area : Areas()) {
        for (const auto& entry : area) ids.push_back(entry.id);
    }
    return ids;
}

}  // namespace korva::resources
