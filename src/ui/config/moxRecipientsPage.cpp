#include "ui/config/moxRecipientsPage.h"

IMPLEMENT_DYNCREATE(CmoxRecipientsPage, CQelAcConfigPage)
