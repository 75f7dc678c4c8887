/*
 * Builds and runs the recipient dialog: three name edits, an address list, and Add, Modify and
 * Delete address buttons whose enabled state follows the list selection. OnInitDialog copies the
 * recipient's names into the edits and lists its addresses, storing each address's map key as the
 * row's item data. The address buttons use that key to find the entry in the recipient again. Each
 * address edit runs CmoxRecipientAddressDialog on a copy and, on OK, writes the result into both
 * the recipient and its row. Device names and the in-use check come from a CmoxRecipientSettings
 * made once per dialog. OnOK validates the names and stores them trimmed.
 */
#include "ui/config/moxRecipientDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "MOXImages.h"
#include "MOXResources.h"
#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"
#include "host/ui/QelListCtl.h"
#include "host/ui/WaitCursor.h"
#include "recipients/moxRecipient.h"
#include "ui/config/moxRecipientAddressDialog.h"

using korva::ui::FromQString;
using korva::ui::LoadQString;
using korva::ui::SetControlId;
using korva::ui::SetEditText;
using korva::ui::SetLimitText;
using korva::ui::ToQString;

namespace {

enum : unsigned { kTemplate = 27381 };

enum StringId : std::uint32_t {
    kDescriptionColumn = 27337,
    kAddressColumn = 27339,
    kDeviceColumn = 27341,
    kNamesMissing = 27347,
    kDeleteQuestion = 27357,
    kDeleteInUseQuestion = 27367,
    kTitleAdd = 27410,
    kTitleModify = 27411,
    kAddressGone = 27416,
    kLastNameLabel = 41211,
    kFirstNameLabel = 41212,
    kMiddleNameLabel = 41213,
    kAddressesLabel = 41214,
    kAddAddressText = 41215,
    kModifyAddressText = 41216,
    kDeleteAddressText = 41217,
};

// Character limit of each name edit.
constexpr int kNameLimit = 32;

// The row image of an address: the pager image for a pager address, the e-mail image otherwise.
int ImageOf(int type) { return type == moxAddressPaging ? 1 : 2; }

}  // namespace

CmoxRecipientDialog::CmoxRecipientDialog(CAcsUser* user, CmoxRecipient& recipient, Mode mode, QWidget* parent)
    : CQelDialog(kTemplate, parent),
      m_lastName(new QLineEdit(this)),
      m_firstName(new QLineEdit(this)),
      m_middleName(new QLineEdit(this)),
      m_addressList(new CQelListCtl(this)),
      m_addAddress(new QPushButton(LoadQString(kAddAddressText), this)),
      m_modifyAddress(new QPushButton(LoadQString(kModifyAddressText), this)),
      m_deleteAddress(new QPushButton(LoadQString(kDeleteAddressText), this)),
      m_mode(mode),
      m_recipient(recipient),
      m_user(user),
      m_settings(std::make_unique<CmoxRecipientSettings>(CQelApp::GetApp()->GetAppDatabase(), user)) {
    auto* form = new QFormLayout;
    // One label, control ID and edit per name row, in last, first, middle order.
    auto addRow = [this, form](std::uint32_t label, QLineEdit* edit, int id) {
        auto* text = new QLabel(LoadQString(label), this);
        SetControlId(edit, id, text);
        form->addRow(text, edit);
    };
    addRow(kLastNameLabel, m_lastName, IDC_LAST_NAME);
    addRow(kFirstNameLabel, m_firstName, IDC_FIRST_NAME);
    addRow(kMiddleNameLabel, m_middleName, IDC_MIDDLE_NAME);
    auto* listLabel = new QLabel(LoadQString(kAddressesLabel), this);
    SetControlId(m_addressList, IDC_ADDRESS_LIST, listLabel);
    SetControlId(m_addAddress, IDC_ADD_ADDRESS, m_addAddress->text());
    SetControlId(m_modifyAddress, IDC_MODIFY_ADDRESS, m_modifyAddress->text());
    SetControlId(m_deleteAddress, IDC_DELETE_ADDRESS, m_deleteAddress->text());

    auto* addressButtons = new QHBoxLayout;
    addressButtons->addWidget(m_addAddress);
    addressButtons->addWidget(m_modifyAddress);
    addressButtons->addWidget(m_deleteAddress);
    addressButtons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(listLabel);
    layout->addWidget(m_addressList, 1);
    layout->addLayout(addressButtons);
    layout->addWidget(ButtonBox());
    setMinimumSize(540, 360);

    connect(m_addAddress, &QPushButton::clicked, this, [this] { OnAddAddressButton(); });
    connect(m_modifyAddress, &QPushButton::clicked, this, [this] { OnModifyAddressButton(); });
    connect(m_deleteAddress, &QPushButton::clicked, this, [this] { OnDeleteAddressButton(); });
    // Both item changes and selection changes re-evaluate the buttons, so Modify and Delete follow
    // whether a row is selected.
    connect(m_addressList, &CQelListCtl::listItemChanged, this, [this] { UpdateAddressButtons(); });
    connect(m_addressList, &CQelListCtl::listSelectionChanged, this, [this] { UpdateAddressButtons(); });
}

