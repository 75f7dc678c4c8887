/*
 * Builds a configuration view: a tab sheet of pages above a button bar whose buttons forward to
 * the active page's PushButton. OnInitialUpdate runs once. It takes the signed-in user, creates
 * the sheet, and lets AddPages fill it. It then gives each page the user and connects the page's
 * buttonsChanged to UpdateButtons and the view's fontChanged to the page's OnQelFontChanged.
 * Selecting a tab starts its page on first use through ActivatePage. UpdateButtons rebuilds the
 * bar from the active page's state and permissions, and locks the other tabs while the page adds
 * or modifies.
 */
#include "host/ui/QelAcConfigView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>

#include "MOXResources.h"
#include "base/Exception.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/BaseApp.h"
#include "host/ui/Controls.h"
#include "host/ui/QelAcConfigPage.h"

IMPLEMENT_DYNAMIC(CQelAcConfigView, CObject)

namespace {

enum StringId : std::uint32_t {
    kAddText = 60001,
    kModifyText = 60002,
    kDeleteText = 60003,
    kApplyText = 60004,
    kCancelText = 60005,
    kHelpText = 60007,
    kNoContainer = 60021,
};

}  // namespace

// --- CQelPropertySheet ---

CQelPropertySheet::CQelPropertySheet(QWidget* parent) : QTabWidget(parent) {
    korva::ui::SetControlId(this, CQelAcConfigView::kSheet);
}

void CQelPropertySheet::AddPage(CQelAcConfigPage* page) {
    addTab(page, korva::ui::ToQString(page->GetCaption()));
    // The accessible name is the tab text, so both carry the same caption.
    page->setAccessibleName(tabText(count() - 1));
}

// Null for a widget that is not a page, or for an index without a tab.
CQelAcConfigPage* CQelPropertySheet::GetPage(int index) const { return qobject_cast<CQelAcConfigPage*>(widget(index)); }

CQelAcConfigPage* CQelPropertySheet::GetActivePage() const { return GetPage(currentIndex()); }

bool CQelPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= count()) return false;
    const CQelAcConfigPage* active = GetActivePage();
    // Leaving a page that is not viewing is refused; reselecting the current tab is allowed.
    if (index != currentIndex() && active != nullptr && active->GetState() != AcCfgViewing) return false;
    setCurrentIndex(index);
    return true;
}

// --- CQelAcConfigView ---

CQelAcConfigView::CQelAcConfigView(unsigned formTemplateId, QWidget* parent)
    : QWidget(parent), m_formTemplateId(formTemplateId) {
    korva::ui::SetControlId(this, static_cast<int>(formTemplateId));
    auto* layout = new QVBoxLayout(this);
    m_buttonBar = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttonBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto makeButton = [&](int id, std::uint32_t text, int button) {
        auto* push = new QPushButton(korva::ui::LoadQString(text), m_buttonBar);
        korva::ui::SetControlId(push, id, push->text());
        // Each button keeps only its button number; the active page is looked up at the click.
        connect(push, &QPushButton::clicked, this, [this, button] { PushButton(button); });
        buttons->addWidget(push);
        return push;
    };
    m_add = makeButton(kAdd, kAddText, CQelAcConfigPage::AddButton);
    m_modify = makeButton(kModify, kModifyText, CQelAcConfigPage::ModifyButton);
    m_delete = makeButton(kDelete, kDeleteText, CQelAcConfigPage::DeleteButton);
    buttons->addStretch(1);
    m_apply = makeButton(kApply, kApplyText, CQelAcConfigPage::ApplyButton);
    m_cancel = makeButton(kCancel, kCancelText, CQelAcConfigPage::CancelButton);
    m_help = new QPushButton(korva::ui::LoadQString(kHelpText), m_buttonBar);
    korva::ui::SetControlId(m_help, kHelp, m_help->text());
    connect(m_help, &QPushButton::clicked, this, &CQelAcConfigView::ShowHelp);
    buttons->addWidget(m_help);
    layout->addWidget(m_buttonBar);
    // F1 (the platform's help key) does the same as the Help button.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, &CQelAcConfigView::ShowHelp);
    // No sheet exists yet, so the bar starts with every button disabled.
    UpdateButtons();
}

CQelAcConfigView::~CQelAcConfigView() = default;

std::unique_ptr<CQelAcConfigView> CQelAcConfigView::CreateView(std::string_view className) {
    // The object is released only after the cast succeeds; for any other class, unique_ptr deletes
    // it on return.
    std::unique_ptr<CObject> object = CRuntimeClass::CreateObject(className);
    if (auto* view = dynamic_cast<CQelAcConfigView*>(object.get())) {
        object.release();
        return std::unique_ptr<CQelAcConfigView>(view);
    }
    return nullptr;
}

