#pragma once
// The recipients page of the devices view: lists the recipients of every installation; Add and
// Modify run the recipient dialog and save what it returns, Delete asks and deletes. The writes,
// the installation checks with their cache and the audit entries are CmoxRecipientSettings',
// which `mox recipient` shares: each operation is one transaction.

#include <memory>

#include "host/ui/QelAcConfigPage.h"
#include "recipients/moxRecipientSettings.h"

class CQelListCtl;

class CmoxRecipientsPage : public CQelAcConfigPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxRecipientsPage)
public:
    enum ControlId { IDC_RECIPIENT_LIST = 27397 };

    CmoxRecipientsPage();
    ~CmoxRecipientsPage() override;

    bool OnInitDialog() override;
    int GetHelpID() const override { return 150; }
    bool CanModify() const override;
    bool CanDelete() const override;
    int ShowButtons() override { return 1; }
    int SetState(int state) override;
    int ValidateData() override { return 1; }
    // The work of adding and modifying happens in OnAddButton and OnModifyButton.
    int Add() override { return 0; }
    int Modify() override { return 0; }
    int Delete() override;
    int Clear() override { return 1; }
    void OnAddButton() override;
    void OnModifyButton() override;
    long OnQelFontChanged() override;

protected:
    void SetupRecipientList();
    void FillRecipientList();
    int AddRecipientToList(const CmoxRecipientRow& recipient, bool select);

private:
    CmoxRecipientSettings& Settings() const;
    std::int32_t SelectedId() const;
    // After a failed write: the error, and the list as the database holds it.
    void ReportAndRefill(const CException& e);

    CQelListCtl* m_list;
    CQelDatabase* m_database = nullptr;
    // Holds the two permission caches for the page's life.
    mutable std::unique_ptr<CmoxRecipientSettings> m_settings;
};
