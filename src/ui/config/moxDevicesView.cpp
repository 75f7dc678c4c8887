/*
 * Implements the devices view. The constructor gives the base its form template and title and
 * sends its search requests to OnSearch, which does nothing. AddPages fills the base's property
 * sheet with the three device pages.
 */
#include "ui/config/moxDevicesView.h"

#include "ui/config/moxEMailDevicesPage.h"
#include "ui/config/moxPagingDevicesPage.h"
#include "ui/config/moxRecipientsPage.h"

IMPLEMENT_DYNCREATE(CmoxDevicesView, CQelAcConfigView)

namespace {

enum : unsigned { kFormTemplate = 10011 };
enum StringId : std::uint32_t { kTitle = 27314 };

}  // namespace

CmoxDevicesView::CmoxDevicesView() : CQelAcConfigView(kFormTemplate) {
    SetTitle(kTitle);
    connect(this, &CQelAcConfigView::searchRequested, this, [this] { OnSearch(0, 0); });
}

CmoxDevicesView::~CmoxDevicesView() = default;

bool CmoxDevicesView::AddPages() {
    CQelPropertySheet* sheet = GetSheet();
    if (sheet == nullptr) return false;
    // pages and ids are parallel arrays: the i-th page gets the i-th identifier, so tab order and
    // PageId values stay in step. Without a sheet no page is created and false is returned.
    CQelAcConfigPage* pages[] = {new CmoxEMailDevicesPage, new CmoxPagingDevicesPage, new CmoxRecipientsPage};
    const PageId ids[] = {EMailDevicesPage, PagingDevicesPage, RecipientsPage};
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        pages[i]->SetID(ids[i]);
        sheet->AddPage(pages[i]);
    }
    return true;
}

long CmoxDevicesView::OnSearch(unsigned long /*wParam*/, long /*lParam*/) { return 0; }
