#pragma once
// The library's UI as a module of the host program: while it lives, the library's views, pages
// and dialogs can be created by class name (CQelAcConfigView::CreateView("CmoxDevicesView")) and
// its resources speak the user's language (the locale observer). A program creates one before
// it shows any page and keeps it until it has closed them.

#include <memory>

namespace korva::utility {
class DynLinkLibraryLocaleObserver;
}

namespace korva::ui {

class MoxUiModule {
public:
    MoxUiModule();
    MoxUiModule(const MoxUiModule&) = delete;
    MoxUiModule& operator=(const MoxUiModule&) = delete;
    ~MoxUiModule();

private:
    std::unique_ptr<korva::utility::DynLinkLibraryLocaleObserver> m_localeObserver;
};

}  // namespace korva::ui
