/*
 * Builds the administrator's main window around an already started configuration view. The title
 * joins a loaded text with the view's own title, and the view becomes the central widget. A File
 * menu quits the application and a Help menu calls the view's ShowHelp. The status bar names the
 * login and adds a read-only note when the user lacks the modify permission.
 */
#include "AdminWindow.h"

#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>

#include "host/app/AcsUser.h"
#include "host/ui/Controls.h"
#include "host/ui/QelAcConfigView.h"

namespace {

enum StringId : std::uint32_t {
    kWindowTitle = 40001,
    kReadOnly = 40004,
    kSignedInAs = 40005,
    kFileMenu = 40006,
    kQuit = 40007,
    kPageHelp = 40008,
    kHelpMenu = 60007,
};

}  // namespace

AdminWindow::AdminWindow(std::unique_ptr<CQelAcConfigView> view, const CAcsUser& user) {
    using korva::ui::LoadQString;
    setWindowTitle(LoadQString(kWindowTitle) + QStringLiteral(" \u2013 ") + view->windowTitle());
    // The view's title is read above while the unique_ptr still holds it; after release,
    // setCentralWidget parents the view to the window.
    CQelAcConfigView* devices = view.release();
    setCentralWidget(devices);  // the window owns the view from now on

    QMenu* file = menuBar()->addMenu(LoadQString(kFileMenu));
    QAction* quit = file->addAction(LoadQString(kQuit));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    QMenu* help = menuBar()->addMenu(LoadQString(kHelpMenu));
    QAction* pageHelp = help->addAction(LoadQString(kPageHelp));
    connect(pageHelp, &QAction::triggered, devices, &CQelAcConfigView::ShowHelp);

    // Every "%1" in the loaded text becomes the login name; the rest of the text is kept as
    // loaded.
    QString status = QString(LoadQString(kSignedInAs)).replace(QStringLiteral("%1"), korva::ui::ToQString(user.GetLoginName()));
    if (!user.HasPermission(CAcsUser::kPermissionModify)) status += QStringLiteral(" \u2013 ") + LoadQString(kReadOnly);
    statusBar()->showMessage(status);
    resize(760, 600);
}
