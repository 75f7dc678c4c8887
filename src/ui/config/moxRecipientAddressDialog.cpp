/*
 * Builds and runs the address dialog. The constructor lays out labelled type and device combos,
 * the address and description edits and a default checkbox, and wires the user's choice in the
 * type combo to OnTypeComboSelect. OnInitDialog fills the controls from the given address in a
 * fixed order, because the device list depends on the selected type. Changing the type refills the
 * devices and resets the description to the type's caption. OnOK trims the texts and validates
 * them through CmoxRecipientSettings, showing one message per failure. Only when validation passes
 * does it copy the values into the caller's address and close with IDOK.
 */
#include "ui/config/moxRecipientAddressDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/WideString.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/CheckBox.h"
#include "host/ui/Controls.h"
#include "host/ui/WaitCursor.h"
#include "recipients/moxRecipientAddress.h"
#include "recipients/moxRecipientSettings.h"
#include "MOXResources.h"

using korva::ui::FromQString;
using korva::ui::LoadQString;
using korva::ui::SetControlId;
using korva::ui::SetEditText;
using korva::ui::SetLimitText;
using korva::ui::ToQString;

namespace {

enum : unsigned { kTemplate = 27382 };

enum StringId : std::uint32_t {
    kPagerTypeName = 27363,
    kEmailTypeName = 27365,
    kTitleAdd = 27412,
    kTitleModify = 27413,
    kTypeLabel = 41221,
    kDeviceLabel = 41222,
    kAddressLabel = 41223,
    kDescriptionLabel = 41224,
    kDefaultText = 41225,
};

// Character limit shared by the address and description edits.
constexpr int kTextLimit = 64;

}  // namespace

CmoxRecipientAddressDialog::CmoxRecipientAddressDialog(const CAcsUser* user, CmoxRecipientAddress& address, Mode mode,
                                                       QWidget* parent)
    : CQelDialog(kTemplate, parent),
      m_typeCombo(new QComboBox(this)),
      m_deviceCombo(new QComboBox(this)),
      m_descriptionEdit(new QLineEdit(this)),
      m_addressEdit(new QLineEdit(this)),
      m_defaultCheck(new CCheckBox(LoadQString(kDefaultText), this)),
      m_mode(mode),
      m_address(address),
      m_user(user) {
    auto* form = new QFormLayout;
    // Each row gets a localized label, which is passed to SetControlId with the control and its ID
    // before both go into the form.
    auto addRow = [this, form](std::uint32_t label, QWidget* control, int id) {
        auto* text = new QLabel(LoadQString(label), this);
        SetControlId(control, id, text);
        form->addRow(text, control);
    };
    addRow(kTypeLabel, m_typeCombo, IDC_TYPE);
    addRow(kDeviceLabel, m_deviceCombo, IDC_DEVICE);
    addRow(kAddressLabel, m_addressEdit, IDC_ADDRESS);
    addRow(kDescriptionLabel, m_descriptionEdit, IDC_DESCRIPTION);
    SetControlId(m_defaultCheck, IDC_DEFAULT, m_defaultCheck->text());
    m_addressEdit->setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_defaultCheck);
    layout->addWidget(ButtonBox());
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
    // programmatic selection in SelectType does not refill the devices or overwrite the
    // description.
    connect(m_typeCombo, &QComboBox::activated, this, [this] { OnTypeComboSelect(); });
}

CmoxRecipientAddressDialog::~CmoxRecipientAddressDialog() = default;

bool CmoxRecipientAddressDialog::OnInitDialog() {
    setWindowTitle(LoadQString(m_mode == ModeAdd ? kTitleAdd : kTitleModify));
    // Types must be listed and selected before FillDeviceCombo runs, because the devices offered
    // are those of the current type's data.
    FillTypeCombo();
    SelectType();
    FillInDescriptionField();
    FillDeviceCombo();
    SelectDevice();
    SetLimitText(m_descriptionEdit, kTextLimit);
    SetLimitText(m_addressEdit, kTextLimit);
    FillInDescriptionField();
    FillInAddressField();
    // The checkbox stays hidden and OnOK always clears the default flag, so this dialog never sets
    // it.
    m_defaultCheck->hide();
    // The type of a stored address cannot change.
    if (m_mode == ModeModify) m_typeCombo->setEnabled(false);
    return true;
}

