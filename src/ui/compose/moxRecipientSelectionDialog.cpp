/*
 * Qt dialog around CmoxRecipientSelection. The constructor builds the list and buttons.
 * OnInitDialog sets up the columns, fills one row per address from ReadAddresses and removes the
 * address column when addresses are hidden. OK is enabled only while a row is selected. OnOK turns
 * the selected rows back into addresses through their item data and texts, gives them to Choose,
 * and names each address left out in a message box before closing with IDOK.
 */
#include "ui/compose/moxRecipientSelectionDialog.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "host/app/MessageService.h"
#include "host/ui/Controls.h"
#include "host/ui/QelListCtl.h"
#include "MOXImages.h"
#include "MOXResources.h"

namespace {

constexpr int kList = 27397;
constexpr int kColumnCount = 5;
constexpr int kAddressColumn = 4;
constexpr int kColumnWidth = 150;
// String identifiers of the column titles, in column order.
constexpr std::uint32_t kColumnTitles[kColumnCount] = {27331, 27333, 27335, 27337, 27339};
constexpr int kPagerImage = 1;
constexpr int kOtherImage = 2;

}  // namespace

CmoxRecipientSelectionDialog::CmoxRecipientSelectionDialog(CmoxSelectRecipientsData& data, QWidget* parent)
    : CQelDialog(kTemplate, parent), m_data(data), m_selection(data) {
    m_list = new CQelListCtl(this);
    korva::ui::SetControlId(m_list, kList, korva::ui::LoadQString(kTemplate));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(ButtonBox());
    // Both item changes and selection changes recheck whether OK may be enabled.
    connect(m_list, &CQelListCtl::listItemChanged, this, [this] { OnItemChangedRecipientAddressList(); });
    connect(m_list, &CQelListCtl::listSelectionChanged, this, [this] { OnItemChangedRecipientAddressList(); });
    // Five 150-wide columns plus a margin of 40 gives a width of 790.
    resize(5 * kColumnWidth + 40, 400);
}

CmoxRecipientSelectionDialog::~CmoxRecipientSelectionDialog() = default;

bool CmoxRecipientSelectionDialog::OnInitDialog() {
    setWindowTitle(korva::ui::ToQString(m_data.GetTitle()));
    SetupRecipientAddressList();
    FillRecipientAddressList();
    // Removed only after the fill, which writes the address column only when addresses are shown.
    if (!m_data.GetShowAddresses()) m_list->DeleteColumn(kAddressColumn);
    // Needed because signals were blocked during the fill, so selecting the preselected rows did
    // not update OK.
    OnItemChangedRecipientAddressList();
    return true;
}

void CmoxRecipientSelectionDialog::SetupRecipientAddressList() {
    m_list->SetMultipleSelect(m_data.GetAllowMultiple() != 0);
    m_list->QelSetImageList(korva::resources::kImageList, 0);
    m_list->QelSetImageOverlay(korva::resources::kForeignOverlay);
    for (int column = 0; column < kColumnCount; ++column)
        m_list->InsertColumn(column, korva::resources::LoadString(kColumnTitles[column]), 0, kColumnWidth, column);
}

void CmoxRecipientSelectionDialog::FillRecipientAddressList() {
    {
        // One notice for the whole fill, not one per row.
        const QSignalBlocker quiet(m_list);
        // The blocker covers the SelectItem calls for preselected rows, and it is released at the
        // closing brace, before the resize.
        for (const CmoxSelectableAddress& row : m_selection.ReadAddresses()) AddRecipientAddressToList(row);
        m_list->Sort(0, true);
    }
    m_list->ResizeColumn(-1, true, false);
}

int CmoxRecipientSelectionDialog::AddRecipientAddressToList(const CmoxSelectableAddress& row) {
    // Paging addresses get image 1, and every other type gets image 2.
    const int image = row.type == moxAddressPaging ? kPagerImage : kOtherImage;
    // Rows are appended, and the address identifier becomes the item data that OnOK reads back.
    const int index = m_list->QelInsertItem(m_list->GetItemCount(), row.lastName, image, row.id);
    m_list->QelSetItem(index, 1, row.firstName);
    m_list->QelSetItem(index, 2, row.midName);
    m_list->QelSetItem(index, 3, row.description);
    if (m_data.GetShowAddresses()) m_list->QelSetItem(index, kAddressColumn, row.address);
    if (row.selected) m_list->SelectItem(index);
    return index;
}

std::u16string CmoxRecipientSelectionDialog::GetDisplayableString(int row) const {
    // A row past the end gives an empty text.
    if (row >= m_list->GetItemCount()) return {};
    auto column = [this, row](int c) { return m_list->GetItemText(row, c); };
    // Rebuilt from the list's own texts. When the address column has been removed, the fifth value
    // is ignored because DisplayableText drops the address when addresses are hidden.
    return m_selection.DisplayableText(column(0), column(1), column(2), column(3), column(kAddressColumn));
}

int CmoxRecipientSelectionDialog::OnItemChangedRecipientAddressList() {
    OkButton()->setEnabled(m_list->GetSelectedCount() > 0);
    return 0;
}

void CmoxRecipientSelectionDialog::OnOK() {
    std::vector<CmoxRecipientAddressData> picked;
    int row = -1;
    // GetNextSel from -1 walks the selected rows in list order; the loop also stops if fewer rows
    // turn up than the count said.
    for (int n = m_list->GetSelectedCount(); n > 0; --n) {
        row = m_list->GetNextSel(row);
        if (row < 0) break;
        picked.emplace_back(static_cast<int>(m_list->GetItemData(row)), u"", GetDisplayableString(row));
    }
    // One message box per address left out, each shown before the next.
    for (const CmoxRecipientAddressData& address : m_selection.Choose(picked))
        korva::host::ShowMessage(CmoxRecipientSelection::kNoServerString, korva::host::MessageButtons::Ok,
                                 korva::host::MessageAnswer::Ok, korva::host::MessageIcon::Stop,
                                 address.GetDisplayableDescription());
    // Closes with IDOK even when addresses were left out; the data then holds only those with a
    // server.
    EndDialog(IDOK);
}
