/*
 * Shows the operator's window. Its two buttons open the e-mail or pager create-message dialog and
 * send what was composed, and the event identifier of each send is kept in m_events. A 500 ms
 * timer calls Refresh, which rebuilds m_entries by following every kept event. Refresh also asks
 * which workstations of still-queued entries have no server, for the notice line. ShowEntries then
 * redraws the list from m_entries. The database and user are referenced, not copied, for the
 * window's whole life.
 */
#include "OperatorWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Exception.h"
#include "host/app/MessageService.h"
#include "host/ui/Controls.h"
#include "host/data/QelDatabase.h"
#include "host/ui/QelListCtl.h"
#include "ui/compose/moxComposedMessage.h"
#include "ui/compose/moxCreateMessageDialog.h"

namespace {

using korva::ui::ToQString;

constexpr int kRefreshMs = 500;

// State and reason of a notification as the list shows them.
std::u16string StateText(const CmoxOutboxEntry& entry) {
    // A reason follows after a colon only when there is one and the entry is not sent, so a sent
    // entry shows its state name alone.
    std::u16string text = korva::ui::FromQString(QString::fromUtf8(moxOutboxStatusName(entry.status)));
    if (!entry.reason.empty() && entry.status != moxOutboxSent) text += u": " + entry.reason;
    return text;
}

}  // namespace

CmoxOperatorWindow::CmoxOperatorWindow(CQelDatabase& database, const CAcsUser& user, std::u16string connectString,
                                       QWidget* parent)
    : QWidget(parent), m_database(database), m_user(user), m_connectString(std::move(connectString)) {
    setWindowTitle(QStringLiteral("mox-operator"));
    m_email = new QPushButton(QStringLiteral("New e-mail message..."), this);
    korva::ui::SetControlId(m_email, kEmailButton, m_email->text());
    m_pager = new QPushButton(QStringLiteral("New pager message..."), this);
    korva::ui::SetControlId(m_pager, kPagerButton, m_pager->text());
    m_notice = new QLabel(this);
    korva::ui::SetControlId(m_notice, kServerNotice);
    m_notice->setWordWrap(true);
    m_notice->hide();
    m_list = new CQelListCtl(this);
    korva::ui::SetControlId(m_list, kList, QStringLiteral("Notifications"));
    int column = 0;
    // Columns 0, 1 and 2 hold recipient, address and state, matching the column indexes that
    // ShowEntries writes.
    for (const char16_t* title : {u"Recipient", u"Address", u"State"}) m_list->InsertColumn(column++, title);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_email);
    buttons->addWidget(m_pager);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_notice);
    layout->addWidget(m_list);
    connect(m_email, &QPushButton::clicked, this, [this] { Compose(true); });
    connect(m_pager, &QPushButton::clicked, this, [this] { Compose(false); });
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    // The timer is a member, so it stops with the window; the first refresh comes half a second
    // after construction.
    m_timer.start(kRefreshMs);
    resize(640, 360);
}

bool CmoxOperatorWindow::Compose(bool email) {
    CmoxCreateMessageData message;
    const moxAddressType type = email ? moxAddressEmail : moxAddressPaging;
    // The recipient selection lists only addresses of the one chosen type, from the database named
    // by m_connectString after StripODBC with an "ODBC;" prefix.
    CmoxSelectRecipientsData recipients(u"ODBC;" + CQelDatabase::StripODBC(m_connectString), {type}, {}, 1, 1, u"");
    int result = CQelDialog::IDCANCEL;
    if (email) {
        CmoxCreateEmailMessageDialog dialog(message, recipients, CmoxCreateMessageDialog::kEmailTemplate, 1, this);
        result = dialog.DoModal();
    } else {
        CmoxCreatePagerMessageDialog dialog(message, recipients, CmoxCreateMessageDialog::kTemplate, 1, this);
        result = dialog.DoModal();
    }
    // A cancelled dialog, or one closed with OK but no address chosen, returns false without
    // sending anything.
    if (result != CQelDialog::IDOK || recipients.GetRecipientAddresses()->empty()) return false;
    try {
        const auto entries = CmoxComposedMessage(m_database, m_user).Send(message, recipients);
        // Only the first entry's event identifier is kept; an empty result adds nothing, so such a
        // send never appears in the list.
        if (!entries.empty()) m_events.push_back(entries.front().eventId);
    } catch (const CException& e) {
        korva::host::ReportError(e);
        return false;
    }
    // Refreshing at once shows the new entries without waiting for the next timer tick.
    Refresh();
    return true;
}

void CmoxOperatorWindow::Refresh() {
    try {
        CmoxComposedMessage follower(m_database, m_user);
        // The entries are rebuilt from scratch each time. If reading fails partway, the entries
        // gathered so far are still drawn by ShowEntries below.
        m_entries.clear();
        for (const std::u16string& event : m_events) {
            for (CmoxOutboxEntry& entry : follower.Follow(event)) m_entries.push_back(std::move(entry));
        }
        std::vector<CmoxOutboxEntry> waiting;
        for (const CmoxOutboxEntry& entry : m_entries) {
            // Only entries still queued go to Unserved, so a workstation whose entries have all
            // moved on raises no notice.
            if (entry.status == moxOutboxQueued) waiting.push_back(entry);
        }
        std::u16string notice;
        for (const std::u16string& workstation : follower.Unserved(waiting)) {
            notice += u"No output server is running for workstation " + workstation +
                      u": its notifications wait in the outbox until one starts there (mox serve --workstation " +
                      workstation + u").\n";
        }
        m_notice->setText(ToQString(notice));
        // The notice line is hidden whenever no workstation lacks a server.
        m_notice->setVisible(!notice.empty());
    } catch (const CException& e) {
        // A read failure replaces the notice with the error text and shows it; the list is still
        // redrawn afterwards.
        std::u16string reason;
        e.GetErrorMessage(reason);
        m_notice->setText(ToQString(u"The states cannot be read: " + reason));
        m_notice->show();
    }
    ShowEntries();
}

void CmoxOperatorWindow::ShowEntries() {
    // The list's signals stay blocked while it is emptied and refilled; they are restored when
    // this scope ends.
    const QSignalBlocker quiet(m_list);
    m_list->DeleteAllItems();
    for (const CmoxOutboxEntry& entry : m_entries) {
        // Each row is appended at the current item count, keeping the order of m_entries, and
        // carries entry.id.
        const int row = m_list->QelInsertItem(m_list->GetItemCount(), entry.recipient, -1, entry.id);
        m_list->QelSetItem(row, 1, entry.address);
        m_list->QelSetItem(row, 2, StateText(entry));
    }
    m_list->ResizeColumn(-1, true, false);
}