void CmoxRecipientAddressDialog::FillTypeCombo() {
    m_typeCombo->clear();
    // Each item carries its moxAddressType value as item data; SelectType, FillDeviceCombo,
    // Validate and OnOK read the type from that data, not from the row index.
    m_typeCombo->addItem(ToQString(korva::resources::FormatString(kPagerTypeName)), int{moxAddressPaging});
    m_typeCombo->addItem(ToQString(korva::resources::FormatString(kEmailTypeName)), int{moxAddressEmail});
}

void CmoxRecipientAddressDialog::SelectType() {
    // Falls back to the first item (pager) when the address's stored type matches none of the
    // listed types.
    m_typeCombo->setCurrentIndex(0);
    const int index = m_typeCombo->findData(int{m_address.GetAddressType()});
    if (index >= 0) m_typeCombo->setCurrentIndex(index);
}

void CmoxRecipientAddressDialog::FillInDescriptionField() {
    // A whitespace-only description counts as empty: "  " trims to "" and the type's display name
    // is shown instead.
    std::u16string description = korva::base::Trim(m_address.GetDescription());
    if (description.empty()) description = CmoxRecipientSettings::TypeDisplayName(m_address.GetAddressType());
    SetEditText(m_descriptionEdit, ToQString(description));
}

void CmoxRecipientAddressDialog::FillDeviceCombo() {
    // Cleared first so that a type change replaces the device list rather than extending it.
    m_deviceCombo->clear();
    CWaitCursor wait;
    // A database error is reported and the dialog stays open; any devices added before the failure
    // remain in the combo.
    try {
        const CmoxRecipientSettings settings(CQelApp::GetApp()->GetAppDatabase(), m_user);
        for (const auto& device : settings.ListDevices(m_typeCombo->currentData().toInt()))
            m_deviceCombo->addItem(ToQString(device.name), device.id);
    } catch (const CException& e) {
        korva::host::ReportError(e);
    }
}

void CmoxRecipientAddressDialog::SelectDevice() {
    // Same fallback as SelectType: the first device is chosen, or none if the list is empty, in
    // which case the current index stays -1.
    m_deviceCombo->setCurrentIndex(0);
    const int index = m_deviceCombo->findData(m_address.GetDeviceID());
    if (index >= 0) m_deviceCombo->setCurrentIndex(index);
}

void CmoxRecipientAddressDialog::FillInAddressField() { SetEditText(m_addressEdit, ToQString(m_address.GetAddress())); }

// Overwrites whatever description the user typed with the caption of the selected type.
void CmoxRecipientAddressDialog::FillInDefaultDescription() { SetEditText(m_descriptionEdit, m_typeCombo->currentText()); }

void CmoxRecipientAddressDialog::OnTypeComboSelect() {
    FillDeviceCombo();
    // The stored device ID is not searched for again, so a type change always starts from the
    // first device of the new list.
    m_deviceCombo->setCurrentIndex(0);
    FillInDefaultDescription();
}

bool CmoxRecipientAddressDialog::Validate() {
    CmoxRecipientAddressFields fields;
    // Without a selection the field keeps its default-constructed value in fields.
    if (m_typeCombo->currentIndex() >= 0) fields.type = m_typeCombo->currentData().toInt();
    if (m_deviceCombo->currentIndex() >= 0) fields.deviceId = m_deviceCombo->currentData().toInt();
    fields.description = FromQString(m_descriptionEdit->text());
    fields.address = FromQString(m_addressEdit->text());
    const auto failures = CmoxRecipientSettings::ValidateAddress(fields);
    // One message is shown per failure, in the order ValidateAddress returns them, and the dialog
    // stays open if there is any failure.
    for (const std::uint32_t id : failures) korva::host::ShowMessage(id);
    return failures.empty();
}

void CmoxRecipientAddressDialog::OnOK() {
    // The stored values are trimmed copies of the edit texts.
    const std::u16string address = korva::base::Trim(FromQString(m_addressEdit->text()));
    const std::u16string description = korva::base::Trim(FromQString(m_descriptionEdit->text()));
    if (!Validate()) return;
    // The caller's address is changed only past this point, so Cancel or a failed validation
    // leaves it as it was.
    m_address.SetAddress(address);
    m_address.SetAddressType(static_cast<moxAddressType>(m_typeCombo->currentData().toInt()));
    m_address.SetDescription(description);
    m_address.SetDeviceID(m_deviceCombo->currentData().toInt());
    m_address.SetIsDefault(0);
    EndDialog(IDOK);
}
