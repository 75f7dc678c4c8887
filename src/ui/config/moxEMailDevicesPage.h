#pragma once
// The page on which an administrator sets up the mail server of the installation: its one e-mail
// device (MOX_DEVICE of type 3 with the installation's QEL_DBID). There is no list, no Add and
// no Delete: Modify edits the device, and the first Apply creates it. The rules (validation,
// defaults, the password placeholder, writing and auditing) are CmoxEmailDeviceSettings', the
// same that `mox email-device` uses; the page moves the fields between it and the controls.
//
// Controls (template 27334): name 27372, SMTP host 27405, port 27406, workstation 27373 with its
// browse button 27371, user name 27408, password 27410 and its confirmation 27411, sender address
// 27407, sender name 27376, the device flag 27412.

#include <optional>
#include <string>

#include "devices/moxEmailDeviceSettings.h"
#include "host/ui/QelAcConfigPage.h"

class CCheckBox;
class CQelDatabase;
class QLineEdit;
class QPushButton;

class CmoxEMailDevicesPage : public CQelAcConfigPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxEMailDevicesPage)
public:
    enum ControlId {
        IDC_NAME = 27372,
        IDC_HOST = 27405,
        IDC_PORT = 27406,
        IDC_WORKSTATION = 27373,
        IDC_USERNAME = 27408,
        IDC_PASSWORD = 27410,
        IDC_PASSWORD_CONFIRM = 27411,
        IDC_SENDER_ADDRESS = 27407,
        IDC_SENDER_NAME = 27376,
        IDC_BROWSE = 27371,
        IDC_FLAG = 27412,
    };

    CmoxEMailDevicesPage();
    ~CmoxEMailDevicesPage() override;

    bool OnInitDialog() override;
    int GetHelpID() const override { return 148; }
    bool CanAdd() const override { return false; }
    bool CanDelete() const override { return false; }
    int SetState(int state) override;
    int ValidateData() override;
    int Add() override { return 0; }
    int Modify() override;
    int Delete() override { return 0; }
    int Clear() override;

protected:
    int InitData();
    void SetDefaults();

private:
    CmoxEmailDeviceSettings Settings() const;
    CmoxEmailDeviceFields FieldsFromControls() const;
    void ShowFields(const CmoxEmailDeviceFields& fields);
    QLineEdit* EditOf(CmoxEmailDeviceSettings::Field field) const;
    void EnableControls(bool enable);

    CQelDatabase* m_database = nullptr;
    QLineEdit* m_name;
    QLineEdit* m_host;
    QLineEdit* m_port;
    QLineEdit* m_workstation;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLineEdit* m_passwordConfirmation;
    QLineEdit* m_senderAddress;
    QLineEdit* m_senderName;
    QPushButton* m_browse;
    CCheckBox* m_flag;
};
