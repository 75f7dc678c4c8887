/*
 * Implements the e-mail device page as a thin layer over CmoxEmailDeviceSettings. The constructor
 * builds three grouped forms and starts with every control disabled. OnInitDialog then caches the
 * application database and applies the text limits. SetState drives the rest: entering viewing
 * reloads the stored device, and entering modifying fills defaults into an empty page.
 * ValidateData and Modify both copy the controls into a fields record, hand it to a settings
 * object, and wipe that record's password copies afterwards.
 */
#include "ui/config/moxEMailDevicesPage.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/SecureWipe.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/CheckBox.h"
#include "host/ui/Controls.h"
#include "host/ui/NetBrowse.h"
#include "host/ui/WaitCursor.h"

IMPLEMENT_DYNCREATE(CmoxEMailDevicesPage, CQelAcConfigPage)

using korva::ui::FromQString;
using korva::ui::LoadQString;
using korva::ui::SetControlId;
using korva::ui::SetEditText;
using korva::ui::SetLimitText;
using korva::ui::ToQString;
using Field = CmoxEmailDeviceSettings::Field;

namespace {

enum : unsigned { kTemplate = 27334 };

enum StringId : std::uint32_t {
    kServerGroup = 41001,
    kNameLabel = 41002,
    kHostLabel = 41003,
    kPortLabel = 41004,
    kWorkstationLabel = 41005,
    kBrowseText = 41006,
    kLoginGroup = 41007,
    kUserNameLabel = 41008,
    kPasswordLabel = 41009,
    kConfirmationLabel = 41010,
    kSenderGroup = 41011,
    kSenderAddressLabel = 41012,
    kSenderNameLabel = 41013,
    kFlagText = 41014,
    kUserNameHint = 41015,
    kNotSaved = 41016,
};

// The text limits of the edits.
constexpr int kNameLimit = 64;
constexpr int kHostLimit = 256;
constexpr int kPortLimit = 5;
constexpr int kWorkstationLimit = 32;
constexpr int kUserNameLimit = 128;
// Tied to the settings class's maximum, so the edit's limit and the settings' limit cannot drift
// apart.
constexpr int kPasswordLimit = static_cast<int>(CmoxEmailDeviceSettings::kMaxPasswordLength);
constexpr int kSenderAddressLimit = 256;
constexpr int kSenderNameLimit = 128;

}  // namespace

CmoxEMailDevicesPage::CmoxEMailDevicesPage()
    : CQelAcConfigPage(kTemplate),
      m_name(new QLineEdit(this)),
      m_host(new QLineEdit(this)),
      m_port(new QLineEdit(this)),
      m_workstation(new QLineEdit(this)),
      m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)),
      m_passwordConfirmation(new QLineEdit(this)),
      m_senderAddress(new QLineEdit(this)),
      m_senderName(new QLineEdit(this)),
      m_browse(new QPushButton(LoadQString(kBrowseText), this)),
      m_flag(new CCheckBox(LoadQString(kFlagText), this)) {
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordConfirmation->setEchoMode(QLineEdit::Password);
    // The hint is set both as placeholder and as tooltip, so it is still reachable once the field
    // holds text and the placeholder is hidden.
    m_userName->setPlaceholderText(LoadQString(kUserNameHint));
    m_userName->setToolTip(LoadQString(kUserNameHint));

    std::vector<QLabel*> labels;
    // field is the widget placed in the form; control is the one that gets the identifier and the
    // label. They differ only for the workstation row, where the composite row with its browse
    // button is laid out but the edit carries IDC_WORKSTATION. Every label is collected for the
    // shared width below.
    auto addRow = [this, &labels](QFormLayout* form, std::uint32_t label, QWidget* field, int id, QWidget* control) {
        auto* text = new QLabel(LoadQString(label), this);
        SetControlId(control, id, text);
        form->addRow(text, field);
        labels.push_back(text);
    };
    auto* server = new QGroupBox(LoadQString(kServerGroup), this);
    auto* serverForm = new QFormLayout(server);
    addRow(serverForm, kNameLabel, m_name, IDC_NAME, m_name);
    addRow(serverForm, kHostLabel, m_host, IDC_HOST, m_host);
    addRow(serverForm, kPortLabel, m_port, IDC_PORT, m_port);
    // Passed as a callback, so the database is picked when it is called. That is the cached
    // application database once OnInitDialog has run, else the page's Database().
    auto* workstationRow = korva::ui::ComputerNameRow(m_workstation, m_browse, [this] {
        return m_database != nullptr ? m_database : Database();
    });
    addRow(serverForm, kWorkstationLabel, workstationRow, IDC_WORKSTATION, m_workstation);
    // Browse and the flag have no separate label, so their own texts serve as accessible names.
    SetControlId(m_browse, IDC_BROWSE, m_browse->text());
    SetControlId(m_flag, IDC_FLAG, m_flag->text());
    // An empty label puts the check box in the field column, under the edits.
    serverForm->addRow(QString(), m_flag);

    auto* login = new QGroupBox(LoadQString(kLoginGroup), this);
    auto* loginForm = new QFormLayout(login);
    addRow(loginForm, kUserNameLabel, m_userName, IDC_USERNAME, m_userName);
    addRow(loginForm, kPasswordLabel, m_password, IDC_PASSWORD, m_password);
    addRow(loginForm, kConfirmationLabel, m_passwordConfirmation, IDC_PASSWORD_CONFIRM, m_passwordConfirmation);

    auto* sender = new QGroupBox(LoadQString(kSenderGroup), this);
    auto* senderForm = new QFormLayout(sender);
    addRow(senderForm, kSenderAddressLabel, m_senderAddress, IDC_SENDER_ADDRESS, m_senderAddress);
    addRow(senderForm, kSenderNameLabel, m_senderName, IDC_SENDER_NAME, m_senderName);

    // The three groups share one label column.
    int labelWidth = 0;
    // For example, labels with widths 80, 120 and 95 all get a minimum of 120. The edits of all
    // three groups then start at the same x.
    for (const QLabel* label : labels) labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : labels) label->setMinimumWidth(labelWidth);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(server);
    layout->addWidget(login);
    layout->addWidget(sender);
    layout->addStretch(1);

    // Every control stays disabled until SetState enters an edit state.
    EnableControls(false);
}

