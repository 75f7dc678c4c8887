#pragma once
// The window of `mox-operator`: two buttons that compose an e-mail or a pager message in the
// create-message dialogs, and a list of what was sent in this session with each address's state
// as the output servers report it (queued, sending, sent, failed with the reason, timed out).
// A line above the list says plainly when no server is running for an address's workstation.
//
// Controls: e-mail button 46101, pager button 46102, list 46103, server notice 46104.

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "server/moxOutbox.h"

class CAcsUser;
class CQelDatabase;
class CQelListCtl;
class QLabel;
class QPushButton;

class CmoxOperatorWindow : public QWidget {
public:
    static constexpr int kEmailButton = 46101;
    static constexpr int kPagerButton = 46102;
    static constexpr int kList = 46103;
    static constexpr int kServerNotice = 46104;

    // `connectString` names the database the selection lists from (the installation's own,
    // "ODBC;DSN=Korva;"); `database` is open on the same. Both and `user` are kept, not owned.
    CmoxOperatorWindow(CQelDatabase& database, const CAcsUser& user, std::u16string connectString,
                       QWidget* parent = nullptr);

    // Composes one message of that kind and sends it; false when the operator cancelled.
    bool Compose(bool email);
    // Reads the states again (the window does so twice a second).
    void Refresh();

private:
    void ShowEntries();

    CQelDatabase& m_database;
    const CAcsUser& m_user;
    std::u16string m_connectString;
    std::vector<std::u16string> m_events;
    std::vector<CmoxOutboxEntry> m_entries;
    QPushButton* m_email = nullptr;
    QPushButton* m_pager = nullptr;
    CQelListCtl* m_list = nullptr;
    QLabel* m_notice = nullptr;
    QTimer m_timer;
};
