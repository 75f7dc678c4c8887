#include "ui/config/moxRecipientAddressDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/WideString.h"
#include "host/app/QelApp.h"
#include "recipients/moxRecipientAddress.h"
#include "recipients/moxRecipientSettings.h"
#include "ui/config/ConfigUi.h"
#include "MOXResources.h"

namespace {

using korva::ui::config::FromWide;
using korva::ui::config::ToWide;

constexpr int kTextLimit = 64;

enum StringId : std::uint32_t {
    kTitleAdd = 27412,
    kTitleModify = 27413,
    kPagerTypeName = 27363,
    kEmailTypeName = 27365,
    kDescriptionLabel = 27337,
    kAddressLabel = 27339,
    kDeviceLabel = 27341,
    kTypeLabel = 27419,
};

}  // namespace

CmoxRecipientAddressDialog::CmoxRecipientAddressDialog(const CAcsUser* user, CmoxRecipientAddress& address, Mode mode,
                                                       QWidget* parent)
    : QDialog(parent),
      m_typeCombo(new QComboBox(this)),
      m_deviceCombo(new QComboBox(this)),
      m_descriptionEdit(new QLineEdit(this)),
      m_addressEdit(new QLineEdit(this)),
      m_okButton(nullptr),
      m_cancelButton(nullptr),
      m_defaultCheck(new QCheckBox(this)),
      m_mode(mode),
      m_address(address),
      m_user(user) {
    using korva::ui::config::Name;
    Name(m_typeCombo, kTypeCombo, kTypeLabel);
    Name(m_deviceCombo, kDeviceCombo, kDeviceLabel);
    Name(m_descriptionEdit, kDescriptionEdit, kDescriptionLabel);
    Name(m_addressEdit, kAddressEdit, kAddressLabel);
    m_defaultCheck->setObjectName(QString::number(kDefaultCheck));

    auto* form = new QFormLayout;
    form->addRow(FromWide(korva::resources::LoadString(kTypeLabel)), m_typeCombo);
    form->addRow(FromWide(korva::resources::LoadString(kDeviceLabel)), m_deviceCombo);
    form->addRow(FromWide(korva::resources::LoadString(kAddressLabel)), m_addressEdit);
    form->addRow(FromWide(korva::resources::LoadString(kDescriptionLabel)), m_descriptionEdit);
    auto* buttons = korva::ui::config::OkCancelButtons(this, m_okButton, m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_defaultCheck);
    layout->addWidget(buttons);
    m_addressEdit->setMinimumWidth(260);

    connect(m_typeCombo, &QComboBox::activated, this, [this] { OnTypeComboSelect(); });
    OnInitDialog();
}

bool CmoxRecipientAddressDialog::OnInitDialog() {
    setWindowTitle(FromWide(korva::resources::LoadString(m_mode == ModeAdd ? kTitleAdd : kTitleModify)));
    FillTypeCombo();
    SelectType();
    FillInDescriptionField();
    FillDeviceCombo();
    SelectDevice();
    m_descriptionEdit->setMaxLength(kTextLimit);
    m_addressEdit->setMaxLength(kTextLimit);
    FillInDescriptionField();
    FillInAddressField();
    m_defaultCheck->hide();
    // The type of a stored address cannot change.
    if (m_mode == ModeModify) m_typeCombo->setEnabled(false);
    return true;
}

void CmoxRecipientAddressDialog::FillTypeCombo() {
    m_typeCombo->clear();
    m_typeCombo->addItem(FromWide(korva::resources::FormatString(kPagerTypeName)), int{moxAddressPaging});
    m_typeCombo->addItem(FromWide(korva::resources::FormatString(kEmailTypeName)), int{moxAddressEmail});
}

void CmoxRecipientAddressDialog::SelectType() {
    m_typeCombo->setCurrentIndex(0);
    const int index = m_typeCombo->findData(int{m_address.GetAddressType()});
    if (index >= 0) m_typeCombo->setCurrentIndex(index);
}

void CmoxRecipientAddressDialog::FillInDescriptionField() {
    std::u16string description = korva::base::Trim(m_address.GetDescription());
    if (description.empty()) description = CmoxRecipientSettings::TypeDisplayName(m_address.GetAddressType());
    m_descriptionEdit->setText(FromWide(description));
}

void CmoxRecipientAddressDialog::FillDeviceCombo() {
    m_deviceCombo->clear();
    korva::ui::config::WaitCursor wait;
    try {
        const CmoxRecipientSettings settings(CQelApp::GetApp()->GetAppDatabase(), m_user);
        for (const auto& device : settings.ListDevices(m_typeCombo->currentData().toInt()))
            m_deviceCombo->addItem(FromWide(device.name), device.id);
    } catch (const CException& e) {
        korva::ui::config::ReportError(e);
    }
}

void CmoxRecipientAddressDialog::SelectDevice() {
    m_deviceCombo->setCurrentIndex(0);
    const int index = m_deviceCombo->findData(m_address.GetDeviceID());
    if (index >= 0) m_deviceCombo->setCurrentIndex(index);
}

void CmoxRecipientAddressDialog::FillInAddressField() { m_addressEdit->setText(FromWide(m_address.GetAddress())); }

void CmoxRecipientAddressDialog::FillInDefaultDescription() { m_descriptionEdit->setText(m_typeCombo->currentText()); }

void CmoxRecipientAddressDialog::OnTypeComboSelect() {
    FillDeviceCombo();
    m_deviceCombo->setCurrentIndex(0);
    FillInDefaultDescription();
}

bool CmoxRecipientAddressDialog::Validate() {
    CmoxRecipientAddressFields fields;
    if (m_typeCombo->currentIndex() >= 0) fields.type = m_typeCombo->currentData().toInt();
    if (m_deviceCombo->currentIndex() >= 0) fields.deviceId = m_deviceCombo->currentData().toInt();
    fields.description = ToWide(m_descriptionEdit->text());
    fields.address = ToWide(m_addressEdit->text());
    const auto failures = CmoxRecipientSettings::ValidateAddress(fields);
    for (const std::uint32_t id : failures) korva::ui::config::ShowMessage(id);
    return failures.empty();
}

void CmoxRecipientAddressDialog::OnOK() {
    const std::u16string address = korva::base::Trim(ToWide(m_addressEdit->text()));
    const std::u16string description = korva::base::Trim(ToWide(m_descriptionEdit->text()));
    if (!Validate()) return;
    m_address.SetAddress(address);
    m_address.SetAddressType(static_cast<moxAddressType>(m_typeCombo->currentData().toInt()));
    m_address.SetDescription(description);
    m_address.SetDeviceID(m_deviceCombo->currentData().toInt());
    m_address.SetIsDefault(0);
    QDialog::accept();
}