CmoxEMailDevicesPage::~CmoxEMailDevicesPage() = default;

bool CmoxEMailDevicesPage::OnInitDialog() {
    // Until this is set, Settings() and the browse callback fall back to Database().
    m_database = CQelApp::GetApp()->GetAppDatabase();
    SetLimitText(m_name, kNameLimit);
    SetLimitText(m_host, kHostLimit);
    SetLimitText(m_port, kPortLimit);
    SetLimitText(m_workstation, kWorkstationLimit);
    SetLimitText(m_userName, kUserNameLimit);
    SetLimitText(m_password, kPasswordLimit);
    SetLimitText(m_passwordConfirmation, kPasswordLimit);
    SetLimitText(m_senderAddress, kSenderAddressLimit);
    SetLimitText(m_senderName, kSenderNameLimit);
    return true;
}

CmoxEmailDeviceSettings CmoxEMailDevicesPage::Settings() const {
    // The page keeps no settings object; each Load or Save builds a new one for the current
    // database and user.
    return CmoxEmailDeviceSettings(m_database != nullptr ? m_database : Database(), User());
}

int CmoxEMailDevicesPage::SetState(int state) {
    // If the base refuses the state, the page changes nothing and reports 0.
    if (!CQelAcConfigPage::SetState(state)) return 0;
    EnableControls(InEditState());
    // Entering viewing reloads from the database, so unsaved edits are dropped and the stored
    // values are shown again.
    if (state == AcCfgViewing) {
        InitData();
    } else if (state == AcCfgModifying) {
        // An empty name is taken to mean that no device is stored yet, so defaults fill in name,
        // port and sender name. An existing device keeps its values.
        if (m_name->text().isEmpty()) SetDefaults();
        m_name->setFocus();
    }
    return 1;
}

void CmoxEMailDevicesPage::EnableControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{m_name, m_host, m_port, m_workstation, m_userName,
                                                            m_password, m_passwordConfirmation, m_senderAddress,
                                                            m_senderName, m_browse, m_flag})
        control->setEnabled(enable);
}

int CmoxEMailDevicesPage::InitData() {
    CWaitCursor wait;
    // Load returns an empty optional when no device is stored. The controls are then cleared
    // rather than left holding an earlier load.
    if (const auto stored = Settings().Load()) {
        ShowFields(*stored);
    } else {
        Clear();
    }
    return 1;
}

