/*
 * Implements the paging devices page: a list of every paging device above a form for name,
 * workstation and spooler directory. The list mirrors the database. OnInitDialog fills it, Add and
 * Modify update single rows from what the settings object wrote, and a write that throws or finds
 * its record gone refills it. Selecting a row copies its cells into the form. Permission checks,
 * validation and writes go through one CmoxPagingDeviceSettings that is created lazily and kept
 * for the page's life.
 */
#include "ui/config/moxPagingDevicesPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "MOXImages.h"
#include "MOXResources.h"
#include "host/app/AcsUser.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"
#include "host/ui/Controls.h"
#include "host/ui/NetBrowse.h"
#include "host/ui/QelListCtl.h"
#include "host/ui/WaitCursor.h"

IMPLEMENT_DYNCREATE(CmoxPagingDevicesPage, CQelAcConfigPage)

using korva::ui::FromQString;
using korva::ui::LoadQString;
using korva::ui::SetControlId;
using korva::ui::SetEditText;
using korva::ui::SetLimitText;
using korva::ui::ToQString;
using Result = CmoxPagingDeviceSettings::Result;

namespace {

enum : unsigned { kTemplate = 27336 };

enum StringId : std::uint32_t {
    kNameColumn = 27317,
    kWorkstationColumn = 27318,
    kSpoolerDirColumn = 27320,
    kDeleteQuestion = 27359,
    kNoIdentifier = 41218,
    kListLabel = 41201,
    kNameLabel = 41202,
    kWorkstationLabel = 41203,
    kSpoolerDirLabel = 41204,
    kBrowseText = 41205,
};

constexpr int kNameLimit = 64;
constexpr int kWorkstationLimit = 32;
constexpr int kSpoolerDirLimit = 2000;
constexpr int kPagerImage = 1;

}  // namespace

CmoxPagingDevicesPage::CmoxPagingDevicesPage()
    : CQelAcConfigPage(kTemplate),
      m_list(new CQelListCtl(this)),
      m_label(new QLabel(LoadQString(kListLabel), this)),
      m_name(new QLineEdit(this)),
      m_workstation(new QLineEdit(this)),
      m_spoolerDir(new QLineEdit(this)),
      m_browse(new QPushButton(LoadQString(kBrowseText), this)) {
    // The list takes its accessible name from the label widget; the label itself only gets its
    // identifier as object name.
    SetControlId(m_list, IDC_DEVICE_LIST, m_label);
    m_label->setObjectName(QString::number(IDC_LABEL));
    SetControlId(m_browse, IDC_BROWSE, m_browse->text());

    auto* form = new QFormLayout;
    // As on the e-mail page, field is what the form shows and control is what gets the identifier.
    // They differ for the workstation row, whose composite with the browse button is laid out
    // while the edit carries IDC_WORKSTATION.
    auto addRow = [this, form](std::uint32_t label, QWidget* field, int id, QWidget* control) {
        auto* text = new QLabel(LoadQString(label), this);
        SetControlId(control, id, text);
        form->addRow(text, field);
    };
    addRow(kNameLabel, m_name, IDC_NAME, m_name);
    auto* workstationRow = korva::ui::ComputerNameRow(m_workstation, m_browse, [this] {
        return m_database != nullptr ? m_database : Database();
    });
    addRow(kWorkstationLabel, workstationRow, IDC_WORKSTATION, m_workstation);
    addRow(kSpoolerDirLabel, m_spoolerDir, IDC_SPOOLER_DIR, m_spoolerDir);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_list, 1);
    layout->addLayout(form);

    // Both kinds of change refresh the form, so it follows the selected row and is empty when
    // nothing is selected.
    connect(m_list, &CQelListCtl::listItemChanged, this, [this] { RestoreSelectedRecord(); });
    connect(m_list, &CQelListCtl::listSelectionChanged, this, [this] { RestoreSelectedRecord(); });
}

CmoxPagingDevicesPage::~CmoxPagingDevicesPage() = default;

CmoxPagingDeviceSettings& CmoxPagingDevicesPage::Settings() const {
    // Created on the first call and then kept, so its caches last across calls. The database is
    // bound at that moment: the cached one after OnInitDialog, else Database().
    if (!m_settings)
        m_settings = std::make_unique<CmoxPagingDeviceSettings>(m_database != nullptr ? m_database : Database(), User());
    return *m_settings;
}

