#pragma once
// The base of the configuration pages. A page is one tab of a configuration view
// (CQelAcConfigView), which owns the button bar Add, Modify, Delete, Apply and Cancel and runs
// the page through its form states:
//
//   viewing (0) --Add--> adding (2) --Apply: ValidateData, Add--> viewing
//   viewing (0) --Modify--> modifying (3) --Apply: ValidateData, Modify--> viewing
//   viewing (0) --Delete--> deleting (4): Delete (the page asks its own question) --> viewing
//   any edit state --Cancel (button 2)--> viewing
//
// Every change of state goes through the page's SetState, whose override calls the base first:
// the base refuses (returns 0) an unknown state, a step between two edit states, and a state
// whose permission answer (CanAdd, CanModify, CanDelete) is no. When an override refuses after the
// base accepted, a button of the view leaves the page in the state it had. Apply stays in the edit state
// when validation fails or Add/Modify return 0, so nothing typed is lost. An exception that
// escapes a page operation is reported (korva::host::ReportError) and the state is kept.
//
// The page is created with its template identifier; its caption (the tab's text) is the string of
// that identifier. The view gives it the signed-in user, then calls SetPermissions, OnInitDialog
// and SetState(0) when the page is shown for the first time.

#include <QWidget>
#include <cstdint>
#include <string>

#include "base/Object.h"

class CAcsUser;
class CQelDatabase;

enum AcCfgFormState { AcCfgViewing = 0, AcCfgAdding = 2, AcCfgModifying = 3, AcCfgDeleting = 4 };

class CQelAcConfigPage : public QWidget, public CObject {
    Q_OBJECT
    DECLARE_DYNAMIC(CQelAcConfigPage)
public:
    // The buttons of the view, as SimulateButtonPush names them (Apply is IDOK, Cancel IDCANCEL).
    enum Button { ApplyButton = 1, CancelButton = 2, AddButton = 3, ModifyButton = 4, DeleteButton = 5 };

    explicit CQelAcConfigPage(unsigned templateId, QWidget* parent = nullptr);
    ~CQelAcConfigPage() override;

    // --- operations the framework calls and pages override ---
    virtual int Add() { return 0; }
    virtual int Modify() { return 0; }
    virtual int Delete() { return 0; }
    virtual int Clear() { return 1; }
    virtual bool CanAdd() const { return m_canAdd; }
    virtual bool CanModify() const { return m_canModify; }
    virtual bool CanDelete() const { return m_canDelete; }
    virtual int ValidateData() { return 1; }
    // Nonzero shows the view's button bar while this page is active.
    virtual int ShowButtons() { return 1; }
    // Stores the user's three configuration permissions (add, modify, delete) as the page's flags.
    virtual void SetPermissions(CAcsUser* user);
    // The help context of the page (BaseApp::CallHelp), 0 for none.
    virtual int GetHelpID() const { return 0; }
    virtual int SetState(int state);
    // Runs once, before the page is first shown, with the user set.
    virtual bool OnInitDialog() { return true; }
    // The host's font changed (its message 2033): pages with lists take CQelApp::GetAppFont.
    virtual long OnQelFontChanged() { return 0; }
    // Framework hooks of the Add and Modify buttons for pages that work in dialogs.
    virtual void OnAddButton() {}
    virtual void OnModifyButton() {}
    // The tab's text: the string of the template identifier.
    virtual std::u16string GetCaption() const;

    // --- what pages call ---
    int GetState() const noexcept { return m_state; }
    // Adding or modifying.
    bool InEditState() const noexcept { return m_state == AcCfgAdding || m_state == AcCfgModifying; }
    // Asks the view to enable its buttons anew (after a selection changed).
    void UpdateButtons() { emit buttonsChanged(); }
    // Acts as if the user pressed a button of the view (2 = Cancel, back to viewing).
    void SimulateButtonPush(int button) { PushButton(button); }
    CAcsUser* User() const noexcept { return m_user; }
    // The signed-in user's installation (QEL_DBID); 0 without a user.
    int OwnQelDBID() const;
    // A row of another installation: listed, but never changed on this page.
    bool IsOtherInstallation(int qelDBID) const { return m_user != nullptr && qelDBID != OwnQelDBID(); }
    // The user's database, else the application's.
    CQelDatabase* Database() const;
    // The permission flags as SetPermissions stored them (add, modify, delete).
    void SetPermissionFlags(bool canAdd, bool canModify, bool canDelete) noexcept;

    // --- what the view calls ---
    int GetID() const noexcept { return m_id; }
    void SetID(int id) noexcept { m_id = id; }
    unsigned GetTemplateID() const noexcept { return m_templateId; }
    void SetUser(CAcsUser* user) noexcept { m_user = user; }
    // SetPermissions, OnInitDialog and SetState(0), once; false when the page failed to start
    // (reported to the user).
    bool Initialize();
    bool IsInitialized() const noexcept { return m_initialized; }
    // Runs one button of the bar through the form states; false when it was refused or failed.
    bool PushButton(int button);

signals:
    // The state changed or a page asked for its buttons to be enabled anew.
    void buttonsChanged();

private:
    bool Apply();
    bool DeleteCurrent();
    bool ToState(int state);

    unsigned m_templateId;
    int m_id = -1;
    int m_state = AcCfgViewing;
    bool m_canAdd = false;
    bool m_canModify = false;
    bool m_canDelete = false;
    bool m_initialized = false;
    CAcsUser* m_user = nullptr;
};
