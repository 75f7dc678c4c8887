#pragma once
// The paging devices (MOX_DEVICE rows of type 2) page of the devices view; until it is built, a placeholder with the
// page's class name, template (27336) and help context (149).

#include "ui/config/moxPlaceholderPage.h"

class CmoxPagingDevicesPage : public CmoxPlaceholderPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxPagingDevicesPage)
public:
    CmoxPagingDevicesPage() : CmoxPlaceholderPage(27336, 149) {}
};