bool CmoxPagingDevicesPage::OnInitDialog() {
    m_database = CQelApp::GetApp()->GetAppDatabase();
    CWaitCursor wait;
    SetLimitText(m_name, kNameLimit);
    SetLimitText(m_workstation, kWorkstationLimit);
    SetLimitText(m_spoolerDir, kSpoolerDirLimit);
    // Columns are set up first, then the font and column sizes, then the rows.
    SetupDeviceList();
    OnQelFontChanged();
    FillDeviceList();
    return true;
}

void CmoxPagingDevicesPage::SetupDeviceList() {
    m_list->SetupRecordList({kNameColumn, kWorkstationColumn, kSpoolerDirColumn});
}

long CmoxPagingDevicesPage::OnQelFontChanged() {
    m_list->QelSetFont(CQelApp::GetApp()->GetAppFont());
    m_list->ResizeColumn(-1, true, true);
    return 0;
}

void CmoxPagingDevicesPage::FillDeviceList() {
    CWaitCursor wait;
    try {
        // Rows are added unselected. A database failure is reported, and the form is still
        // resynchronized below with whatever selection remains.
        m_list->Refill([this] {
            for (const auto& device : Settings().List()) AddDeviceToList(device, false);
        });
    } catch (const CException& e) {
        korva::host::ReportError(e);
    }
    RestoreSelectedRecord();
}

int CmoxPagingDevicesPage::AddDeviceToList(const CmoxPagingDeviceRow& device, bool select) {
    // Appends at the end. The device id becomes the row's item data, which SelectedId and
    // ValidateData read back. Cells 1 and 2 follow the column order of SetupDeviceList.
    const int row = m_list->QelInsertItem(m_list->GetItemCount(), device.name, kPagerImage, device.id);
    m_list->QelSetItem(row, 1, device.workstation);
    m_list->QelSetItem(row, 2, device.spoolerDir);
    // The overlay marks rows that belong to another installation.
    m_list->SetItemOverlay(row, IsOtherInstallation(device.qelDBID));
    if (select) m_list->SelectItem(row);
    return row;
}

std::int32_t CmoxPagingDevicesPage::SelectedId() const { return static_cast<std::int32_t>(m_list->GetSelectedData()); }

void CmoxPagingDevicesPage::RestoreSelectedRecord() {
    Clear();
    // The first selected row, or a negative value when none is selected.
    const int row = m_list->GetNextSel(-1);
    if (row >= 0) {
        SetEditText(m_name, ToQString(m_list->GetItemText(row, 0)));
        SetEditText(m_workstation, ToQString(m_list->GetItemText(row, 1)));
        SetEditText(m_spoolerDir, ToQString(m_list->GetItemText(row, 2)));
    }
    // Refreshing the buttons after the form keeps Modify and Delete in step with the selection.
    UpdateButtons();
}

int CmoxPagingDevicesPage::Clear() {
    m_name->clear();
    m_workstation->clear();
    m_spoolerDir->clear();
    return 1;
}

bool CmoxPagingDevicesPage::CanModify() const {
    // Needs the base permission, a selected row and the settings' check for that device. CanDelete
    // follows the same pattern.
    if (!CQelAcConfigPage::CanModify() || m_list->GetNextSel(-1) < 0) return false;
    return Settings().CanModify(SelectedId());
}

bool CmoxPagingDevicesPage::CanDelete() const {
    if (!CQelAcConfigPage::CanDelete() || m_list->GetNextSel(-1) < 0) return false;
    return Settings().CanDelete(SelectedId());
}

int CmoxPagingDevicesPage::SetState(int state) {
    if (!CQelAcConfigPage::SetState(state)) return 0;
    // Modifying and deleting act on the selected row, so without one the state is refused with 0.
    if (m_list->GetNextSel(-1) < 0 && (state == AcCfgModifying || state == AcCfgDeleting)) return 0;
    // The list is usable only while viewing, so the selection cannot move during an edit.
    m_list->setEnabled(state == AcCfgViewing);
    for (QWidget* control : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_workstation),
                             static_cast<QWidget*>(m_spoolerDir), static_cast<QWidget*>(m_browse)})
        control->setEnabled(InEditState());
    if (state == AcCfgViewing) {
        RestoreSelectedRecord();
        m_list->setFocus();
    } else if (state == AcCfgAdding) {
        // Adding starts from an empty form. Modifying keeps the selected row's values and puts
        // focus on the spooler directory.
        Clear();
        m_name->setFocus();
    } else if (state == AcCfgModifying) {
        m_spoolerDir->setFocus();
    }
    return 1;
}

