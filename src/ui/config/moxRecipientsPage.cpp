/*
 * Runs the recipients page: a list with last, first and middle name columns. Each row carries the
 * recipient's ID as item data, and an overlay when the recipient belongs to another installation.
 * Every read and write goes through one lazily made CmoxRecipientSettings, which also decides
 * whether the selected recipient may be modified or deleted. Entering the adding or modifying
 * state runs the recipient dialog at once, saves its result through Settings and returns the page
 * to viewing. Refused writes are reported through ReportRefusal, and a NotFound result or an
 * exception makes the page refill the list from the database.
 */
#include "ui/config/moxRecipientsPage.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "MOXImages.h"
#include "MOXResources.h"
#include "host/app/AcsUser.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"
#include "host/ui/QelListCtl.h"
#include "host/ui/WaitCursor.h"
#include "ui/config/moxRecipientDialog.h"

IMPLEMENT_DYNCREATE(CmoxRecipientsPage, CQelAcConfigPage)

using Result = CmoxRecipientSettings::Result;

namespace {

enum : unsigned { kTemplate = 27380 };

enum StringId : std::uint32_t {
    kLastNameColumn = 27331,
    kFirstNameColumn = 27333,
    kMiddleNameColumn = 27335,
    kDeleteQuestion = 27361,
    kRecipientGone = 27417,
    kNoIdentifier = 41218,
};

// Image index used for every recipient row.
constexpr int kRecipientImage = 0;

// The message of a write that was refused before anything was written.
void ReportRefusal(Result result) {
    // Any other result, Done included, shows nothing.
    if (result == Result::NotFound) korva::host::ShowMessage(kRecipientGone);
    if (result == Result::NoIdentifier) korva::host::ShowMessage(kNoIdentifier);
}

}  // namespace

CmoxRecipientsPage::CmoxRecipientsPage() : CQelAcConfigPage(kTemplate), m_list(new CQelListCtl(this)) {
    // The page's template ID is also used as the string ID of the list's label text.
    korva::ui::SetControlId(m_list, IDC_RECIPIENT_LIST, korva::ui::LoadQString(kTemplate));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    connect(m_list, &CQelListCtl::listItemChanged, this, [this] { UpdateButtons(); });
    connect(m_list, &CQelListCtl::listSelectionChanged, this, [this] { UpdateButtons(); });
}

CmoxRecipientsPage::~CmoxRecipientsPage() = default;

CmoxRecipientSettings& CmoxRecipientsPage::Settings() const {
    // Made on first use, so const queries such as CanModify can create it; it uses the database
    // stored by OnInitDialog, or Database() when called before that.
    if (!m_settings)
        m_settings = std::make_unique<CmoxRecipientSettings>(m_database != nullptr ? m_database : Database(), User());
    return *m_settings;
}

bool CmoxRecipientsPage::OnInitDialog() {
    // Stored before the list is filled so that Settings binds to the application database.
    m_database = CQelApp::GetApp()->GetAppDatabase();
    CWaitCursor wait;
    SetupRecipientList();
    // Applies the application font before any rows are added.
    OnQelFontChanged();
    FillRecipientList();
    return true;
}

void CmoxRecipientsPage::SetupRecipientList() {
    m_list->SetupRecordList({kLastNameColumn, kFirstNameColumn, kMiddleNameColumn});
}

long CmoxRecipientsPage::OnQelFontChanged() {
    m_list->QelSetFont(CQelApp::GetApp()->GetAppFont());
    return 0;
}

void CmoxRecipientsPage::FillRecipientList() {
    CWaitCursor wait;
    try {
        // An exception from Settings or List is reported instead of filling; the buttons are
        // updated in either case.
        m_list->Refill([this] {
            for (const auto& recipient : Settings().List()) AddRecipientToList(recipient, false);
        });
    } catch (const CException& e) {
        korva::host::ReportError(e);
    }
    UpdateButtons();
}

int CmoxRecipientsPage::AddRecipientToList(const CmoxRecipientRow& recipient, bool select) {
    // Appended at the end with the recipient's ID as item data, which SelectedId reads back
    // through GetSelectedData.
    const int row = m_list->QelInsertItem(m_list->GetItemCount(), recipient.lastName, kRecipientImage, recipient.id);
    m_list->QelSetItem(row, 1, recipient.firstName);
    m_list->QelSetItem(row, 2, recipient.middleName);
    // The overlay is decided by the recipient's qelDBID.
    m_list->SetItemOverlay(row, IsOtherInstallation(recipient.qelDBID));
    if (select) m_list->SelectItem(row);
    return row;
}

std::int32_t CmoxRecipientsPage::SelectedId() const { return static_cast<std::int32_t>(m_list->GetSelectedData()); }

bool CmoxRecipientsPage::CanModify() const {
    // The base class permission and a selection are checked first, so Settings is only asked about
    // a selected ID.
    if (!CQelAcConfigPage::CanModify() || m_list->GetNextSel(-1) < 0) return false;
    return Settings().CanModify(SelectedId());
}

