#pragma once
// The modal dialog in which a recipient's names are entered and the recipient's addresses
// managed. It works on the caller's recipient: address changes go into its address map at once
// (each edited in the address dialog), the names on OK. It writes nothing to the database; the
// recipients page saves the recipient after OK and discards it after Cancel.

#include <memory>

#include "host/ui/QelDialog.h"
#include "recipients/moxRecipientSettings.h"

class CAcsUser;
class CQelListCtl;
class CmoxRecipient;
class CmoxRecipientAddress;
class QLineEdit;
class QPushButton;

class CmoxRecipientDialog : public CQelDialog {
    Q_OBJECT
public:
    enum Mode { ModeAdd = 0, ModeModify = 1 };
    enum ControlId {
        IDC_FIRST_NAME = 27383,
        IDC_MIDDLE_NAME = 27385,
        IDC_LAST_NAME = 27387,
        IDC_ADDRESS_LIST = 27388,
        IDC_ADD_ADDRESS = 27352,
        IDC_MODIFY_ADDRESS = 27390,
        IDC_DELETE_ADDRESS = 27391,
    };

    // Neither `user` nor `recipient` is owned.
    CmoxRecipientDialog(CAcsUser* user, CmoxRecipient& recipient, Mode mode, QWidget* parent = nullptr);
    ~CmoxRecipientDialog() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    virtual void OnAddAddressButton();
    virtual void OnModifyAddressButton();
    virtual void OnDeleteAddressButton();

private:
    void SetupAddressList();
    void FillAddressList();
    int AddAddressToList(int key, const CmoxRecipientAddress& address, bool select);
    std::u16string GetDeviceName(std::int32_t deviceId);
    bool Validate();
    void UpdateAddressButtons();

    QLineEdit* m_lastName;
    QLineEdit* m_firstName;
    QLineEdit* m_middleName;
    CQelListCtl* m_addressList;
    QPushButton* m_addAddress;
    QPushButton* m_modifyAddress;
    QPushButton* m_deleteAddress;
    Mode m_mode;
    CmoxRecipient& m_recipient;
    CAcsUser* m_user;
    std::unique_ptr<CmoxRecipientSettings> m_settings;
};
