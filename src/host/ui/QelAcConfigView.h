#pragma once
// The base of the configuration views: a page container (one tab per CQelAcConfigPage) over the
// button bar Add, Modify, Delete, Apply and Cancel, which acts on the current page.
//
// A derived view sets its title (SetTitle) and supplies AddPages, which takes the container from
// GetSheet, creates its pages, gives each its identifier (SetID) and adds them (AddPage); the view
// calls it once from OnInitialUpdate. Views are created by class name through the run-time class
// registry (CreateView("CmoxDevicesView")).
//
// The buttons are enabled from the current page: Add, Modify and Delete while it is viewing and
// its CanAdd, CanModify, CanDelete say yes; Apply and Cancel while it edits. The bar is hidden for
// a page whose ShowButtons is 0. While a page edits, the other tabs are disabled: switching is
// refused until the change is applied or cancelled.
//
// Controls: the container 10012; the buttons Add 10013, Modify 10014, Delete 10015, Apply "1",
// Cancel "2" and Help 10016.

#include <QTabWidget>
#include <QWidget>
#include <memory>
#include <string_view>
#include <string>

#include "base/Object.h"

class CAcsUser;
class CQelAcConfigPage;
class QLabel;
class QPushButton;
class QWidget;

// The page container of a configuration view.
class CQelPropertySheet : public QTabWidget {
    Q_OBJECT
public:
    explicit CQelPropertySheet(QWidget* parent = nullptr);

    // Adds `page` as the next tab; the container owns it from now on.
    void AddPage(CQelAcConfigPage* page);
    int GetPageCount() const { return count(); }
    CQelAcConfigPage* GetPage(int index) const;
    CQelAcConfigPage* GetActivePage() const;
    int GetActiveIndex() const { return currentIndex(); }
    // Shows the page at `index`; false (and no switch) while the current page edits.
    bool SetActivePage(int index);
};

class CQelAcConfigView : public QWidget, public CObject {
    Q_OBJECT
    DECLARE_DYNAMIC(CQelAcConfigView)
public:
    enum ControlId { kSheet = 10012, kAdd = 10013, kModify = 10014, kDelete = 10015, kApply = 1, kCancel = 2, kHelp = 10016 };

    ~CQelAcConfigView() override;

    // A view of the class registered under `className`, or null (not registered, or not a view).
    static std::unique_ptr<CQelAcConfigView> CreateView(std::string_view className);

    // The user whose permissions and installation the pages work with; the application's
    // signed-in user unless set before OnInitialUpdate.
    void SetUser(CAcsUser* user) noexcept { m_user = user; }
    CAcsUser* GetUser() const noexcept { return m_user; }

    // Builds the pages (AddPages, once) and starts the first; false, after reporting it to the
    // user, when the view has no page container or AddPages failed.
    virtual bool OnInitialUpdate();
    // The container, or null when the view has none.
    CQelPropertySheet* GetSheet() const noexcept { return m_sheet; }
    CQelAcConfigPage* GetActivePage() const;
    const std::u16string& GetTitle() const noexcept { return m_title; }
    unsigned GetFormTemplateID() const noexcept { return m_formTemplateId; }

    // Runs a button of the bar on the current page (what a click does).
    bool PushButton(int button);
    // Opens the help of the current page (F1).
    void ShowHelp();

signals:
    // The host's font changed (its message 2033); the view passes it to its pages.
    void fontChanged();
    // The host asks the view to search (its message 2032).
    void searchRequested();

protected:
    explicit CQelAcConfigView(unsigned formTemplateId, QWidget* parent = nullptr);

    // Sets the view's title from a string of the resource table.
    void SetTitle(std::uint32_t stringId);
    // Creates the pages into GetSheet(); FALSE when there is no container.
    virtual bool AddPages() = 0;
    // The page container of the form template (a view without one adds no page).
    virtual CQelPropertySheet* CreateSheet();

private:
    void UpdateButtons();
    void ActivatePage(int index);

    unsigned m_formTemplateId;
    std::u16string m_title;
    CAcsUser* m_user = nullptr;
    CQelPropertySheet* m_sheet = nullptr;
    QWidget* m_buttonBar = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    bool m_pagesAdded = false;
};
