#pragma once
// The paging devices page of the devices view: lists the paging devices of every installation
// and lets the user add, modify and delete those of the own installation. Validation, the
// installation checks with their cache, transactions and audit entries are
// CmoxPagingDeviceSettings', which `mox paging-device` shares.

#include <memory>

#include "devices/moxPagingDeviceSettings.h"
#include "host/ui/QelAcConfigPage.h"

class CQelListCtl;
class QLabel;
class QLineEdit;
class QPushButton;

class CmoxPagingDevicesPage : public CQelAcConfigPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxPagingDevicesPage)
public:
    enum ControlId {
        IDC_DEVICE_LIST = 27369,
        IDC_LABEL = 27370,
        IDC_BROWSE = 27371,
        IDC_NAME = 27372,
        IDC_WORKSTATION = 27373,
        IDC_SPOOLER_DIR = 27375,
    };

    CmoxPagingDevicesPage();
    ~CmoxPagingDevicesPage() override;

    bool OnInitDialog() override;
    int GetHelpID() const override { return 149; }
    bool CanModify() const override;
    bool CanDelete() const override;
    int SetState(int state) override;
    int ValidateData() override;
    int Add() override;
    int Modify() override;
    int Delete() override;
    int Clear() override;
    long OnQelFontChanged() override;

protected:
    void SetupDeviceList();
    void FillDeviceList();
    int AddDeviceToList(const CmoxPagingDeviceRow& device, bool select);
    void RestoreSelectedRecord();

private:
    CmoxPagingDeviceSettings& Settings() const;
    // The device of the selected row, or 0 without a selection.
    std::int32_t SelectedId() const;
    CmoxPagingDeviceFields FieldsFromControls() const;
    // After a failed write: the error, and the list as the database holds it.
    void ReportAndRefill(const CException& e);

    CQelListCtl* m_list;
    QLabel* m_label;
    QLineEdit* m_name;
    QLineEdit* m_workstation;
    QLineEdit* m_spoolerDir;
    QPushButton* m_browse;
    CQelDatabase* m_database = nullptr;
    // Holds the two permission caches for the page's life.
    mutable std::unique_ptr<CmoxPagingDeviceSettings> m_settings;
};