void CmoxEMailDevicesPage::ShowFields(const CmoxEmailDeviceFields& fields) {
    SetEditText(m_name, ToQString(fields.name));
    SetEditText(m_host, ToQString(fields.host));
    SetEditText(m_port, ToQString(fields.port));
    SetEditText(m_workstation, ToQString(fields.workstation));
    SetEditText(m_userName, ToQString(fields.userName));
    SetEditText(m_password, ToQString(fields.password));
    SetEditText(m_passwordConfirmation, ToQString(fields.passwordConfirmation));
    SetEditText(m_senderAddress, ToQString(fields.senderAddress));
    SetEditText(m_senderName, ToQString(fields.senderName));
    // The check box takes 1 or 0, so the bool is mapped explicitly.
    m_flag->SetCheck(fields.flag ? 1 : 0);
}

CmoxEmailDeviceFields CmoxEMailDevicesPage::FieldsFromControls() const {
    CmoxEmailDeviceFields fields;
    fields.name = FromQString(m_name->text());
    fields.host = FromQString(m_host->text());
    fields.port = FromQString(m_port->text());
    fields.workstation = FromQString(m_workstation->text());
    fields.userName = FromQString(m_userName->text());
    fields.password = FromQString(m_password->text());
    fields.passwordConfirmation = FromQString(m_passwordConfirmation->text());
    fields.senderAddress = FromQString(m_senderAddress->text());
    fields.senderName = FromQString(m_senderName->text());
    fields.flag = m_flag->GetCheck() != 0;
    return fields;
}

void CmoxEMailDevicesPage::SetDefaults() {
    CmoxEmailDeviceFields fields;
    // Only name, port and sender name are taken from the defaults; the other edits keep their
    // current text.
    CmoxEmailDeviceSettings::SetDefaults(fields);
    SetEditText(m_name, ToQString(fields.name));
    SetEditText(m_port, ToQString(fields.port));
    SetEditText(m_senderName, ToQString(fields.senderName));
}

int CmoxEMailDevicesPage::Clear() {
    // The password edits are cleared as well, so no password text stays in the page.
    for (QLineEdit* edit : {m_name, m_host, m_port, m_workstation, m_userName, m_password, m_passwordConfirmation,
                            m_senderAddress, m_senderName})
        SetEditText(edit, QString());
    m_flag->SetCheck(0);
    return 1;
}

// Maps a validation failure to the edit that receives focus. A field not listed here falls back to
// the name edit.
QLineEdit* CmoxEMailDevicesPage::EditOf(Field field) const {
    switch (field) {
        case Field::Name: return m_name;
        case Field::Host: return m_host;
        case Field::Port: return m_port;
        case Field::Workstation: return m_workstation;
        case Field::Password: return m_password;
        case Field::SenderAddress: return m_senderAddress;
    }
    return m_name;
}

int CmoxEMailDevicesPage::ValidateData() {
    CmoxEmailDeviceFields fields = FieldsFromControls();
    // Kept so the code can detect whether Validate changed the workstation in place.
    const std::u16string workstation = fields.workstation;
    const auto failure = CmoxEmailDeviceSettings::Validate(fields);
    // A workstation name longer than a computer name was shortened (the user was told).
    if (fields.workstation != workstation) SetEditText(m_workstation, ToQString(fields.workstation));
    // Both password copies are wiped before the early return, so they are wiped whether validation
    // passes or fails.
    korva::base::SecureWipe(fields.password);
    korva::base::SecureWipe(fields.passwordConfirmation);
    if (!failure) return 1;
    // A warning with only an OK button, showing the resource text chosen by Validate.
    korva::host::ShowMessage(failure->stringId, korva::host::MessageButtons::Ok, korva::host::MessageAnswer::Ok,
                             korva::host::MessageIcon::Warning);
    QLineEdit* edit = EditOf(failure->field);
    // Focusing the offending edit and selecting its text lets the user retype it at once.
    edit->setFocus();
    edit->selectAll();
    return 0;
}

int CmoxEMailDevicesPage::Modify() {
    CWaitCursor wait;
    CmoxEmailDeviceFields fields = FieldsFromControls();
    // Save's nonzero result means success and becomes Modify's own return value.
    const int saved = Settings().Save(fields);
    // The passwords are wiped whether or not the save succeeded.
    korva::base::SecureWipe(fields.password);
    korva::base::SecureWipe(fields.passwordConfirmation);
    // A failed save shows one general message; the controls keep the user's input.
    if (!saved) korva::host::ShowMessage(kNotSaved);
    return saved;
}

