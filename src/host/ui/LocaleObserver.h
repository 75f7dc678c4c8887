#pragma once
// Binds the library to its resources in the user's language. A program creates one observer
// when it loads the library's UI and keeps it as long as it shows pages; it chooses German for a
// locale (LC_ALL, LC_MESSAGES, LANG, the first one set) starting with "de", English otherwise,
// and gives the language back when destroyed.

#include <string>

#include "MOXResources.h"

namespace korva::utility {

class DynLinkLibraryLocaleObserver {
public:
    DynLinkLibraryLocaleObserver(std::string module, std::string resourceModule);
    DynLinkLibraryLocaleObserver(const DynLinkLibraryLocaleObserver&) = delete;
    DynLinkLibraryLocaleObserver& operator=(const DynLinkLibraryLocaleObserver&) = delete;
    ~DynLinkLibraryLocaleObserver();

    korva::resources::Language GetLanguage() const noexcept { return m_language; }
    const std::string& GetModule() const noexcept { return m_module; }
    const std::string& GetResourceModule() const noexcept { return m_resourceModule; }

private:
    std::string m_module;
    std::string m_resourceModule;
    korva::resources::Language m_language;
    korva::resources::Language m_previous;
};

}  // namespace korva::utility
