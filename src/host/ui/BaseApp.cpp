#include "host/ui/BaseApp.h"

#include <QDesktopServices>
#include <string>

#include "MOXResources.h"
#include "base/WideString.h"
#include "host/app/Installation.h"
#include "host/app/MessageService.h"

namespace korva::utility {
namespace {

enum StringId : std::uint32_t { kHelpMissing = 60024 };

BaseApp::Opener& CurrentOpener() {
    static BaseApp::Opener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

// Where the help pages live: the installation's own folder first, then the installed
// program's, then the source tree's (a program run from its build tree).
std::vector<std::filesystem::path> HelpFolders() {
    return {korva::host::Installation::Home() / "help", MOX_INSTALLED_HELP_DIR, MOX_HELP_DIR};
}

}  // namespace

std::filesystem::path BaseApp::HelpFile(int context) {
    const std::string name = std::to_string(context) + ".html";
    // German pages live in de/ of a help folder; a page missing there is taken in English.
    std::vector<std::filesystem::path> candidates;
    for (const auto& folder : HelpFolders()) {
        if (korva::resources::CurrentLanguage() == korva::resources::Language::German)
            candidates.push_back(folder / "de" / name);
        candidates.push_back(folder / name);
    }
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

bool BaseApp::CallHelp(int context, int command) {
    if (command != 1) return false;
    const std::filesystem::path file = HelpFile(context);
    if (!file.empty() && CurrentOpener()(QUrl::fromLocalFile(QString::fromStdString(file.string())))) return true;
    korva::host::ShowMessage(kHelpMissing, korva::host::MessageButtons::Ok, korva::host::MessageAnswer::Ok,
                             korva::host::MessageIcon::Warning,
                             korva::base::FromUtf8(std::to_string(context) + ".html"),
                             korva::base::FromUtf8((korva::host::Installation::Home() / "help").string()));
    return false;
}

BaseApp::Opener BaseApp::SetHelpOpener(Opener opener) {
    std::swap(CurrentOpener(), opener);
    return opener;
}

}  // namespace korva::utility
