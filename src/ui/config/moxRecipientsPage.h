#pragma once
// The recipients and their addresses page of the devices view; until it is built, a placeholder with the
// page's class name, template (27380) and help context (150).

#include "ui/config/moxPlaceholderPage.h"

class CmoxRecipientsPage : public CmoxPlaceholderPage {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxRecipientsPage)
public:
    CmoxRecipientsPage() : CmoxPlaceholderPage(27380, 150) {}
};
