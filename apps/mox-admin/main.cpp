// mox-admin: the desktop program in which an administrator configures the installation's e-mail
// and paging devices and its recipients. It signs in the operating-system account that runs it.

#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>
#include <memory>

#include "AdminWindow.h"
#include "MOXResources.h"
#include "base/WideString.h"
#include "host/app/AcsUser.h"
#include "host/app/AcsUserAdministration.h"
#include "host/app/Installation.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/data/OdbcSetup.h"
#include "host/ui/QelAcConfigView.h"
#include "host/ui/QtMessageService.h"
#include "ui/MoxUiModule.h"
#include "ui/config/moxDevicesView.h"

namespace {

using korva::base::ToUtf8;

// Identifiers of the refusal texts: kNotAUser gets the login as its insert, kNoDatabase the error
// text and the installation home.
enum StringId : std::uint32_t { kNotAUser = 40002, kNoDatabase = 40003 };

const char kDescription[] =
    "Configure the alarm-notification devices and recipients of the installation in KORVA_HOME\n"
    "(default ~/.local/share/korva). The account that runs the program must be a user of the\n"
    "installation ('mox user list'); without the 'modify' permission it sees the pages read-only.";

// Tells the user (a message box, or standard error when checking) and gives the exit status 1.
int Refuse(bool check, std::uint32_t stringId, const std::u16string& insert1, const std::u16string& insert2 = {}) {
    const std::u16string text = korva::resources::FormatString(stringId, insert1, insert2);
    // The text goes to standard error in both modes; the message box is added only outside a check
    // run, so --check never waits on a dialog.
    std::fprintf(stderr, "mox-admin: %s\n", ToUtf8(text).c_str());
    if (!check) korva::host::ShowMessage(stringId, korva::host::MessageButtons::Ok, korva::host::MessageAnswer::Ok,
                                         korva::host::MessageIcon::Stop, insert1, insert2);
    return 1;
}

// Messages of a check run go to standard error instead of boxes.
class StderrMessageService final : public korva::host::MessageService {
public:
    void ShowError(std::u16string_view text) override {
        std::fprintf(stderr, "mox-admin: %s\n", ToUtf8(std::u16string(text)).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Before any ODBC call: unixODBC reads the installation's own files.
    korva::host::data::UseInstallationOdbcFiles();
    // The QApplication must exist before the parser processes it and before any widget is made.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mox-admin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    const QCommandLineOption checkOption(
        QStringLiteral("check"),
        QStringLiteral("Sign in and build the pages as usual, report whether this account may use them, and exit "
                       "without showing a window (0: it may)."));
    parser.addOption(checkOption);
    // process() answers --help itself and ends the program, and also ends it on an unknown option,
    // before any database is opened.
    parser.process(app);
    const bool check = parser.isSet(checkOption);

    korva::ui::MoxUiModule module;
    // The message service is chosen before any database work, so messages shown later in this run
    // go to standard error during --check instead of boxes.
    if (check) {
        korva::host::MessageService::Install(std::make_shared<StderrMessageService>());
    } else {
        korva::ui::InstallQtMessageService();
    }

    CQelApp* application = CQelApp::GetApp();
    const std::u16string login = CAcsUser::CurrentLoginName();
    CAcsUser* user = nullptr;
    // Membership is checked before GetUser. A CException from either call, such as a database that
    // cannot be opened, becomes the kNoDatabase refusal with exit status 1.
    try {
        if (!CAcsUserAdministration::IsUser(*application->GetAppDatabase(), login))
            return Refuse(check, kNotAUser, login);
        user = application->GetUser();
    } catch (const CException& e) {
        return Refuse(check, kNoDatabase, korva::base::FromUtf8(e.what()),
                      korva::base::FromUtf8(korva::host::Installation::Home().string()));
    }

    // The view is created by the class name taken from the runtime class of CmoxDevicesView, and
    // it is given the user before OnInitialUpdate.
    auto view = CQelAcConfigView::CreateView(RUNTIME_CLASS(CmoxDevicesView)->m_lpszClassName);
    view->SetUser(user);
    // A failed initial update ends with status 1 in either mode, with no further message here.
    if (!view->OnInitialUpdate()) return 1;
    // A check run reads the permissions again from the database, prints them by name with the
    // login, and exits 0 without a window.
    if (check) {
        std::printf("mox-admin: %s may use the devices view (permissions: %s)\n", ToUtf8(login).c_str(),
                    ToUtf8(CAcsUserAdministration::PermissionNames(
                               CAcsUser::ReadPermissions(*application->GetAppDatabase(), login)))
                        .c_str());
        return 0;
    }
    // The window takes ownership of the view, and exec runs the event loop until the Quit action
    // ends it.
    AdminWindow window(std::move(view), *user);
    window.show();
    return QApplication::exec();
}
