#pragma once
// The view in which an administrator configures notification output: the e-mail devices page,
// the paging devices page and the recipients page as tabs of one container, with the button bar
// of the configuration framework. Created by class name ("CmoxDevicesView").

#include "host/ui/QelAcConfigView.h"

class CmoxDevicesView : public CQelAcConfigView {
    Q_OBJECT
    DECLARE_DYNCREATE(CmoxDevicesView)
public:
    // The page identifiers (SetID), in tab order.
    enum PageId { EMailDevicesPage = 0, PagingDevicesPage = 1, RecipientsPage = 2 };

    ~CmoxDevicesView() override;

    // The host's search request (2032): nothing to search on these pages.
    long OnSearch(unsigned long wParam, long lParam);

protected:
    CmoxDevicesView();  // for dynamic creation
    bool AddPages() override;
};
