#pragma once
// Help of the pages and dialogs: context n is the page help/n.html of the installed help, opened
// with the desktop's opener (the browser). The help folder is $KORVA_HOME/help when it holds the
// page, else the help installed with the program; German users get the page of its de/ folder.

#include <QUrl>
#include <filesystem>
#include <functional>

namespace korva::utility {

class BaseApp {
public:
    // Opens the help of `context`; `command` 1 shows the page (the only command there is).
    // False, after telling the user where the page belongs, when there is no such page or the
    // opener failed.
    static bool CallHelp(int context, int command);
    // The help page of `context`, or an empty path when none is installed.
    static std::filesystem::path HelpFile(int context);

    // What opens a help page (QDesktopServices::openUrl unless replaced; tests record instead).
    using Opener = std::function<bool(const QUrl&)>;
    static Opener SetHelpOpener(Opener opener);
};

}  // namespace korva::utility
