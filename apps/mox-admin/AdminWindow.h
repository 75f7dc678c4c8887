#pragma once
// The main window of mox-admin: the devices view with its button bar, a menu with help, and a
// status line that names the signed-in account and says when it may only view.

#include <QMainWindow>
#include <memory>

class CAcsUser;
class CQelAcConfigView;

class AdminWindow : public QMainWindow {
    Q_OBJECT
public:
    // Takes the started view.
    AdminWindow(std::unique_ptr<CQelAcConfigView> view, const CAcsUser& user);
};
