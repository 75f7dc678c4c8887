#pragma once
// The modal dialog in which an operator picks the recipient addresses of a message: every stored
// address of the allowed types with its recipient's names, those chosen before preselected. On
// OK the data's addresses become the chosen ones that a server (workstation) delivers; an
// address without one is named in an error box (string 27323) and left out. Cancel leaves the
// data as it was.
//
// Controls: the list 27397 (columns last name, first name, middle name, description and, when
// addresses are shown, the address; item data the address identifier; image 1 for a pager
// address, 2 for others), OK 1, Cancel 2. OnInitDialog fills the list when DoModal starts;
// database failures while reading it raise CDBException.

#include <cstdint>
#include <string>

#include "host/ui/QelDialog.h"
#include "ui/compose/moxRecipientSelection.h"
#include "ui/compose/moxSelectRecipientsData.h"

class CQelListCtl;

class CmoxRecipientSelectionDialog : public CQelDialog {
public:
    static constexpr unsigned kTemplate = 27384;

    explicit CmoxRecipientSelectionDialog(CmoxSelectRecipientsData& data, QWidget* parent = nullptr);
    ~CmoxRecipientSelectionDialog() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SetupRecipientAddressList();
    void FillRecipientAddressList();
    int AddRecipientAddressToList(const CmoxSelectableAddress& row);
    std::u16string GetDisplayableString(int row) const;
    int OnItemChangedRecipientAddressList();

    CmoxSelectRecipientsData& m_data;
    CmoxRecipientSelection m_selection;
    CQelListCtl* m_list = nullptr;
};
