/*
 * Binds the two columns of QEL_USERPERMISSION, login name and permission number, to m_LOGINNAME
 * and m_PERMISSIONID, and adds one filter for each. Each setter adds a single condition through
 * the AddFilter methods of the base.
 */
#include "host/data/QelUserPermissionSet.h"

IMPLEMENT_DYNAMIC(CQelUserPermissionSet, CMultiFilterRecordset)

CQelUserPermissionSet::CQelUserPermissionSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_PERMISSIONID(0) {
    m_nFields = 2;
}

CQelUserPermissionSet::~CQelUserPermissionSet() = default;

std::u16string CQelUserPermissionSet::GetDefaultSQL() const { return u"QEL_USERPERMISSION"; }

void CQelUserPermissionSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_TextU(pFX, u"LOGINNAME", m_LOGINNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Long(pFX, u"PERMISSIONID", m_PERMISSIONID);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CQelUserPermissionSet::SetLoginNameFilter(const std::u16string& loginName, int compOperator) {
    // 255 matches the width of LOGINNAME bound in DoFieldExchange.
    AddFilterText(u"LOGINNAME", loginName, compOperator, filterAnd, 255, 1);
}

void CQelUserPermissionSet::SetPermissionFilter(std::int32_t permission, int compOperator) {
    AddFilterLong(u"PERMISSIONID", permission, compOperator);
}