void CQelAcConfigView::SetTitle(std::uint32_t stringId) {
    m_title = korva::resources::LoadString(stringId);
    setWindowTitle(korva::ui::ToQString(m_title));
    setAccessibleName(windowTitle());
}

CQelPropertySheet* CQelAcConfigView::CreateSheet() { return new CQelPropertySheet(this); }

bool CQelAcConfigView::OnInitialUpdate() {
    // A second call builds nothing again and only reports whether the sheet has pages.
    if (m_pagesAdded) return m_sheet != nullptr && m_sheet->GetPageCount() > 0;
    m_pagesAdded = true;
    if (m_user == nullptr) {
        try {
            m_user = CQelApp::GetApp()->GetUser();
        } catch (const CException& e) {
            // The error is reported and m_user stays null, so the pages get no permissions.
            korva::host::ReportError(e);
        }
    }
    m_sheet = CreateSheet();
    if (m_sheet != nullptr) {
        m_sheet->setAccessibleName(windowTitle());
        // Inserted at index 0, above the button bar, with stretch 1 so the sheet takes the spare
        // height.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_sheet, 1);
    }
    // When AddPages fails or no sheet exists, the view shows a message, refreshes the bar, and
    // returns false.
    if (!AddPages() || m_sheet == nullptr) {
        korva::host::ShowMessage(kNoContainer);
        UpdateButtons();
        return false;
    }
    for (int i = 0; i < m_sheet->GetPageCount(); ++i) {
        CQelAcConfigPage* page = m_sheet->GetPage(i);
        page->SetUser(m_user);
        connect(page, &CQelAcConfigPage::buttonsChanged, this, &CQelAcConfigView::UpdateButtons);
        // The page is the connection's context, so the connection ends when the page is destroyed.
        connect(this, &CQelAcConfigView::fontChanged, page, [page] { page->OnQelFontChanged(); });
    }
    connect(m_sheet, &QTabWidget::currentChanged, this, &CQelAcConfigView::ActivatePage);
    // The tab already current when currentChanged is connected gets no signal, so it is activated
    // here.
    ActivatePage(m_sheet->currentIndex());
    return true;
}

CQelAcConfigPage* CQelAcConfigView::GetActivePage() const {
    return m_sheet != nullptr ? m_sheet->GetActivePage() : nullptr;
}

void CQelAcConfigView::ActivatePage(int index) {
    // Initialize returns at once for a page that has already started.
    if (CQelAcConfigPage* page = m_sheet->GetPage(index)) page->Initialize();
    UpdateButtons();
}

bool CQelAcConfigView::PushButton(int button) {
    CQelAcConfigPage* page = GetActivePage();
    return page != nullptr && page->PushButton(button);
}

void CQelAcConfigView::ShowHelp() {
    if (const CQelAcConfigPage* page = GetActivePage(); page != nullptr && page->GetHelpID() != 0)
        korva::utility::BaseApp::CallHelp(page->GetHelpID(), 1);
}

void CQelAcConfigView::UpdateButtons() {
    CQelAcConfigPage* page = GetActivePage();
    // Without a page the state counts as viewing, but viewing and editing stay false, so every
    // button is disabled.
    const int state = page != nullptr ? page->GetState() : AcCfgViewing;
    const bool viewing = page != nullptr && state == AcCfgViewing;
    const bool editing = page != nullptr && page->InEditState();
    bool canAdd = false, canModify = false, canDelete = false;
    try {
        // Pages may ask the database whether a row is theirs.
        if (viewing) {
            // Asked only while viewing, so Add, Modify and Delete are enabled only from the
            // viewing state.
            canAdd = page->CanAdd();
            canModify = page->CanModify();
            canDelete = page->CanDelete();
        }
    } catch (const CException& e) {
        korva::host::ReportError(e);
    }
    // The bar stays visible when there is no page and hides only when the active page's
    // ShowButtons returns 0.
    m_buttonBar->setVisible(page == nullptr || page->ShowButtons() != 0);
    m_add->setEnabled(canAdd);
    m_modify->setEnabled(canModify);
    m_delete->setEnabled(canDelete);
    m_apply->setEnabled(editing);
    // Cancel is also enabled while deleting, since every state other than viewing can return to
    // it.
    m_cancel->setEnabled(page != nullptr && state != AcCfgViewing);
    m_help->setEnabled(page != nullptr && page->GetHelpID() != 0);
    // While the page edits, the other tabs are closed to it.
    if (m_sheet != nullptr) {
        // Example: with the second of three tabs modifying, tabs 0 and 2 are disabled until the
        // page returns to viewing.
        for (int i = 0; i < m_sheet->count(); ++i) m_sheet->setTabEnabled(i, !editing || i == m_sheet->currentIndex());
    }
}
