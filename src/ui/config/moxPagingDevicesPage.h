#pragma once
// The paging devices (MOX_DEVICE rows of type 2) page of the devices view. Until it is built this tab holds a placeholder that
// says so; it keeps the page's class name, template (27336) and help context (149).

#include "host/ui/QelAcConfigPage.h"

class CmoxPagingDevicesPage : public CQelAcConfigPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxPagingDevicesPage)
public:
    CmoxPagingDevicesPage();
    ~CmoxPagingDevicesPage() override;

    int GetHelpID() const override { return 149; }
    bool CanAdd() const override { return false; }
    bool CanModify() const override { return false; }
    bool CanDelete() const override { return false; }
};
