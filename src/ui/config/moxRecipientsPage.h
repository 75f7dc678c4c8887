#pragma once
// The recipients and their addresses page of the devices view. Until it is built this tab holds a placeholder that
// says so; it keeps the page's class name, template (27380) and help context (150).

#include "host/ui/QelAcConfigPage.h"

class CmoxRecipientsPage : public CQelAcConfigPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxRecipientsPage)
public:
    CmoxRecipientsPage();
    ~CmoxRecipientsPage() override;

    int GetHelpID() const override { return 150; }
    bool CanAdd() const override { return false; }
    bool CanModify() const override { return false; }
    bool CanDelete() const override { return false; }
};