bool CmoxRecipientsPage::CanDelete() const {
    if (!CQelAcConfigPage::CanDelete() || m_list->GetNextSel(-1) < 0) return false;
    return Settings().CanDelete(SelectedId());
}

int CmoxRecipientsPage::SetState(int state) {
    if (!CQelAcConfigPage::SetState(state)) return 0;
    // Modifying or deleting is refused when no row is selected.
    if (m_list->GetNextSel(-1) < 0 && (state == AcCfgModifying || state == AcCfgDeleting)) return 0;
    // The list can be used only while viewing.
    m_list->setEnabled(state == AcCfgViewing);
    if (state == AcCfgViewing) {
        m_list->setFocus();
    } else if (state == AcCfgAdding || state == AcCfgModifying) {
        // The dialog is modal and saves on OK; the page is back to viewing when it returns.
        if (state == AcCfgAdding) OnAddButton();
        else OnModifyButton();
        // The recursive call goes through this same method with AcCfgViewing, which enables the
        // list again and gives it focus.
        SetState(AcCfgViewing);
        SimulateButtonPush(CancelButton);
    }
    return 1;
}

void CmoxRecipientsPage::ReportAndRefill(const CException& e) {
    korva::host::ReportError(e);
    FillRecipientList();
}

void CmoxRecipientsPage::OnAddButton() {
    CmoxRecipient recipient;
    // The dialog fills a blank recipient; on Cancel nothing is written.
    CmoxRecipientDialog dialog(User(), recipient, CmoxRecipientDialog::ModeAdd, window());
    if (dialog.DoModal() != CQelDialog::IDOK) return;
    CWaitCursor wait;
    try {
        std::int32_t id = 0;
        // When the add succeeds, Add fills id with the new recipient's ID.
        const Result result = Settings().Add(recipient, &id);
        ReportRefusal(result);
        if (result != Result::Done) return;
        // The row is built from the dialog's names rather than reloaded, is given this
        // installation's ID, and is selected.
        AddRecipientToList(
            {id, recipient.GetLastName(), recipient.GetFirstName(), recipient.GetMiddleName(), OwnQelDBID()}, true);
        m_list->ResizeColumn(-1, true, true);
    } catch (const CException& e) {
        ReportAndRefill(e);
    }
}

void CmoxRecipientsPage::OnModifyButton() {
    // The row is taken before the dialog opens and is updated in place after it returns.
    const int row = m_list->GetNextSel(-1);
    if (row < 0) return;
    const std::int32_t id = SelectedId();
    CmoxRecipient recipient;
    try {
        CWaitCursor wait;
        // The recipient is loaded fresh so the dialog edits what is stored; one deleted since the
        // list was filled gets a message and a refill, while an exception is only reported.
        if (!Settings().Load(id, recipient)) {
            korva::host::ShowMessage(kRecipientGone);
            FillRecipientList();
            return;
        }
    } catch (const CException& e) {
        korva::host::ReportError(e);
        return;
    }
    CmoxRecipientDialog dialog(User(), recipient, CmoxRecipientDialog::ModeModify, window());
    if (dialog.DoModal() != CQelDialog::IDOK) return;
    CWaitCursor wait;
    try {
        const Result result = Settings().Modify(id, recipient);
        ReportRefusal(result);
        // NotFound also refills because the row no longer matches the database; NoIdentifier
        // leaves the list as it is.
        if (result == Result::NotFound) FillRecipientList();
        if (result != Result::Done) return;
        // The list's signals are blocked while the three cells change, so UpdateButtons does not
        // run once per cell.
        const QSignalBlocker quiet(m_list);
        m_list->QelSetItem(row, 0, recipient.GetLastName());
        m_list->QelSetItem(row, 1, recipient.GetFirstName());
        m_list->QelSetItem(row, 2, recipient.GetMiddleName());
        m_list->ResizeColumn(-1, true, false);
    } catch (const CException& e) {
        ReportAndRefill(e);
    }
}

int CmoxRecipientsPage::Delete() {
    // A No answer simulates Cancel and deletes nothing.
    if (korva::host::ShowMessage(kDeleteQuestion, korva::host::MessageButtons::YesNo, korva::host::MessageAnswer::No,
                                 korva::host::MessageIcon::Question) != korva::host::MessageAnswer::Yes) {
        SimulateButtonPush(CancelButton);
        return 0;
    }
    CWaitCursor wait;
    const int row = m_list->GetNextSel(-1);
    if (row < 0) return 0;
    try {
        const Result result = Settings().Delete(SelectedId());
        ReportRefusal(result);
        if (result == Result::NotFound) FillRecipientList();
        if (result != Result::Done) return 0;
        // The row is removed only after the database delete reports Done; the selection then moves
        // to the first row.
        m_list->DeleteItem(row);
        m_list->SelectItem(0);
        m_list->ResizeColumn(-1, true, false);
        return 1;
    } catch (const CException& e) {
        ReportAndRefill(e);
        return 0;
    }
}
