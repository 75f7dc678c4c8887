#pragma once
// The modal dialog in which one address of a recipient is entered: its type (pager or e-mail),
// the device of this installation that delivers it, the address and a description. It writes
// only into the address it was given, and only when it closes with OK.

#include "host/ui/QelDialog.h"

class CAcsUser;
class CCheckBox;
class CmoxRecipientAddress;
class QComboBox;
class QLineEdit;

class CmoxRecipientAddressDialog : public CQelDialog {
    Q_OBJECT
public:
    enum Mode { ModeAdd = 0, ModeModify = 1 };
    enum ControlId {
        IDC_TYPE = 27392,
        IDC_DEVICE = 27393,
        IDC_ADDRESS = 27394,
        IDC_DESCRIPTION = 27395,
        IDC_DEFAULT = 27396,
    };

    // `user` may be null (the devices of every installation are offered then); neither it nor
    // `address` is owned.
    CmoxRecipientAddressDialog(const CAcsUser* user, CmoxRecipientAddress& address, Mode mode,
                               QWidget* parent = nullptr);
    ~CmoxRecipientAddressDialog() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    virtual void OnTypeComboSelect();

private:
    void FillTypeCombo();
    void FillDeviceCombo();
    void SelectType();
    void SelectDevice();
    void FillInAddressField();
    void FillInDescriptionField();
    void FillInDefaultDescription();
    bool Validate();

    QComboBox* m_typeCombo;
    QComboBox* m_deviceCombo;
    QLineEdit* m_descriptionEdit;
    QLineEdit* m_addressEdit;
    CCheckBox* m_defaultCheck;
    Mode m_mode;
    CmoxRecipientAddress& m_address;
    const CAcsUser* m_user;
};
