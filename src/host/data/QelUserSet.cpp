/*
 * Binds the login name and full name of QEL_USER to m_LOGINNAME and m_FULLNAME, the two fields
 * m_nFields counts, and filters by login name the same way the permission set does.
 */
#include "host/data/QelUserSet.h"

IMPLEMENT_DYNAMIC(CQelUserSet, CMultiFilterRecordset)

CQelUserSet::CQelUserSet(CQelDatabase* pDatabase) : CMultiFilterRecordset(pDatabase) { m_nFields = 2; }

CQelUserSet::~CQelUserSet() = default;

std::u16string CQelUserSet::GetDefaultSQL() const { return u"QEL_USER"; }

void CQelUserSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_TextU(pFX, u"LOGINNAME", m_LOGINNAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_TextU(pFX, u"FULLNAME", m_FULLNAME, 255, SQL_VARCHAR_TYPE, 0);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CQelUserSet::SetLoginNameFilter(const std::u16string& loginName, int compOperator) {
    AddFilterText(u"LOGINNAME", loginName, compOperator, filterAnd, 255, 1);
}
