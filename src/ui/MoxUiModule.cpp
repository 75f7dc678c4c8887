#include "ui/MoxUiModule.h"

#include "host/ui/LocaleObserver.h"
#include "ui/config/moxDevicesView.h"
#include "ui/config/moxEMailDevicesPage.h"
#include "ui/config/moxPagingDevicesPage.h"
#include "ui/config/moxRecipientsPage.h"

namespace korva::ui {
namespace {

// The classes a host creates by name. Naming them here also keeps them, and their registration
// with the run-time class registry, in a program that links the library statically.
const CRuntimeClass* const kCreatableClasses[] = {
    RUNTIME_CLASS(CmoxDevicesView),
    RUNTIME_CLASS(CmoxEMailDevicesPage),
    RUNTIME_CLASS(CmoxPagingDevicesPage),
    RUNTIME_CLASS(CmoxRecipientsPage),
};

}  // namespace

MoxUiModule::MoxUiModule()
    : m_localeObserver(std::make_unique<korva::utility::DynLinkLibraryLocaleObserver>("MOXCommon", "MOXResources")) {
    for (const CRuntimeClass* runtimeClass : kCreatableClasses) CRuntimeClass::Register(runtimeClass);
}

MoxUiModule::~MoxUiModule() = default;

}  // namespace korva::ui
