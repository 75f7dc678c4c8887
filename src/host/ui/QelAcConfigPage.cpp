/*
 * Implements the base page's form-state machine, which the view drives through PushButton.
 * SetState checks the permission flags and the rule that edit states are entered only from
 * viewing. ToState wraps SetState, reports exceptions, and rolls m_state back when an override
 * refused after the base had switched. Apply and DeleteCurrent run ValidateData, Add, Modify and
 * Delete through Guarded and bring the page back to viewing afterwards. Every state change emits
 * buttonsChanged so the view can refresh its bar.
 */
#include "host/ui/QelAcConfigPage.h"

#include "MOXResources.h"
#include "base/Exception.h"
#include "host/app/AcsUser.h"
#include "host/app/MessageService.h"
#include "host/app/QelApp.h"

IMPLEMENT_DYNAMIC(CQelAcConfigPage, CObject)

namespace {

// Runs a page operation; an exception is reported to the user and gives `failed`.
template <class Operation>
auto Guarded(Operation operation, decltype(operation()) failed) -> decltype(operation()) {
    // Only CException is caught and reported; any other exception passes on to the caller.
    try {
        return operation();
    } catch (const CException& e) {
        korva::host::ReportError(e);
    }
    return failed;
}

}  // namespace

CQelAcConfigPage::CQelAcConfigPage(unsigned templateId, QWidget* parent) : QWidget(parent), m_templateId(templateId) {}

CQelAcConfigPage::~CQelAcConfigPage() = default;

void CQelAcConfigPage::SetPermissions(CAcsUser* user) {
    // Without a user every permission flag is off, so Add, Modify and Delete stay refused.
    if (user == nullptr) {
        SetPermissionFlags(false, false, false);
        return;
    }
    SetPermissionFlags(user->HasPermission(CAcsUser::kPermissionAdd), user->HasPermission(CAcsUser::kPermissionModify),
                       user->HasPermission(CAcsUser::kPermissionDelete));
}

void CQelAcConfigPage::SetPermissionFlags(bool canAdd, bool canModify, bool canDelete) noexcept {
    m_canAdd = canAdd;
    m_canModify = canModify;
    m_canDelete = canDelete;
}

std::u16string CQelAcConfigPage::GetCaption() const { return korva::resources::LoadString(m_templateId); }

CQelDatabase* CQelAcConfigPage::Database() const {
    if (m_user != nullptr && m_user->Database() != nullptr) return m_user->Database();
    return CQelApp::GetApp()->GetAppDatabase();
}

int CQelAcConfigPage::OwnQelDBID() const { return m_user != nullptr ? m_user->SystemOptions().QelDBID() : 0; }

int CQelAcConfigPage::SetState(int state) {
    // An unknown state or a refused permission returns 0 before m_state is touched.
    switch (state) {
        case AcCfgViewing: break;
        case AcCfgAdding:
            if (!CanAdd()) return 0;
            break;
        case AcCfgModifying:
            if (!CanModify()) return 0;
            break;
        case AcCfgDeleting:
            if (!CanDelete()) return 0;
            break;
        default: return 0;
    }
    // An edit state is entered from viewing only; viewing can always be returned to.
    if (state != AcCfgViewing && m_state != AcCfgViewing) return 0;
    m_state = state;
    emit buttonsChanged();
    return 1;
}

bool CQelAcConfigPage::Initialize() {
    // The flag is set before the work, so a page that failed to start is not retried on a later
    // activation.
    if (m_initialized) return true;
    m_initialized = true;
    return Guarded(
        [this] {
            SetPermissions(m_user);
            // SetState is virtual, so the page's own override also runs for the first viewing
            // state.
            return OnInitDialog() && SetState(AcCfgViewing) != 0;
        },
        false);
}

bool CQelAcConfigPage::ToState(int state) {
    const int previous = m_state;
    // The state is compared afterwards because an override may have changed m_state through the
    // base before returning 0 or throwing.
    if (Guarded([this, state] { return SetState(state) != 0; }, false)) return true;
    // An override may refuse after the base accepted (no row selected): the page stays as it was.
    if (m_state != previous) {
        m_state = previous;
        emit buttonsChanged();
    }
    return false;
}

bool CQelAcConfigPage::PushButton(int button) {
    switch (button) {
        // Add and Modify start only from viewing; in any other state the button does nothing.
        case AddButton: return m_state == AcCfgViewing && ToState(AcCfgAdding);
        case ModifyButton: return m_state == AcCfgViewing && ToState(AcCfgModifying);
        case DeleteButton: return m_state == AcCfgViewing && DeleteCurrent();
        case ApplyButton: return InEditState() && Apply();
        case CancelButton: return ToState(AcCfgViewing);
        default: return false;
    }
}

bool CQelAcConfigPage::Apply() {
    // The state is captured first; adding runs Add, and modifying runs Modify.
    const int state = m_state;
    const bool saved = Guarded(
        [this, state] {
            if (!ValidateData()) return false;
            return (state == AcCfgAdding ? Add() : Modify()) != 0;
        },
        false);
    // Unsaved input stays on the page for the user to correct or cancel.
    if (!saved) return false;
    // Add or Modify may already have returned the page to viewing themselves.
    return m_state == AcCfgViewing || ToState(AcCfgViewing);
}

bool CQelAcConfigPage::DeleteCurrent() {
    // A refused deleting state, for example without the delete permission, never reaches Delete.
    if (!ToState(AcCfgDeleting)) return false;
    const bool deleted = Guarded([this] { return Delete() != 0; }, false);
    // A declined question may already have returned the page to viewing (button 2).
    if (m_state != AcCfgViewing) ToState(AcCfgViewing);
    return deleted;
}