CmoxRecipientDialog::~CmoxRecipientDialog() = default;

bool CmoxRecipientDialog::OnInitDialog() {
    // A mode other than ModeAdd or ModeModify leaves the title empty.
    setWindowTitle(m_mode == ModeAdd ? LoadQString(kTitleAdd) : m_mode == ModeModify ? LoadQString(kTitleModify) : QString());
    for (QLineEdit* edit : {m_lastName, m_firstName, m_middleName}) SetLimitText(edit, kNameLimit);
    SetEditText(m_lastName, ToQString(m_recipient.GetLastName()));
    SetEditText(m_firstName, ToQString(m_recipient.GetFirstName()));
    SetEditText(m_middleName, ToQString(m_recipient.GetMiddleName()));
    SetupAddressList();
    FillAddressList();
    // Runs after the fill so that the button states match the freshly filled list.
    UpdateAddressButtons();
    return true;
}

void CmoxRecipientDialog::SetupAddressList() {
    // Column captions are description, address, device; AddAddressToList writes cells 0, 1 and 2
    // in the same order.
    m_addressList->SetupRecordList({kDescriptionColumn, kAddressColumn, kDeviceColumn});
}

void CmoxRecipientDialog::FillAddressList() {
    CWaitCursor wait;
    // Entries are appended unselected, in the order of the recipient's address map; the loop ends
    // when GetNextAddressAssoc leaves the position null.
    m_addressList->Refill([this] {
        for (POSITION p = m_recipient.GetStartAddressPosition(); p != nullptr;) {
            int key = 0;
            CmoxRecipientAddress address;
            m_recipient.GetNextAddressAssoc(p, key, address);
            AddAddressToList(key, address, false);
        }
    });
}

int CmoxRecipientDialog::AddAddressToList(int key, const CmoxRecipientAddress& address, bool select) {
    // The new row is appended at index GetItemCount(), and its item data is the map key, which
    // Modify and Delete read back with GetItemData.
    const int row =
        m_addressList->QelInsertItem(m_addressList->GetItemCount(), address.GetDescription(), ImageOf(address.GetAddressType()), key);
    m_addressList->QelSetItem(row, 1, address.GetAddress());
    // When the device name lookup fails, the cell is left empty (see GetDeviceName).
    m_addressList->QelSetItem(row, 2, GetDeviceName(address.GetDeviceID()));
    if (select) m_addressList->SelectItem(row);
    return row;
}

std::u16string CmoxRecipientDialog::GetDeviceName(std::int32_t deviceId) {
    // Errors are reported and turned into an empty name, so one failed lookup does not stop the
    // list from filling.
    try {
        return m_settings->GetDeviceName(deviceId);
    } catch (const CException& e) {
        korva::host::ReportError(e);
        return {};
    }
}

void CmoxRecipientDialog::OnAddAddressButton() {
    CmoxRecipientAddress address;
    // The dialog fills a blank address; on Cancel nothing is added to the recipient or to the
    // list.
    CmoxRecipientAddressDialog dialog(m_user, address, CmoxRecipientAddressDialog::ModeAdd, this);
    if (dialog.DoModal() != IDOK) return;
    // The returned key is stored in the row so that a later Modify or Delete reaches this same
    // unsaved entry.
    const int key = m_recipient.AddNonDBAddress(address);
    AddAddressToList(key, address, false);
    // The row was appended at the end, so the last sort is run again to put it in place.
    m_addressList->RepeatLastSort();
    m_addressList->ResizeColumn(-1, true, false);
}