CmoxPagingDeviceFields CmoxPagingDevicesPage::FieldsFromControls() const {
    return {FromQString(m_name->text()), FromQString(m_workstation->text()), FromQString(m_spoolerDir->text())};
}

int CmoxPagingDevicesPage::ValidateData() {
    std::vector<CmoxPagingDeviceRow> listed;
    // Pairs of id and name from every row let Validate compare the entered name with the listed
    // devices. When modifying, the selected id is passed so Validate can tell the edited device
    // apart.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        listed.push_back({static_cast<std::int32_t>(m_list->GetItemData(row)), m_list->GetItemText(row, 0), {}, {}, 0});
    std::optional<std::int32_t> modifiedId;
    if (GetState() == AcCfgModifying) modifiedId = SelectedId();

    CmoxPagingDeviceFields fields = FieldsFromControls();
    const auto failures = CmoxPagingDeviceSettings::Validate(fields, listed, modifiedId);
    // Validate may have changed the workstation, so the edit is updated to match.
    if (fields.workstation != FromQString(m_workstation->text())) SetEditText(m_workstation, ToQString(fields.workstation));
    // Every failure gets its own message. Focus then goes to the field of the first failure.
    for (const auto& failure : failures) korva::host::ShowMessage(failure.stringId);
    if (failures.empty()) return 1;
    using Field = CmoxPagingDeviceSettings::Field;
    const Field first = failures.front().field;
    (first == Field::Name ? m_name : first == Field::Workstation ? m_workstation : m_spoolerDir)->setFocus();
    return 0;
}

void CmoxPagingDevicesPage::ReportAndRefill(const CException& e) {
    korva::host::ReportError(e);
    FillDeviceList();
}

int CmoxPagingDevicesPage::Add() {
    CWaitCursor wait;
    try {
        CmoxPagingDeviceRow added;
        // On success, added holds the stored row, which is appended and selected. NoIdentifier
        // gets its own message; any other result that is not Done returns 0 without one.
        const Result result = Settings().Add(FieldsFromControls(), &added);
        if (result == Result::NoIdentifier) korva::host::ShowMessage(kNoIdentifier);
        if (result != Result::Done) return 0;
        AddDeviceToList(added, true);
        m_list->ResizeColumn(-1, true, true);
        return 1;
    } catch (const CException& e) {
        ReportAndRefill(e);
        return 0;
    }
}

int CmoxPagingDevicesPage::Modify() {
    const int row = m_list->GetNextSel(-1);
    if (row < 0) return 0;
    CWaitCursor wait;
    try {
        CmoxPagingDeviceRow modified;
        const Result result = Settings().Modify(SelectedId(), FieldsFromControls(), &modified);
        if (result == Result::NoIdentifier) korva::host::ShowMessage(kNoIdentifier);
        // NotFound means the device is gone from the database, so the list is reloaded to match
        // it.
        if (result == Result::NotFound) FillDeviceList();
        if (result != Result::Done) return 0;
        // Blocking signals keeps listItemChanged from running RestoreSelectedRecord, which would
        // clear the form, while the cells are being rewritten.
        const QSignalBlocker quiet(m_list);
        m_list->QelSetItem(row, 0, modified.name);
        m_list->QelSetItem(row, 1, modified.workstation);
        m_list->QelSetItem(row, 2, modified.spoolerDir);
        m_list->ResizeColumn(-1, true, false);
        return 1;
    } catch (const CException& e) {
        ReportAndRefill(e);
        return 0;
    }
}

int CmoxPagingDevicesPage::Delete() {
    // The question defaults to No. Declining presses Cancel, so the framework leaves the deleting
    // state.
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
        if (result == Result::NotFound) FillDeviceList();
        if (result != Result::Done) return 0;
        // After removing the row, the first remaining row is selected.
        m_list->DeleteItem(row);
        m_list->SelectItem(0);
        m_list->ResizeColumn(-1, true, false);
        return 1;
    } catch (const CException& e) {
        ReportAndRefill(e);
        return 0;
    }
}

