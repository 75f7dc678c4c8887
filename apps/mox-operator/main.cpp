// mox-operator: the program of the operator on duty. Composes an e-mail or a pager message,
// picks its recipients among those stored, hands the message to the output servers and shows
// how each address fares. The signed-in user is the operating-system account.

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "OperatorWindow.h"
#include "base/Exception.h"
#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "host/data/OdbcSetup.h"
#include "host/ui/LocaleObserver.h"
#include "host/ui/QtMessageService.h"

namespace {

const char kHelp[] =
    "usage: mox-operator\n"
    "\n"
    "Composes alarm notifications by hand: an e-mail or a pager message to recipients stored in\n"
    "the installation (KORVA_HOME, default ~/.local/share/korva). Each chosen address is queued\n"
    "for the output server of its device's workstation ('mox serve --workstation NAME'); the\n"
    "window shows whether each one is queued, sent, failed (with the reason) or timed out, and\n"
    "says so when no server is running for a workstation.\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    std::setlocale(LC_ALL, "");
    korva::host::data::UseInstallationOdbcFiles();
    QApplication application(argc, argv);
    korva::utility::DynLinkLibraryLocaleObserver resources("mox-operator", "MOXResources");
    korva::ui::InstallQtMessageService();
    try {
        CQelApp* app = CQelApp::GetApp();
        CQelDatabase* database = app->GetAppDatabase();
        CAcsUser* user = app->GetUser();
        CmoxOperatorWindow window(*database, *user, u"ODBC;DSN=Korva;");
        window.show();
        return application.exec();
    } catch (const CException& e) {
        std::fprintf(stderr, "mox-operator: %s\n(Is the installation set up? Run 'mox init'.)\n", e.what());
        return 1;
    }
}
