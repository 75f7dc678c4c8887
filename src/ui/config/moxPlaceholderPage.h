#pragma once
// A tab of the devices view whose page is not built yet: it says so, offers no button, and keeps
// the page's template (its caption) and help context.

#include "host/ui/QelAcConfigPage.h"

class CmoxPlaceholderPage : public CQelAcConfigPage {
    Q_OBJECT
public:
    CmoxPlaceholderPage(unsigned templateId, int helpId);
    ~CmoxPlaceholderPage() override;

    int GetHelpID() const override { return m_helpId; }
    bool CanAdd() const override { return false; }
    bool CanModify() const override { return false; }
    bool CanDelete() const override { return false; }

private:
    int m_helpId;
};
