#include "host/ui/LocaleObserver.h"

#include <QLocale>

namespace korva::utility {

DynLinkLibraryLocaleObserver::DynLinkLibraryLocaleObserver(std::string module, std::string resourceModule)
    : m_module(std::move(module)),
      m_resourceModule(std::move(resourceModule)),
      m_language(korva::resources::EnvironmentLanguage()),
      m_previous(korva::resources::SetLanguage(m_language)) {
    // Numbers and dates in Qt's own widgets follow the same language.
    QLocale::setDefault(QLocale(m_language == korva::resources::Language::German ? QLocale::German : QLocale::English));
}

DynLinkLibraryLocaleObserver::~DynLinkLibraryLocaleObserver() { korva::resources::SetLanguage(m_previous); }

}  // namespace korva::utility
