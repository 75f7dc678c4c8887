#include "ui/config/moxPagingDevicesPage.h"

IMPLEMENT_DYNCREATE(CmoxPagingDevicesPage, CQelAcConfigPage)
