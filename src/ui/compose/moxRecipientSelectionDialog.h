#pragma once
// The modal dialog in which an operator picks the recipient addresses of a message: every stored
// address of the allowed types with its recipient's names, those chosen before preselected. On
// OK the data's addresses become the chosen ones that a server (workstation) delivers; an
// address without one is named in an error box (string 27323) and left out. Cancel leaves the
// data as it was.
//
// Controls: the list 27397 (columns last name, first name, middle name, description and, when
// addresses are shown, the address; item data the address identifier), OK 1, Cancel 2.

#include <QDialog>

#include <cstdint>
#include <string>

#include "ui/compose/moxRecipientSelection.h"
#include "ui/compose/moxSelectRecipientsData.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CmoxRecipientSelectionDialog : public QDialog {
public:
    static constexpr std::uint32_t kTemplate = 27384;

    // Fills the list at once; database failures while reading raise CDBException.
    CmoxRecipientSelectionDialog(CmoxSelectRecipientsData& data, QWidget* parent = nullptr);
    ~CmoxRecipientSelectionDialog() override;

    void accept() override;

private:
    void SetupRecipientAddressList();
    void FillRecipientAddressList();
    QTreeWidgetItem* MakeRecipientAddressItem(const CmoxSelectableAddress& row) const;
    std::u16string GetDisplayableString(const QTreeWidgetItem* item) const;
    void OnItemChangedRecipientAddressList();

    CmoxSelectRecipientsData& m_data;
    CmoxRecipientSelection m_selection;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
