#include "MOXResources.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/Format.h"

namespace korva::resources {
namespace {

using Table = std::unordered_map<std::uint32_t, std::u16string_view>;

const Table& English() {
    static const Table table = {
        // Validation of device pages.
        {11197, u"Enter a name for the device."},
        {11206, u"Computer name"},
        {27301, u"Enter a valid sender e-mail address, for example alarms@example.com."},
        {27325, u"Enter the name of the computer (workstation) that hosts the device."},
        {27405, u"Enter the host name or address of the SMTP server."},
        {27406, u"Enter an SMTP port between 1 and 32767."},
        {27407, u"E-mail server"},
        {27408, u"Alarm notification"},
        {27409, u"The password and its confirmation differ."},
        // Address types.
        {27363, u"Pager"},
        {27365, u"E-mail"},
        // Titles.
        {27314, u"Devices"},
    };
    return table;
}

const Table& German() {
    static const Table table = {
        {11197, u"Geben Sie einen Namen f\u00fcr das Ger\u00e4t ein."},
        {11206, u"Computername"},
        {27301, u"Geben Sie eine g\u00fcltige Absender-E-Mail-Adresse ein, zum Beispiel alarme@example.com."},
        {27325, u"Geben Sie den Namen des Computers (Arbeitsplatzes) ein, an dem das Ger\u00e4t angeschlossen ist."},
        {27405, u"Geben Sie den Hostnamen oder die Adresse des SMTP-Servers ein."},
        {27406, u"Geben Sie einen SMTP-Port zwischen 1 und 32767 ein."},
        {27407, u"E-Mail-Server"},
        {27408, u"Alarmbenachrichtigung"},
        {27409, u"Kennwort und Best\u00e4tigung stimmen nicht \u00fcberein."},
        {27363, u"Pager"},
        {27365, u"E-Mail"},
        {27314, u"Ger\u00e4te"},
    };
    return table;
}

Language FromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return std::string_view(value).starts_with("de") ? Language::German : Language::English;
    }
    return Language::English;
}

std::atomic<int> g_override{-1};

}  // namespace

Language CurrentLanguage() {
    const int forced = g_override.load();
    return forced < 0 ? FromEnvironment() : static_cast<Language>(forced);
}

Language SetLanguage(Language language) {
    const int previous = g_override.exchange(static_cast<int>(language));
    return previous < 0 ? FromEnvironment() : static_cast<Language>(previous);
}

std::u16string LoadString(std::uint32_t id) {
    if (CurrentLanguage() == Language::German) {
        if (auto it = German().find(id); it != German().end()) return std::u16string(it->second);
    }
    auto it = English().find(id);
    return it == English().end() ? std::u16string() : std::u16string(it->second);
}

std::u16string FormatString(std::uint32_t id, std::u16string_view insert1, std::u16string_view insert2) {
    return korva::base::FormatMessage(LoadString(id), insert1, insert2);
}

}  // namespace korva::resources
