/*
 * Binds the four columns of WRKSTATION to members, with WRKSTATIONTYPE and QEL_DBID bound through
 * RFX_Int, and adds filters by ID, name and QEL_DBID.
 */
#include "host/data/WorkstationSet.h"

IMPLEMENT_DYNAMIC(CWorkstationSet, CMultiFilterRecordset)

CWorkstationSet::CWorkstationSet(CQelDatabase* pDatabase)
    : CMultiFilterRecordset(pDatabase), m_ID(0), m_WRKSTATIONTYPE(0), m_QEL_DBID(0) {
    m_nFields = 4;
}

CWorkstationSet::~CWorkstationSet() = default;

std::u16string CWorkstationSet::GetDefaultSQL() const { return u"WRKSTATION"; }

void CWorkstationSet::DoFieldExchange(CFieldExchange* pFX) {
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"ID", m_ID);
    RFX_TextU(pFX, u"NAME", m_NAME, 255, SQL_VARCHAR_TYPE, 0);
    RFX_Int(pFX, u"WRKSTATIONTYPE", m_WRKSTATIONTYPE);
    RFX_Int(pFX, u"QEL_DBID", m_QEL_DBID);
    CMultiFilterRecordset::DoFieldExchange(pFX);
}

void CWorkstationSet::SetIDFilter(std::int32_t id, int compOperator) { AddFilterLong(u"ID", id, compOperator); }

void CWorkstationSet::SetNameFilter(const char16_t* name, int compOperator) {
    // A null name becomes an empty string, so the filter compares against "" and never reads
    // through a null pointer.
    AddFilterText(u"NAME", name ? name : u"", compOperator, filterAnd, 255, 1);
}

void CWorkstationSet::SetQelDBIDFilter(std::int32_t qelDBID, int compOperator) {
    AddFilterLong(u"QEL_DBID", qelDBID, compOperator);
}
