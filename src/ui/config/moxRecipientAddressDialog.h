#pragma once
// The modal dialog in which one address of a recipient is entered: its type (pager or e-mail),
// the device of this installation that delivers it, the address and a description. It writes
// only into the address it was given, and only when it closes with OK.

#include <QDialog>

class CAcsUser;
class CmoxRecipientAddress;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CmoxRecipientAddressDialog : public QDialog {
public:
    enum Mode { ModeAdd = 0, ModeModify = 1 };
    // Control identifiers (objectName).
    enum Control {
        kTypeCombo = 27392,
        kDeviceCombo = 27393,
        kAddressEdit = 27394,
        kDescriptionEdit = 27395,
        kDefaultCheck = 27396,
    };

    // `user` may be null (then the devices of every installation are offered); neither it nor
    // `address` is owned.
    CmoxRecipientAddressDialog(const CAcsUser* user, CmoxRecipientAddress& address, Mode mode,
                               QWidget* parent = nullptr);

    // Fills the controls from the address (also run by the constructor).
    bool OnInitDialog();
    // Takes the controls into the address and closes with OK when they validate.
    void OnOK();
    // Refills the devices for the chosen type and resets the description to the type's name.
    void OnTypeComboSelect();

    void accept() override { OnOK(); }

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
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QCheckBox* m_defaultCheck;
    Mode m_mode;
    CmoxRecipientAddress& m_address;
    const CAcsUser* m_user;
};