void CmoxRecipientDialog::OnModifyAddressButton() {
    // GetNextSel(-1) gives the first selected row, or a negative value when no row is selected.
    const int row = m_addressList->GetNextSel(-1);
    if (row < 0) return;
    const int key = static_cast<int>(m_addressList->GetItemData(row));
    CmoxRecipientAddress address;
    // The dialog edits a copy; if the key no longer names an entry in the recipient, the user is
    // told and no dialog opens.
    if (!m_recipient.LookupAddress(key, address)) {
        korva::host::ShowMessage(kAddressGone);
        return;
    }
    CmoxRecipientAddressDialog dialog(m_user, address, CmoxRecipientAddressDialog::ModeModify, this);
    if (dialog.DoModal() != IDOK) return;
    // Non-negative keys go to ModifyDBAddress and negative ones to ModifyNonDBAddress: a key of 7
    // is passed as 7u to the first, a key of -2 to the second.
    if (key >= 0) m_recipient.ModifyDBAddress(static_cast<unsigned int>(key), address);
    else m_recipient.ModifyNonDBAddress(key, address);
    // All three cells are rewritten from the edited copy; the first also gets its key and image
    // again.
    m_addressList->QelSetItem(row, 0, address.GetDescription(), key, ImageOf(address.GetAddressType()));
    m_addressList->QelSetItem(row, 1, address.GetAddress());
    m_addressList->QelSetItem(row, 2, GetDeviceName(address.GetDeviceID()));
    m_addressList->RepeatLastSort();
    m_addressList->ResizeColumn(-1, true, false);
}

void CmoxRecipientDialog::OnDeleteAddressButton() {
    const int row = m_addressList->GetNextSel(-1);
    if (row < 0) return;
    const int key = static_cast<int>(m_addressList->GetItemData(row));
    // A provisional key is negative and names no stored message.
    const bool inUse = m_settings->IsAddressInUse(key);
    if (korva::host::ShowMessage(inUse ? kDeleteInUseQuestion : kDeleteQuestion, korva::host::MessageButtons::YesNo,
                                 korva::host::MessageAnswer::No,
                                 korva::host::MessageIcon::Question) != korva::host::MessageAnswer::Yes)
        return;
    // The entry leaves the recipient's map before its row is removed; the selection then moves to
    // the first row and the buttons are re-evaluated.
    m_recipient.RemoveAddress(key);
    m_addressList->DeleteItem(row);
    m_addressList->SelectItem(0);
    m_addressList->ResizeColumn(-1, true, false);
    UpdateAddressButtons();
}

void CmoxRecipientDialog::UpdateAddressButtons() {
    const bool selected = m_addressList->GetNextSel(-1) >= 0;
    m_modifyAddress->setEnabled(selected);
    m_deleteAddress->setEnabled(selected);
    // Adding needs no selection, so Add stays enabled.
    m_addAddress->setEnabled(true);
}

bool CmoxRecipientDialog::Validate() {
    if (!CmoxRecipientSettings::ValidateNames(FromQString(m_lastName->text()), FromQString(m_firstName->text()),
                                              FromQString(m_middleName->text())))
        return true;
    // On refusal the user sees the message and focus moves to the last-name edit; OnOK then keeps
    // the dialog open.
    korva::host::ShowMessage(kNamesMissing);
    m_lastName->setFocus();
    return false;
}

void CmoxRecipientDialog::OnOK() {
    // The trimmed names are stored only after Validate passes; address changes are already in the
    // recipient by this point.
    const std::u16string last = korva::base::Trim(FromQString(m_lastName->text()));
    const std::u16string first = korva::base::Trim(FromQString(m_firstName->text()));
    const std::u16string middle = korva::base::Trim(FromQString(m_middleName->text()));
    if (!Validate()) return;
    m_recipient.SetLastName(last);
    m_recipient.SetFirstName(first);
    m_recipient.SetMiddleName(middle);
    EndDialog(IDOK);
}
